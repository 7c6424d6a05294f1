/*
 * Turns a file name as typed into a device, or into a drive and a list of components, and turns
 * that result back into text. A device is looked for first. Any other name goes to upper case,
 * gives up its drive prefix, takes its starting folders from the drive context and then adds or
 * drops components from left to right. The length is measured last, over what remains. Failures
 * leave as RunError, and no state is kept between calls.
 */
#include "input/dos_name.h"

#include <algorithm>
#include <array>
#include <utility>

#include "text/run_error.h"

namespace voltally {
namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;
static_assert(kBaseLength + 1 + kExtensionLength == kLongestShapedComponent);

// Read in both directions, from name to device and back. Each name has four characters because the
// lookup compares exactly the first four of the input.
constexpr std::array<std::pair<std::string_view, DosDevice>, 9> kDevices = {{
    {"KYBD", DosDevice::kKeyboard},
    {"SCRN", DosDevice::kScreen},
    {"CONS", DosDevice::kConsole},
    {"COM1", DosDevice::kCom1},
    {"COM2", DosDevice::kCom2},
    {"LPT1", DosDevice::kLpt1},
    {"LPT2", DosDevice::kLpt2},
    {"LPT3", DosDevice::kLpt3},
    {"PIPE", DosDevice::kPipe},
}};

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

[[noreturn]] void badName() { throw RunError(ErrorCode::kBadFileName); }

DosDevice deviceNamed(std::string_view name) {
  // What follows the colon is ignored: "Com1:9600,N,8,1" is COM1.
  if (name.size() < 5 || name[4] != ':') return DosDevice::kNone;
  const std::string prefix = upperCaseName(name.substr(0, 4));
  for (const auto& [device_name, device] : kDevices) {
    if (prefix == device_name) return device;
  }
  return DosDevice::kNone;
}

// Checks one component the name brings and gives it its 8.3 shape.
std::string shapeComponent(std::string_view component, bool last) {
  for (char c : component) {
    if (isForbiddenInDosName(c) || (last && (c == '*' || c == '?'))) badName();
  }
  // The caller has dropped empty components and handled "." and "..", so front() is valid and a
  // leading dot is an error.
  if (component.front() == '.') badName();
  const std::size_t dot = component.find('.');
  std::string_view base = component;
  std::string_view extension;
  // A dot at index 8 ends a full base name, so ABCDEFGH.TXT takes the second branch.
  // LONGFOLDERNAME splits into LONGFOLD and ERNAME, which is cut to ERN.
  if (component.size() > kBaseLength && (dot == std::string_view::npos || dot > kBaseLength)) {
    // The ninth character of a long base name starts the extension.
    base = component.substr(0, kBaseLength);
    extension = component.substr(kBaseLength);
  } else if (dot != std::string_view::npos) {
    base = component.substr(0, dot);
    extension = component.substr(dot + 1);
  }
  // Tested before the cut to three characters, so a dot further along counts too. ABCDEFGHI.TXT
  // fails here, its extension being I.TXT.
  if (extension.find('.') != std::string_view::npos) badName();
  std::string shaped(base);
  if (!extension.empty()) shaped.append(".").append(extension.substr(0, kExtensionLength));
  return shaped;
}

std::vector<std::string_view> splitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The extra round at i == size closes the last part. The parts are views, so the text behind
  // `path` must outlive them.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The components the name starts from: the root, or the current directory
// of its drive.
void startFrom(DosName& resolved, bool absolute, const DriveContext& drives) {
  // A rooted name returns before the drive is looked up, so E:\FOO resolves even if E is not
  // listed.
  if (absolute) return;
  if (resolved.drive == drives.current_drive) {
    if (!drives.current_directory) throw RunError(ErrorCode::kDeviceUnavailable);
    resolved.components = *drives.current_directory;
    resolved.host_components = resolved.components.size();
  } else if (drives.drives.find(resolved.drive) == std::string::npos) {
    throw RunError(ErrorCode::kDeviceUnavailable);
  } else if (const auto folder = drives.drive_directories.find(resolved.drive);
             folder != drives.drive_directories.end()) {
    resolved.components = folder->second;
    resolved.host_components = resolved.components.size();
  }
}

std::size_t countedLength(const DosName& resolved) {
  std::size_t length = 2;  // the drive letter and its colon
  for (std::size_t i = resolved.host_components; i < resolved.components.size(); ++i) {
    length += 1 + resolved.components[i].size();
  }
  return std::max<std::size_t>(length, 3);  // the root alone is "X:\"
}

}  // namespace

bool isForbiddenInDosName(char byte) {
  constexpr std::string_view kForbidden = "\"+,:;<=>[]|";
  // Where char is signed, 82h without the cast would be negative and count as a control byte.
  return static_cast<unsigned char>(byte) < 0x20 || kForbidden.find(byte) != std::string_view::npos;
}

std::string upperCaseName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = upperCase(c);
  return upper;
}

std::string DosName::text() const {
  if (device != DosDevice::kNone) {
    for (const auto& [device_name, named] : kDevices) {
      if (named == device) return std::string(device_name) + ":";
    }
  }
  std::string path{drive, ':'};
  if (components.empty()) path += '\\';
  for (const std::string& component : components) path += "\\" + component;
  if (names_folder && !components.empty()) path += '\\';
  return path;
}

DosName resolveDosName(std::string_view name, const DriveContext& drives) {
  if (name.empty()) throw RunError(ErrorCode::kBadFileNameOrNumber);
  DosName resolved;
  // Comes before the drives are consulted, so a device resolves even when the current directory is
  // unknown.
  resolved.device = deviceNamed(name);
  if (resolved.device != DosDevice::kNone) return resolved;

  const std::string upper = upperCaseName(name);
  std::string_view path = upper;
  resolved.drive = drives.current_drive;
  if (path.size() >= 2 && path[1] == ':') {
    resolved.drive = path[0];
    path.remove_prefix(2);
  }
  startFrom(resolved, !path.empty() && isSeparator(path.front()), drives);
  resolved.names_folder = !path.empty() && isSeparator(path.back());

  const std::vector<std::string_view> parts = splitComponents(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      if (resolved.components.empty()) badName();
      resolved.components.pop_back();
      // Dropping a host folder must lower the count, or the next component pushed would be taken
      // for a host name.
      resolved.host_components = std::min(resolved.host_components, resolved.components.size());
      continue;
    }
    const bool last = i + 1 == parts.size() && !resolved.names_folder;
    resolved.components.push_back(shapeComponent(parts[i], last));
  }
  if (countedLength(resolved) > kLongestResolvedName) badName();
  return resolved;
}

}  // namespace voltally
