// DriveMap places the MS-DOS drives among the host's folders and finds a
// resolved name there. A folder named drive_X (driveFolderLetter) on the
// way to the working directory is the root of the current drive X: and
// its sibling folders drive_Y are drives Y:, and they are the only drives.
// Without one, a host with drive letters gives its own drives, the current
// one that of the working directory, each other one with the current folder
// the host keeps for it; any other host has the one drive C:, its root.
// InputChannels builds one at its first open and keeps it for the run, which
// never changes its working directory; tests build it over MemoryFileSystem
// or over a folder tree made in the temporary folder.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/dos_name.h"
#include "platform/file_system.h"

namespace voltally {

class DriveMap {
 public:
  // Reads the working directory and, for drive_X folders, lists the folder
  // that holds them.
  explicit DriveMap(platform::FileSystem& files);

  const DriveContext& context() const { return context_; }

  // The host path of a resolved file name. Components from the current
  // directory are used as they are; each other one is looked up in its host
  // folder, its own spelling first and then in any letter case, so a host
  // name that is not a valid 8.3 name is never found this way. A last
  // component that is not found keeps its spelling, for the open to refuse.
  // Raises 53 when the drive does not exist, 76 when a folder on the way is
  // missing or is a file, 64 when the host cannot take the path.
  // A folder is listed once, when a name is first looked up in it; its
  // entries then serve every later lookup (a folder that changes meanwhile
  // is a race that the host has anyway).
  std::string hostPath(const DosName& name) const;

  // Opens the file at hostPath(name) for reading (FileSystem::openReadOnly),
  // with the same outcome, raised or returned; but the last component is
  // tried as it stands first, and looked up in its folder only when the
  // host refuses that, unless that folder is listed already. An entry
  // spelt exactly as the name, the usual case, so costs one open.
  platform::OpenedFile openReadOnly(const DosName& name) const;

  // The host path that openReadOnly(name) tries first, where it is known
  // without listing a folder; nothing otherwise. Raises nothing.
  std::optional<std::string> likelyPath(const DosName& name) const;

  // The entry of the host folder `folder` that a name component `name`, in
  // upper case, finds there: its own spelling, or else the first of its
  // letter case in byte order; nothing when none does or the folder cannot
  // be listed. Raises nothing.
  std::optional<std::string> entryIn(const std::string& folder, const std::string& name) const;

 private:
  // An entry of a folder that a looked-up name can stand for (one of at
  // most kLongestShapedComponent bytes), as a number whose order is the
  // entries' byte order: the bytes of its upper-case form, NUL-padded (no
  // name holds NUL), then which of them were lower-case letters, the first
  // byte's mark highest. Of the entries of one upper-case form, the one spelt
  // so, marked nowhere, comes first, then the others in byte order.
  struct Form {
    std::uint64_t high = 0;  // bytes 0 to 7
    std::uint64_t low = 0;   // bytes 8 to 11, then the 12 marks
    // The defaulted comparison trips a false report of a literal 0.
    auto operator<=>(const Form&) const = default;  // NOLINT(modernize-use-nullptr)
  };
  // Of each upper-case form among a folder's entries, the first entry's
  // form, in a table that a hash of the upper-case form leads into; or the
  // host's refusal to list them. A table, not a sorted list: a folder of
  // many thousand files is sorted in longer than it is read.
  struct Listing {
    platform::HostError error = platform::HostError::kNone;
    std::vector<Form> slots;  // a power of two of them; a free one is all 0

    void reserve(std::size_t entries);
    void add(const Form& form);
    // The form kept for the upper-case form `wanted` (marked nowhere), if any.
    const Form* find(const Form& wanted) const;
    std::size_t slotOf(const Form& form) const;
  };

  void placeDrives(const std::string& working_directory, const std::string& host_drives);
  void placeHostDrives(const std::string& host_drives);
  std::string folderPath(const DosName& name) const;
  std::string pathIn(const std::string& folder, const DosName& name) const;
  const Listing& listing(const std::string& folder) const;
  std::string findEntry(const std::string& folder, const std::string& name, bool last) const;
  static Form formOf(std::string_view name);
  static std::string entryOf(const Form& form, std::size_t length);

  platform::FileSystem& files_;
  DriveContext context_;
  std::map<char, std::string> roots_;  // by drive letter
  // What hostPath has listed, by host path: kept for the lookups that follow.
  mutable std::map<std::string, Listing> listed_;
  mutable Listing refused_;  // the last listing refused
};

// The drive letter, in capitals, of a folder whose name is "drive_" and a
// letter, each of its seven characters in either case ("drive_c", "DRIVE_C",
// "Drive_c"); 0 for any other name.
char driveFolderLetter(std::string_view folder);

}  // namespace voltally
