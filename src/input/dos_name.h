// DosName is an MS-DOS file name as resolved before an open: either one of
// the named devices or a drive and the components below its root, in upper
// case and shaped to eight plus three characters. InputChannels resolves
// every name it opens; the rules are pure, so tests give them a DriveContext.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voltally {

enum class DosDevice : std::uint8_t {
  kNone,  // a file, not a device
  kKeyboard,
  kScreen,
  kConsole,
  kCom1,
  kCom2,
  kLpt1,
  kLpt2,
  kLpt3,
  kPipe,
};

// What resolving a name needs to know of the drives.
struct DriveContext {
  char current_drive = 'C';
  // The current directory of the current drive as host folder names below
  // the drive's root, taken as they are; nothing when the host cannot report
  // it.
  std::optional<std::vector<std::string>> current_directory = std::vector<std::string>();
  // The letters of the drives that exist.
  std::string drives = "C";
  // The current directories of other drives, as host folder names below
  // each one's root, taken as they are; a drive not here is at its root.
  std::map<char, std::vector<std::string>> drive_directories;
};

struct DosName {
  DosDevice device = DosDevice::kNone;
  char drive = 'C';
  // The folders and the file below the drive's root. The first
  // `host_components` come from the current directory and are host names;
  // the others are upper-case 8.3 names.
  std::vector<std::string> components;
  std::size_t host_components = 0;
  // The name ends in "\" or "/": it names a folder, never a file.
  bool names_folder = false;

  // "C:\BOARD\DIR1" ("C:\BOARD\" for a folder), or the device name
  // ("KYBD:"), for tests and messages.
  std::string text() const;
};

// The longest component that resolving shapes: eight characters, a dot and
// three.
inline constexpr std::size_t kLongestShapedComponent = 12;
// The most characters of a resolved name: drive, directory and name.
inline constexpr std::size_t kLongestResolvedName = 129;

// Whether no component of an MS-DOS name may hold `byte`: the control bytes
// below 20h, the double quote and + , : ; < = > [ ] | ("*" and "?" only the
// last component may not).
bool isForbiddenInDosName(char byte);

// Resolves `name`, used without trimming:
// - a name whose fifth character is a colon after KYBD, SCRN, CONS, COM1,
//   COM2, LPT1, LPT2, LPT3 or PIPE in any case is that device;
// - otherwise letters go to upper case, "X:" picks the drive, a name not
//   starting with "\" or "/" continues the current directory of its drive,
//   "." and empty components are dropped and ".." drops the component before;
//   a name that ends in a separator is marked as naming a folder;
// - each component of the name is checked and shaped: an over-long base name
//   gives its ninth and later characters to the extension, an extension
//   keeps three characters, and an empty extension loses its dot.
// Raises 52 for an empty name; 64 for ".." at the root, a control byte or
// one of " + , : ; < = > [ ] | in a component, a component starting with "."
// or holding a second ".", "*" or "?" in the last component, or more than 129
// characters counted over the drive and the name's own components; 68 for a
// relative name on a drive that does not exist.
DosName resolveDosName(std::string_view name, const DriveContext& drives);

// `name` with a to z taken as A to Z and every other byte unchanged.
std::string upperCaseName(std::string_view name);

}  // namespace voltally
