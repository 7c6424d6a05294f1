/*
 * Works out where each drive letter leads on the host, once, when a CheckContext is made, and
 * spells the names under which findings are later reported.
 */
#include "check/check_context.h"

#include "check/shown_text.h"
#include "input/dos_name.h"
#include "input/drive_map.h"
#include "text/text_functions.h"

namespace voltally::check {
namespace {

// Only the last component counts: "/srv/board/drive_c" matches C, while "/" leaves an empty name.
bool isDriveFolder(const std::string& root, char letter) {
  const std::size_t slash = root.rfind('/');
  return driveFolderLetter(slash == std::string::npos ? root : root.substr(slash + 1)) == letter;
}

}  // namespace

DriveLayout layOutDrives(const DriveMap& map, platform::FileSystem& files) {
  DriveLayout drives;
  drives.current_drive = map.context().current_drive;
  drives.working_directory = files.workingDirectory();
  for (const char letter : map.context().drives) {
    DosName root;
    root.drive = letter;
    drives.roots[letter] = map.hostPath(root);
  }
  const auto current = drives.roots.find(drives.current_drive);
  // A current drive without a root counts as no drive folder.
  drives.from_drive_folder =
      current != drives.roots.end() && isDriveFolder(current->second, drives.current_drive);
  if (map.context().current_directory) {
    DosName folder;
    folder.drive = drives.current_drive;
    folder.components = *map.context().current_directory;
    drives.current_folder = folder.text();
  }
  return drives;
}

std::string findingPlace(const Finding& finding) {
  std::string place = finding.name;
  if (!place.ends_with(':')) place += ':';
  if (finding.line > 0) place += std::to_string(finding.line) + ":";
  return place;
}

std::string directoryName(const RunState& state, int record) {
  // A name of blanks only trims to nothing and falls through to the record number.
  const Text name = trimRight(state.directories.record(record).file_name);
  if (!name.empty()) return shownBytes(name);
  return shownBytes(state.list_file_name) + " record " + std::to_string(record);
}

std::string CheckContext::shownPath(std::string_view host_path) const {
  return shownHostPath(host_path, code_page_437);
}

}  // namespace voltally::check
