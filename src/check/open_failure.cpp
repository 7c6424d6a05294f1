/*
 * Works out, after an open was refused, the words that tell why. whyNotOpened first looks at the
 * keyboard and at signals whose code explains the refusal with little further help. The rest goes
 * two ways by whether the open had asked the host: beforeTheHost resolves the name again to find a
 * missing folder or drive, while atTheHost goes by the kind of entry at the host path. These
 * choices rest on what context.files.opening() holds from the refused open. Where a file is
 * missing, helpers also look for one like it nearby.
 */
#include "check/open_failure.h"

#include <algorithm>

#include "check/shown_text.h"
#include "input/dos_name.h"
#include "input/drive_map.h"
#include "platform/host_path.h"

namespace voltally::check {
namespace {

using platform::EntryType;
using platform::HostError;

constexpr std::size_t kMostOtherSpellings = 3;

std::optional<DosName> resolvedName(CheckContext& context, std::string_view name) {
  std::optional<DosName> resolved;
  signalOf([&] { resolved = resolveDosName(name, context.map.context()); });
  return resolved;
}

std::string shownDosName(const DosName& name) { return shownBytes(name.text()); }

std::string driveList(const CheckContext& context) {
  std::string list;
  for (const auto& [letter, root] : context.drives.roots) {
    if (!list.empty()) list += ", ";
    // The braces matter: with the letter C they make the two characters "C:", while round brackets
    // would make 67 colons.
    list += std::string{letter, ':'};
  }
  return list.empty() ? "none" : list;
}

// Which byte or part of `name` no MS-DOS name may hold.
std::string badNameReason(std::string_view name) {
  const std::size_t last_part = name.find_last_of("\\/");
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Unsigned, as a byte of 80h or more in a signed char would be negative and pass for a control
    // byte.
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20) {
      return "holds the control byte " + hexByte(byte) + " (" + shownBytes(name.substr(i, 1)) +
             "), which no MS-DOS name may hold";
    }
    // The colon of a drive letter is the one a name may hold.
    const bool drive_colon = name[i] == ':' && i == 1;
    // A wildcard is looked for only after the last separator: in C:\A*\B.TXT the star is at index
    // 4 and the last separator at 5, so it is not wild by this test.
    const bool wild = (name[i] == '*' || name[i] == '?') &&
                      (last_part == std::string_view::npos || i > last_part);
    if ((isForbiddenInDosName(name[i]) && !drive_colon) || wild) {
      return "holds " + quoted(name.substr(i, 1)) + ", which no MS-DOS file name may hold";
    }
  }
  return "is not a valid MS-DOS name: a part of it begins with \".\" or holds a second \".\", "
         "\"..\" climbs above the root, or it is longer than " +
         std::to_string(kLongestResolvedName) + " characters";
}

std::string deviceName(std::string_view name) { return upperCaseName(name.substr(0, 5)); }

// Where the file would lie if the folder above the board were the drive's
// root: the usual slip of a board kept outside a drive_c folder.
std::string asIfDriveFolder(CheckContext& context, const DosName& name) {
  const DriveLayout& drives = context.drives;
  if (drives.from_drive_folder || name.host_components != 0 || !drives.working_directory) {
    return "";
  }
  std::string folder = *drives.working_directory;
  // at() throws for a letter that is not in the map, so current_drive must be one of the roots.
  const std::string& root = drives.roots.at(drives.current_drive);
  // Climbs from the working directory one folder at a time and tries the name's parts below each.
  // From /srv/bbs/board it goes to /srv/bbs and /srv; the next cut leaves an empty text, which
  // ends the loop, as does reaching the drive's own root. The size test comes first, so back() is
  // not called on an empty text.
  while (folder.size() > 1 && folder.back() != ':' && folder != root) {
    if (std::optional<std::string> found = fileBelow(context, folder, name.components)) {
      const char drive_letter = static_cast<char>(name.drive - 'A' + 'a');
      return "; " + context.shownPath(*found) + " would be " + shownDosName(name) + " if " +
             context.shownPath(folder) + " were a folder named drive_" + drive_letter;
    }
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) break;
    folder.resize(slash);
  }
  return "";
}

// The names in `folder` that begin as the wanted one's base name does, in any
// letter case: a listing saved under another name.
std::string otherSpellings(CheckContext& context, const std::string& folder,
                           const std::string& wanted) {
  // Only the part before the dot is compared: for GAMES.LST the base is GAMES, which games.txt and
  // Games2.lst both begin with. The wanted name must be in capitals, as the entries are compared
  // in capitals.
  const std::string base = wanted.substr(0, wanted.find('.'));
  std::vector<std::string> entries;
  // An empty base is refused, as every entry begins with it; a folder that cannot be listed gives
  // no hint either.
  if (base.empty() || context.files.listFolder(folder, entries) != HostError::kNone) return "";
  // Sorted so that the three names that fit do not depend on the order in which the host lists the
  // folder.
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> near;
  for (const std::string& entry : entries) {
    if (upperCaseName(entry).rfind(base, 0) == 0 && near.size() < kMostOtherSpellings) {
      near.push_back(entry);
    }
  }
  if (near.empty()) return "";
  std::string text = "; " + context.shownPath(folder) + " holds ";
  for (std::size_t i = 0; i < near.size(); ++i) {
    if (i > 0) text += i + 1 == near.size() ? " and " : ", ";
    text += context.shownPath(near[i]);
  }
  return text;
}

std::string whereElse(CheckContext& context, const DosName& name, const std::string& host_path) {
  // The folders above are tried first, as a match of the full name says more than entries that
  // only begin alike.
  std::string elsewhere = asIfDriveFolder(context, name);
  if (elsewhere.empty() && !name.components.empty()) {
    elsewhere = otherSpellings(context, platform::parentFolder(host_path), name.components.back());
  }
  return elsewhere;
}

// The first folder on the way to `name` that is missing, or is a file.
std::string missingFolder(CheckContext& context, const DosName& name) {
  const auto root = context.drives.roots.find(name.drive);
  if (root != context.drives.roots.end() &&
      context.files.inspect(root->second).type == EntryType::kMissing) {
    const std::string link = linkSaid(context, root->second);
    return std::string{name.drive, ':'} + " is " + context.shownPath(root->second) +
           (link.empty() ? ", which does not exist" : link);
  }
  const DriveMap& drives = context.map;
  // Tries ever longer prefixes and stops at the first that is no folder; the last part is left
  // out, as it is the file. For A\B\C.TXT these are A and A\B.
  for (std::size_t count = 1; count < name.components.size(); ++count) {
    DosName prefix = name;
    prefix.components.resize(count);
    // A prefix may not claim more host parts than it has: one of 1 part, cut from a name with 2
    // host parts, gets 1.
    prefix.host_components = std::min(prefix.host_components, count);
    prefix.names_folder = false;
    std::string path;
    if (signalOf([&] { path = drives.hostPath(prefix); })) break;
    const platform::EntryStatus status = context.files.inspect(path);
    if (status.type == EntryType::kFolder) continue;
    if (status.type != EntryType::kMissing) return context.shownPath(path) + " is not a folder";
    return "there is no folder " + shownBytes(prefix.components.back()) + " in " +
           context.shownPath(platform::parentFolder(path)) +
           linkSaid(context, platform::parentFolder(path));
  }
  return "a folder on its way is missing";
}

// The name opened no file because it ends in a separator.
OpenFailure namesFolder(CheckContext& context, std::string_view name) {
  OpenFailure failure{"ends in " + quoted(name.substr(name.size() - 1)) +
                      ", which names a folder, never a file"};
  std::string_view without = name;
  while (!without.empty() && (without.back() == '\\' || without.back() == '/')) {
    without.remove_suffix(1);
  }
  const std::optional<DosName> file = resolvedName(context, without);
  if (!file || file->components.empty()) return failure;
  std::string path;
  if (!signalOf([&] { path = context.map.hostPath(*file); }) &&
      context.files.inspect(path).type == EntryType::kFile) {
    failure.elsewhere = "; the file " + context.shownPath(path) + " lies there";
  }
  return failure;
}

// The open never reached the host.
OpenFailure beforeTheHost(CheckContext& context, std::string_view name, const RunError& signal) {
  const std::optional<DosName> resolved = resolvedName(context, name);
  if (!resolved) return {"cannot be opened (" + std::string(signal.message()) + ")"};
  if (resolved->names_folder) return namesFolder(context, name);
  if (signal.code() == ErrorCode::kPathNotFound) {
    return {missingFolder(context, *resolved), asIfDriveFolder(context, *resolved)};
  }
  if (context.drives.roots.count(resolved->drive) == 0) {
    return {"is on drive " + shownBytes(std::string{resolved->drive, ':'}) +
            ", which does not exist here (the drives are " + driveList(context) + ")"};
  }
  return {"cannot be opened (" + std::string(signal.message()) + ")"};
}

OpenFailure missingAtHost(CheckContext& context, std::string_view name,
                          const WatchedFileSystem::Opening& opening) {
  const std::string path = context.shownPath(opening.host_path);
  switch (opening.status.error) {
    case HostError::kFileNotFound: {
      // A link whose target is gone is reported as a missing file too, so it is looked for before
      // saying that no file is there.
      if (const std::optional<std::string> target = context.files.linkTarget(opening.host_path)) {
        return {path + " is a link to " + context.shownPath(*target) + ", which does not exist"};
      }
      const std::optional<DosName> resolved = resolvedName(context, name);
      OpenFailure failure("there is no file " + path,
                          resolved ? whereElse(context, *resolved, opening.host_path) : "");
      // Set in this case alone; the check of a listing may then advise putting an empty one there.
      failure.missing_file = true;
      return failure;
    }
    case HostError::kFolderNotFound:
      return {"a folder on the way to " + path + " is missing"};
    case HostError::kAccessDenied:
      return {path + " lies in a folder that may not be searched"};
    case HostError::kBadName:
      return {"the host cannot take the path " + path + " (too long, or a loop of links)"};
    default:
      return {"the host cannot tell what lies at " + path};
  }
}

// The open reached the host path that the watcher saw.
OpenFailure atTheHost(CheckContext& context, std::string_view name, const RunError& signal) {
  const WatchedFileSystem::Opening& opening = context.files.opening();
  const std::string path = context.shownPath(opening.host_path);
  // What lies at the path decides before the signal's code does: a folder or a device explains the
  // refusal by itself, and only for a plain file is the code needed.
  switch (opening.status.type) {
    case EntryType::kFolder:
      return {path + " is a folder, not a file"};
    case EntryType::kDevice: {
      const std::optional<std::string> target = context.files.linkTarget(opening.host_path);
      // A link's target is compared in its place, so a link to /dev/zero counts as endless like
      // the device itself.
      const std::string device = target.value_or(opening.host_path);
      const bool endless = device == "/dev/zero" || device == "/dev/full" ||
                           device == "/dev/random" || device == "/dev/urandom";
      OpenFailure failure(
          (target ? path + " is a link to " + context.shownPath(*target) + ", a" : path + " is a") +
          (endless ? " device that never ends" : " device, not a file") +
          " (the check opens no device)");
      failure.device = true;
      failure.endless = endless;
      return failure;
    }
    case EntryType::kOther: {
      const std::optional<std::string> target = context.files.linkTarget(opening.host_path);
      return {(target ? path + " is a link to " + context.shownPath(*target) + "," : path + " is") +
              " a FIFO, a socket or a block device, not a file"};
    }
    case EntryType::kMissing:
      return missingAtHost(context, name, opening);
    case EntryType::kFile:
      break;
  }
  switch (signal.code()) {
    case ErrorCode::kPathFileAccessError:
      return {"permission to read " + path + " is denied"};
    case ErrorCode::kPermissionDenied:
      return {"another program holds a lock on " + path};
    default:
      return {"the host refused to open " + path + " (" + std::string(signal.message()) + ")"};
  }
}

}  // namespace

std::string linkSaid(CheckContext& context, const std::string& path) {
  const std::optional<std::string> target = context.files.linkTarget(path);
  if (!target) return "";
  std::string text = ", a link to " + context.shownPath(*target);
  if (context.files.inspect(path).type == EntryType::kMissing) text += ", which does not exist";
  return text;
}

std::optional<std::string> fileBelow(CheckContext& context, std::string folder,
                                     const std::vector<std::string>& components) {
  for (const std::string& component : components) {
    std::string next = platform::joinHostPath(folder, component);
    // The exact spelling is tried first, and the entry that the map finds for it only if that is
    // missing. A part found neither way ends the search.
    if (context.files.inspect(next).type == EntryType::kMissing) {
      const std::optional<std::string> entry = context.map.entryIn(folder, component);
      if (!entry) return std::nullopt;
      next = platform::joinHostPath(folder, *entry);
    }
    folder = std::move(next);
  }
  if (context.files.inspect(folder).type != EntryType::kFile) return std::nullopt;
  return folder;
}

OpenFailure whyNotOpened(CheckContext& context, std::string_view name, const RunError& signal) {
  // Without a terminal the failure leaves `device` unset, so the listing check treats the listing
  // as not read. With one, both flags are set below and it is treated as something the report
  // reads.
  if (context.files.opening().keyboard && !context.files.opening().keyboard_present) {
    return OpenFailure(
        "names the keyboard, and there is no terminal here to read it from (there is none under "
        "cron)");
  }
  if (context.files.opening().keyboard) {
    OpenFailure failure("names the keyboard (the check opens no device)");
    failure.device = true;
    failure.keyboard = true;
    return failure;
  }
  switch (signal.code()) {
    case ErrorCode::kBadFileNameOrNumber:
      return OpenFailure("is an empty name");
    case ErrorCode::kBadFileMode:
      return OpenFailure("names " + quoted(deviceName(name)) + ", a device that cannot be read");
    case ErrorCode::kBadFileName:
      // The same code comes from two places: once the host was asked, its path is at fault; before
      // that, the name itself is.
      if (context.files.opening().asked_host) {
        return OpenFailure("the host cannot take the path " +
                           context.shownPath(context.files.opening().host_path) +
                           " (too long, or a loop of links)");
      }
      return OpenFailure(badNameReason(name));
    // Covers both a device and a drive. A name that resolves to a device is told as one, and the
    // rest is taken as a drive: its own letter if a colon follows it, as d:x gives D:, or else the
    // current drive.
    case ErrorCode::kDeviceUnavailable: {
      const std::optional<DosName> resolved = resolvedName(context, name);
      if (resolved && resolved->device != DosDevice::kNone) {
        return OpenFailure("names the device " + quoted(deviceName(name)) +
                           ", which this host does not have");
      }
      const std::string drive = name.size() >= 2 && name[1] == ':'
                                    ? shownBytes(upperCaseName(name.substr(0, 2)))
                                    : std::string{context.drives.current_drive, ':'};
      // With the current drive and no known folder on it, a list of the drives would mislead, so
      // the folder is named as the cause.
      if (drive == std::string{context.drives.current_drive, ':'} &&
          context.drives.current_folder.empty()) {
        return OpenFailure("the current folder cannot be told");
      }
      return OpenFailure("is on drive " + drive + ", which does not exist here (the drives are " +
                         driveList(context) + ")");
    }
    default:
      break;
  }
  // Until the host was asked there is no host path or status to go by, which atTheHost needs, so
  // this test must come first.
  if (!context.files.opening().asked_host) return beforeTheHost(context, name, signal);
  return atTheHost(context, name, signal);
}

}  // namespace voltally::check
