// Fuzz harness of the names a run opens: over a folder tree in memory, one
// DriveMap opens name after name, keeping the folders it lists, as a run
// does, and each outcome must equal that of the plain rule below, which
// lists every folder anew at every lookup: each component that the name
// brings is looked up in its folder, its own spelling first and then, of the
// entries that are it in another case, the first in byte order; a folder on
// the way that is not found raises 76, a last name that is not found keeps
// its spelling for the open to refuse.
//
// Input: lines of a letter, a blank and a path below /board (the working
// directory) or a name:
//   F path  a file, holding its own host path    D path  a folder
//   P path  a FIFO                               X path  its opens refused (access)
//   K path  its opens refused (a lock)           L path  its listing refused (access)
//   N name  an MS-DOS name to open, in the order given
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "input/dos_name.h"
#include "input/drive_map.h"
#include "testing/memory_file_system.h"
#include "text/run_error.h"

namespace {

using voltally::DosName;
using voltally::RunError;
using voltally::platform::HostError;
using voltally::platform::MemoryFileSystem;
using voltally::platform::OpenedFile;

constexpr std::size_t kMostLines = 96;
constexpr std::size_t kLongestLine = 96;

std::string join(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The host path below /board that `path` names, or nothing for a path that
// names no entry of its own.
std::optional<std::string> boardPath(std::string_view path) {
  std::string host = "/board";
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return std::nullopt;
    if (!part.empty()) host = join(host, std::string(part));
    start = end + 1;
  }
  if (host == "/board") return std::nullopt;
  return host;
}

std::string outcomeOf(MemoryFileSystem& files, const OpenedFile& opened) {
  if (opened.error != HostError::kNone) return "H" + std::to_string(static_cast<int>(opened.error));
  char bytes[kLongestLine + 16];
  const std::size_t count = files.read(opened.handle, bytes, sizeof bytes).count;
  files.close(opened.handle);
  return "[" + std::string(bytes, count) + "]";
}

std::optional<std::string> plainLookup(const std::vector<std::string>& entries,
                                       const std::string& name) {
  if (std::find(entries.begin(), entries.end(), name) != entries.end()) return name;
  std::optional<std::string> found;
  for (const std::string& entry : entries) {
    if (voltally::upperCaseName(entry) == name && (!found || entry < *found)) found = entry;
  }
  return found;
}

// The one drive is C:, whose root is the host's; the working directory
// /board comes from the host as it stands.
std::string plainOutcome(MemoryFileSystem& files, const DosName& name) {
  if (name.drive != 'C') return "E53";
  std::string path = "/";
  for (std::size_t i = 0; i < name.components.size(); ++i) {
    const std::string& component = name.components[i];
    if (i < name.host_components) {
      path = join(path, component);
      continue;
    }
    std::vector<std::string> entries;
    switch (files.listFolder(path, entries)) {
      case HostError::kNone:
        break;
      case HostError::kFileNotFound:
      case HostError::kFolderNotFound:
        return "E76";
      case HostError::kBadName:
        return "E64";
      default:
        path = join(path, component);
        continue;
    }
    const std::optional<std::string> found = plainLookup(entries, component);
    if (!found && i + 1 < name.components.size()) return "E76";
    path = join(path, found.value_or(component));
  }
  return outcomeOf(files, files.openReadOnly(path));
}

[[noreturn]] void fail(const std::string& what, const std::string& name) {
  std::fprintf(stderr, "%s for the name [%s]\n", what.c_str(), name.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  MemoryFileSystem files;
  files.addFolder("/board");
  files.setWorkingDirectory("/board");
  std::set<std::string> made = {"/board"};
  std::vector<std::string> names;
  std::size_t lines = 0;
  for (std::size_t start = 0; start < input.size() && lines < kMostLines; ++lines) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, std::min(end - start, kLongestLine));
    start = end + 1;
    if (line.size() < 3 || line[1] != ' ') continue;
    const std::string_view argument = line.substr(2);
    if (line[0] == 'N') {
      names.emplace_back(argument);
      continue;
    }
    const std::optional<std::string> path = line[0] == 'L' && argument == "."
                                                ? std::optional<std::string>("/board")
                                                : boardPath(argument);
    if (!path || path->find('\0') != std::string::npos) continue;
    switch (line[0]) {
      case 'F':
        files.addFile(*path, *path);
        break;
      case 'D':
        files.addFolder(*path);
        break;
      case 'P':
        files.addFifo(*path);
        break;
      default:
        if (made.count(*path) == 0) continue;
        if (line[0] == 'X') files.failOpen(*path, HostError::kAccessDenied);
        if (line[0] == 'K') files.failOpen(*path, HostError::kLocked);
        if (line[0] == 'L') files.failListing(*path, HostError::kAccessDenied);
        continue;
    }
    // The parents that the tree made are entries too.
    for (std::string made_path = *path; made_path != "/board";
         made_path = made_path.substr(0, made_path.rfind('/'))) {
      made.insert(made_path);
    }
  }

  const voltally::DriveMap drives(files);
  for (const std::string& typed : names) {
    DosName name;
    try {
      name = voltally::resolveDosName(typed, drives.context());
    } catch (const RunError&) {
      continue;  // the resolver is the same for both
    }
    if (name.device != voltally::DosDevice::kNone || name.names_folder) continue;
    std::string kept;
    try {
      kept = outcomeOf(files, drives.openReadOnly(name));
    } catch (const RunError& error) {
      kept = "E" + std::to_string(error.number());
    }
    const std::string plain = plainOutcome(files, name);
    if (kept != plain) fail("kept listings give " + kept + ", the plain rule " + plain, typed);
  }
  if (files.openHandles() != 0) fail("a handle left open", "");
  return 0;
}
