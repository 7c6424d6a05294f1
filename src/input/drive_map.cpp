#include "input/drive_map.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_path.h"
#include "text/run_error.h"
#include "text/zero_bytes.h"

namespace voltally {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;

// A high bit in each byte of `word` that is a lower-case letter.
constexpr std::uint64_t lowerCaseLetters(std::uint64_t word) {
  const std::uint64_t low_bits = word & ~kHighs;  // no sum below carries into another byte
  const std::uint64_t from_a = low_bits + kOnes * (0x80 - 'a');
  const std::uint64_t past_z = low_bits + kOnes * (0x80 - 'z' - 1);
  return from_a & ~past_z & ~word & kHighs;
}

// The high bits of a word's eight bytes as one byte, the first byte's lowest.
constexpr unsigned gatheredHighBits(std::uint64_t flags) {
  return static_cast<unsigned>(((flags >> 7) * 0x0102040810204080) >> 56);
}

// Each byte with its bits in the reverse order.
constexpr std::array<std::uint8_t, 256> kReversedBits = [] {
  std::array<std::uint8_t, 256> reversed{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      if ((byte >> bit & 1) != 0) reversed[byte] |= static_cast<std::uint8_t>(0x80 >> bit);
    }
  }
  return reversed;
}();

// The word with its bytes in the reverse order.
std::uint64_t byteSwapped(std::uint64_t word) {
#if defined(__GNUC__)
  return __builtin_bswap64(word);
#else
  std::uint64_t swapped = 0;
  for (int i = 0; i < 8; ++i, word >>= 8) swapped = swapped << 8 | (word & 0xFF);
  return swapped;
#endif
}

// The root a host path starts at: "/", or on a host with drive letters "X:/"
// or a network share's "//server/share/".
std::string rootOf(const std::string& path, bool host_has_drives) {
  if (host_has_drives && path.size() >= 3 && path[1] == ':' && path[2] == '/') {
    return upperCaseName(path.substr(0, 3));
  }
  if (const std::size_t share = platform::shareRootLength(path); host_has_drives && share > 0) {
    return share > path.size() ? path + "/" : path.substr(0, share);
  }
  return "/";
}

// The letter of a drive the host does not have, for a working directory on
// a network share: the share is that drive, as a redirector would map it.
char freeDriveLetter(const std::string& host_drives) {
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (host_drives.find(letter) == std::string::npos) return letter;
  }
  return host_drives.find('B') == std::string::npos ? 'B' : 'A';
}

// The folder names of a host path after its root.
std::vector<std::string> splitHostPath(const std::string& path, std::size_t root_length) {
  std::vector<std::string> parts;
  std::size_t start = root_length;
  for (std::size_t i = root_length; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

constexpr int kMarksShift = 16;  // where the marks lie in Form::low
constexpr std::uint64_t kMarks = std::uint64_t{0xFFFF} << kMarksShift;

}  // namespace

char driveFolderLetter(std::string_view folder) {
  constexpr std::string_view kDriveFolderPrefix = "DRIVE_";
  if (folder.size() != kDriveFolderPrefix.size() + 1) return 0;
  const std::string upper = upperCaseName(folder);
  if (!upper.starts_with(kDriveFolderPrefix)) return 0;
  const char letter = upper.back();
  return letter >= 'A' && letter <= 'Z' ? letter : '\0';
}

DriveMap::DriveMap(platform::FileSystem& files) : files_(files) {
  const std::string host_drives = files_.hostDrives();
  const std::optional<std::string> working_directory = files_.workingDirectory();
  if (working_directory) {
    placeDrives(*working_directory, host_drives);
  } else {
    context_.current_directory.reset();
    placeHostDrives(host_drives);
  }
  context_.drives.clear();
  for (const auto& [letter, root] : roots_) context_.drives += letter;
}

void DriveMap::placeDrives(const std::string& working_directory, const std::string& host_drives) {
  const std::string root = rootOf(working_directory, !host_drives.empty());
  const std::vector<std::string> parts = splitHostPath(working_directory, root.size());
  for (std::size_t i = parts.size(); i-- > 0;) {
    const char letter = driveFolderLetter(parts[i]);
    if (letter == 0) continue;
    std::string parent = root;
    for (std::size_t j = 0; j < i; ++j) parent = platform::joinHostPath(parent, parts[j]);
    context_.current_drive = letter;
    const auto below_root = parts.begin() + static_cast<std::ptrdiff_t>(i + 1);
    context_.current_directory = std::vector<std::string>(below_root, parts.end());
    roots_[letter] = platform::joinHostPath(parent, parts[i]);
    std::vector<std::string> siblings;
    if (files_.listFolder(parent, siblings) != platform::HostError::kNone) return;
    // Of DRIVE_D and drive_d, always the same one: the first in byte order.
    std::sort(siblings.begin(), siblings.end());
    for (const std::string& sibling : siblings) {
      const char sibling_letter = driveFolderLetter(sibling);
      if (sibling_letter != 0)
        roots_.emplace(sibling_letter, platform::joinHostPath(parent, sibling));
    }
    return;
  }
  if (root.starts_with("//")) {
    context_.current_drive = freeDriveLetter(host_drives);
  } else {
    context_.current_drive = root == "/" ? 'C' : root[0];
  }
  context_.current_directory = parts;
  placeHostDrives(host_drives);
  roots_.emplace(context_.current_drive, root);
}

void DriveMap::placeHostDrives(const std::string& host_drives) {
  if (host_drives.empty()) roots_.emplace('C', "/");
  for (char letter : host_drives) {
    const std::string root{letter, ':', '/'};
    roots_.emplace(letter, root);
    if (letter == context_.current_drive) continue;
    const std::optional<std::string> folder = files_.driveDirectory(letter);
    if (!folder || !upperCaseName(*folder).starts_with(root)) continue;
    std::vector<std::string> parts = splitHostPath(*folder, root.size());
    if (!parts.empty()) context_.drive_directories[letter] = std::move(parts);
  }
}

// The drive's root and the folders of the name, all but its last component.
std::string DriveMap::folderPath(const DosName& name) const {
  const auto root = roots_.find(name.drive);
  if (root == roots_.end()) throw RunError(ErrorCode::kFileNotFound);
  std::string path = root->second;
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    const std::string& component = name.components[i];
    path = platform::joinHostPath(
        path, i < name.host_components ? component : findEntry(path, component, false));
  }
  return path;
}

std::string DriveMap::pathIn(const std::string& folder, const DosName& name) const {
  if (name.components.empty()) return folder;
  const std::string& last = name.components.back();
  return platform::joinHostPath(folder, name.components.size() <= name.host_components
                                            ? last
                                            : findEntry(folder, last, true));
}

std::string DriveMap::hostPath(const DosName& name) const { return pathIn(folderPath(name), name); }

platform::OpenedFile DriveMap::openReadOnly(const DosName& name) const {
  const std::string folder = folderPath(name);
  if (name.components.size() <= name.host_components || listed_.count(folder) != 0) {
    return files_.openReadOnly(pathIn(folder, name));
  }
  const std::string as_it_stands = platform::joinHostPath(folder, name.components.back());
  const platform::OpenedFile opened = files_.openReadOnly(as_it_stands);
  if (opened.error == platform::HostError::kNone) return opened;
  // Refused: the folder's entries decide, as when it was listed first.
  const std::string found = pathIn(folder, name);
  return found == as_it_stands ? opened : files_.openReadOnly(found);
}

std::optional<std::string> DriveMap::likelyPath(const DosName& name) const {
  if (name.components.size() > name.host_components + 1 || roots_.count(name.drive) == 0) {
    return std::nullopt;  // a folder on the way would be looked up
  }
  const std::string folder = folderPath(name);
  if (name.components.size() <= name.host_components || listed_.count(folder) != 0) {
    return pathIn(folder, name);
  }
  return platform::joinHostPath(folder, name.components.back());
}

// `name` (at most kLongestShapedComponent bytes) as a form.
DriveMap::Form DriveMap::formOf(std::string_view name) {
  // All twelve bytes at once, as words whose lowest byte is the first: a
  // folder of many thousand files takes a form for each.
  char bytes[16] = {};
  std::memcpy(bytes, name.data(), std::min(name.size(), kLongestShapedComponent));
  const auto head = loadLittleEndian<std::uint64_t>(bytes);
  const auto tail = loadLittleEndian<std::uint32_t>(bytes + 8);
  const std::uint64_t head_lower = lowerCaseLetters(head);
  const std::uint64_t tail_lower = lowerCaseLetters(tail);
  Form form;
  form.high = byteSwapped(head - (head_lower >> 2));                // a letter's 20h taken off
  form.low = byteSwapped(std::uint64_t{tail} - (tail_lower >> 2));  // bytes 8 to 11 on top
  const std::uint64_t marks = std::uint64_t{kReversedBits[gatheredHighBits(head_lower)]} << 4 |
                              kReversedBits[gatheredHighBits(tail_lower)] >> 4;
  form.low |= marks << kMarksShift;
  return form;
}

void DriveMap::Listing::reserve(std::size_t entries) {
  slots.assign(std::max<std::size_t>(16, std::bit_ceil(2 * entries)), Form());
}

// Of the upper-case form: the bytes only, the marks left out.
std::size_t DriveMap::Listing::slotOf(const Form& form) const {
  const std::uint64_t mixed =
      (form.high ^ ((form.low & ~kMarks) * 0x9E3779B97F4A7C15)) * 0xC2B2AE3D27D4EB4F;
  // The hash's highest bits, as many as the count of slots has.
  return static_cast<std::size_t>(mixed >> (64 - std::countr_zero(slots.size())));
}

void DriveMap::Listing::add(const Form& form) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t slot = slotOf(form);; slot = (slot + 1) & mask) {
    Form& held = slots[slot];
    if (held.high == 0) {  // no entry's name is empty, so no form is all 0
      held = form;
      return;
    }
    if (held.high == form.high && (held.low & ~kMarks) == (form.low & ~kMarks)) {
      held = std::min(held, form);
      return;
    }
  }
}

const DriveMap::Form* DriveMap::Listing::find(const Form& wanted) const {
  if (slots.empty()) return nullptr;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t slot = slotOf(wanted);; slot = (slot + 1) & mask) {
    const Form& held = slots[slot];
    if (held.high == 0) return nullptr;
    if (held.high == wanted.high && (held.low & ~kMarks) == wanted.low) return &held;
  }
}

// The entry that `form` stands for, `length` bytes long.
std::string DriveMap::entryOf(const Form& form, std::size_t length) {
  std::string entry(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t word = i < 8 ? form.high : form.low;
    auto byte = static_cast<char>(word >> (56 - 8 * (i % 8)));
    if ((form.low >> (kMarksShift + 11 - i) & 1) != 0) byte = static_cast<char>(byte + 32);
    entry[i] = byte;
  }
  return entry;
}

// Only a listing that the host gave is kept; a refusal may not last.
const DriveMap::Listing& DriveMap::listing(const std::string& folder) const {
  const auto known = listed_.find(folder);
  if (known != listed_.end()) return known->second;
  std::vector<std::string> names;
  const platform::HostError error = files_.listFolder(folder, names);
  if (error != platform::HostError::kNone) {
    refused_.error = error;
    return refused_;
  }
  Listing& listing = listed_[folder];
  listing.reserve(names.size());
  for (const std::string& entry : names) {
    // No name looked up is longer.
    if (entry.size() <= kLongestShapedComponent) listing.add(formOf(entry));
  }
  return listing;
}

std::optional<std::string> DriveMap::entryIn(const std::string& folder,
                                             const std::string& name) const {
  if (name.size() > kLongestShapedComponent) return std::nullopt;
  const Listing& entries = listing(folder);
  if (entries.error != platform::HostError::kNone) return std::nullopt;
  const Form* found = entries.find(formOf(name));
  if (found == nullptr) return std::nullopt;
  return entryOf(*found, name.size());
}

std::string DriveMap::findEntry(const std::string& folder, const std::string& name,
                                bool last) const {
  const Listing& entries = listing(folder);
  switch (entries.error) {
    case platform::HostError::kNone:
      break;
    case platform::HostError::kFileNotFound:
    case platform::HostError::kFolderNotFound:
      throw RunError(ErrorCode::kPathNotFound);
    case platform::HostError::kBadName:
      throw RunError(ErrorCode::kBadFileName);
    default:
      return name;  // a folder that cannot be listed may still be passed through
  }
  // The name is in upper case: the first form of its bytes is the entry
  // spelt as it stands, or else the first in byte order.
  if (const Form* found = entries.find(formOf(name))) return entryOf(*found, name.size());
  if (!last) throw RunError(ErrorCode::kPathNotFound);
  return name;
}

}  // namespace voltally
