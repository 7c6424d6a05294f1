#include "input/drive_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/host.h"
#include "testing/memory_file_system.h"
#include "testing/temporary_folder.h"
#include "text/run_error.h"

namespace voltally {
namespace {

using platform::HostError;

// The host path a name resolves to, or "E" and the code raised.
std::string hostPathOf(platform::FileSystem& files, std::string_view name) {
  try {
    const DriveMap drives(files);
    return drives.hostPath(resolveDosName(name, drives.context()));
  } catch (const RunError& error) {
    return "E" + std::to_string(error.number());
  }
}

// The drives as DriveMap found them: "C:/ D:/x", the current drive first
// with its current directory after a "|".
std::string drivesOf(platform::FileSystem& files) {
  const DriveMap drives(files);
  std::string dump(1, drives.context().current_drive);
  dump += ":";
  if (drives.context().current_directory) {
    for (const std::string& folder : *drives.context().current_directory) dump += "\\" + folder;
  } else {
    dump += " unknown";
  }
  return dump + " of " + drives.context().drives;
}

TEST(DriveMapTest, WithoutDriveFoldersTheHostRootIsDriveC) {
  platform::MemoryFileSystem files;
  files.addFile("/home/sysop/pcb/VOLTALLY.CFG", "");
  files.setWorkingDirectory("/home/sysop/pcb");
  EXPECT_EQ(drivesOf(files), "C:\\home\\sysop\\pcb of C");

  files.setWorkingDirectory(std::nullopt);
  EXPECT_EQ(drivesOf(files), "C: unknown of C");
  EXPECT_EQ(hostPathOf(files, "VOLTALLY.CFG"), "E68");
  EXPECT_EQ(hostPathOf(files, "C:\\HOME\\SYSOP\\PCB\\VOLTALLY.CFG"),
            "/home/sysop/pcb/VOLTALLY.CFG");
}

TEST(DriveMapTest, TheNearestDriveFolderIsTheCurrentDrive) {
  platform::MemoryFileSystem files;
  files.addFolder("/emu/drive_d/x/drive_c/y");
  files.addFolder("/emu/drive_d/x/drive_E");
  files.addFolder("/emu/drive_d/x/drive_1");
  files.addFolder("/emu/drive_d/x/drive_ab");
  files.addFolder("/emu/drive_d/x/Drive_F");
  files.addFolder("/emu/drive_d/x/DRIVE_G");
  files.addFolder("/emu/drive_d/x/drive-h");
  files.setWorkingDirectory("/emu/drive_d/x/drive_c/y");
  EXPECT_EQ(drivesOf(files), "C:\\y of CEFG");

  files.setWorkingDirectory("/emu/drive_d/x");
  EXPECT_EQ(drivesOf(files), "D:\\x of D");

  files.setWorkingDirectory("/emu/drive_d");
  EXPECT_EQ(drivesOf(files), "D: of D");
}

// The folder's name as the operator typed it or as the disk keeps it: each
// of the seven characters in either case.
TEST(DriveMapTest, DriveFoldersAreNamedInAnyLetterCase) {
  struct Row {
    std::string_view folder;
    char letter;  // 0: no drive folder
  };
  // clang-format off
  const Row kRows[] = {
      // folder      letter
      {"drive_c",    'C'},
      {"DRIVE_C",    'C'},
      {"Drive_c",    'C'},
      {"dRiVe_Z",    'Z'},
      {"drive_",     0},
      {"drive_cd",   0},
      {"drive-c",    0},
      {"drive_1",    0},
      {"drive_\x84", 0},  // a letter of code page 437, no drive letter
      {"xdrive_c",   0},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.folder);
    EXPECT_EQ(driveFolderLetter(row.folder), row.letter);
    platform::MemoryFileSystem files;
    const std::string folder = "/emu/" + std::string(row.folder);
    files.addFile(folder + "/pcb/voltally.cfg", "");
    files.addFolder("/emu/DRIVE_D");
    files.addFolder("/emu/drive_d");
    files.setWorkingDirectory(folder + "/pcb");
    if (row.letter == 0) {
      EXPECT_EQ(drivesOf(files), "C:\\emu\\" + std::string(row.folder) + "\\pcb of C");
    } else {
      EXPECT_EQ(drivesOf(files),
                std::string{row.letter} + ":\\pcb of " + (row.letter == 'C' ? "CD" : "DZ"));
      EXPECT_EQ(hostPathOf(files, "\\PCB\\VOLTALLY.CFG"), folder + "/pcb/voltally.cfg");
      // Of two spellings of one drive, the first in byte order.
      EXPECT_EQ(hostPathOf(files, "D:\\"), "/emu/DRIVE_D");
    }
  }
}

TEST(DriveMapTest, AHostWithDriveLettersGivesItsOwnDrives) {
  platform::MemoryFileSystem files;
  files.setHostDrives("CDZ");
  files.addFile("D:/BBS/PCB/VOLTALLY.CFG", "");
  files.addFile("D:/BBS/PCB/Files/dir1", "");
  files.addFile("C:/PCB/dir.lst", "");
  files.addFile("/pcb/dir.lst", "");  // the tree of a host without drive letters: no drive
  files.setWorkingDirectory("D:/BBS/PCB");
  EXPECT_EQ(drivesOf(files), "D:\\BBS\\PCB of CDZ");

  struct Row {
    std::string_view name;
    std::string_view expected;
  };
  // clang-format off
  const Row kRows[] = {
      // name                        host path or error
      {"voltally.cfg",               "D:/BBS/PCB/VOLTALLY.CFG"},
      {"FILES\\DIR1",                "D:/BBS/PCB/Files/dir1"},
      {"\\BBS\\PCB\\FILES\\DIR1",    "D:/BBS/PCB/Files/dir1"},
      {"C:\\PCB\\DIR.LST",           "C:/PCB/dir.lst"},
      {"C:PCB\\DIR.LST",             "C:/PCB/dir.lst"},  // C:'s current folder is its root
      {"Z:\\NONE\\DIR1",             "E76"},
      {"E:\\PCB\\DIR.LST",           "E53"},
      {"E:DIR.LST",                  "E68"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(hostPathOf(files, row.name), row.expected);
  }

  // Another drive's name without a root continues the folder the host
  // keeps as that drive's current one.
  files.setDriveDirectory('C', "C:/PCB");
  files.addFile("C:/PCB/Files/dir1", "");
  EXPECT_EQ(hostPathOf(files, "C:DIR.LST"), "C:/PCB/dir.lst");
  EXPECT_EQ(hostPathOf(files, "C:files\\DIR1"), "C:/PCB/Files/dir1");
  EXPECT_EQ(hostPathOf(files, "C:..\\PCB\\DIR.LST"), "C:/PCB/dir.lst");
  EXPECT_EQ(hostPathOf(files, "C:\\PCB\\DIR.LST"), "C:/PCB/dir.lst");
  files.setDriveDirectory('C', "C:/GONE");
  EXPECT_EQ(hostPathOf(files, "C:DIR.LST"), "E76");  // a current folder that went away

  files.setWorkingDirectory("c:/");
  EXPECT_EQ(drivesOf(files), "C: of CDZ");
  files.setWorkingDirectory(std::nullopt);
  EXPECT_EQ(drivesOf(files), "C: unknown of CDZ");
}

// Started in a folder on a network share, the share is the current drive,
// with the first letter the host has no drive for.
TEST(DriveMapTest, AWorkingDirectoryOnANetworkShareIsADriveOfItsOwn) {
  platform::MemoryFileSystem files;
  files.setHostDrives("CDE");
  files.addFile("//bbs/boards/pcb/VOLTALLY.CFG", "");
  files.addFile("//bbs/boards/pcb/Files/dir1", "");
  files.addFile("C:/PCB/dir.lst", "");
  files.setWorkingDirectory("//bbs/boards/pcb");
  EXPECT_EQ(drivesOf(files), "F:\\pcb of CDEF");
  EXPECT_EQ(hostPathOf(files, "VOLTALLY.CFG"), "//bbs/boards/pcb/VOLTALLY.CFG");
  EXPECT_EQ(hostPathOf(files, "FILES\\DIR1"), "//bbs/boards/pcb/Files/dir1");
  EXPECT_EQ(hostPathOf(files, "\\PCB\\FILES\\DIR1"), "//bbs/boards/pcb/Files/dir1");
  EXPECT_EQ(hostPathOf(files, "C:\\PCB\\DIR.LST"), "C:/PCB/dir.lst");
  files.setWorkingDirectory("//bbs/boards");
  EXPECT_EQ(drivesOf(files), "F: of CDEF");
}

TEST(DriveMapTest, DriveFoldersComeBeforeTheHostsDriveLetters) {
  // An emulator's folders on a host with drive letters: only they are drives.
  platform::MemoryFileSystem files;
  files.setHostDrives("CD");
  files.addFile("D:/emu/drive_c/pcb/VOLTALLY.CFG", "");
  files.addFile("D:/emu/drive_e/cdrom/dir2", "");
  files.addFile("D:/drive_f/dir3", "");
  files.addFile("C:/drive_c/pcb/dir9", "");
  files.setWorkingDirectory("D:/emu/drive_c/pcb");
  EXPECT_EQ(drivesOf(files), "C:\\pcb of CE");
  EXPECT_EQ(hostPathOf(files, "VOLTALLY.CFG"), "D:/emu/drive_c/pcb/VOLTALLY.CFG");
  EXPECT_EQ(hostPathOf(files, "E:\\CDROM\\DIR2"), "D:/emu/drive_e/cdrom/dir2");
  EXPECT_EQ(hostPathOf(files, "D:\\EMU\\DRIVE_C\\PCB\\VOLTALLY.CFG"), "E53");
  // A mapped drive's own current folder is its root, whatever the host keeps.
  files.setDriveDirectory('E', "E:/CDROM");
  EXPECT_EQ(hostPathOf(files, "E:CDROM\\DIR2"), "D:/emu/drive_e/cdrom/dir2");

  files.setWorkingDirectory("D:/drive_f");  // a drive folder at a host drive's root
  EXPECT_EQ(drivesOf(files), "F: of F");
  EXPECT_EQ(hostPathOf(files, "DIR3"), "D:/drive_f/dir3");
}

TEST(DriveMapTest, FindsNamesInTheirHostFolders) {
  platform::MemoryFileSystem files;
  files.addFile("/emu/drive_c/pcb/voltally.cfg", "");
  files.addFile("/emu/drive_c/pcb/longfilename", "");
  files.addFile("/emu/drive_c/pcb/Dir2", "");
  files.addFile("/emu/drive_c/pcb/dir2", "");
  files.addFile("/emu/drive_c/pcb/dir3", "");
  files.addFile("/emu/drive_c/pcb/DIR3", "");
  files.addFile("/emu/drive_c/My Board.files/a.txt", "");
  files.addFolder("/emu/drive_d/Files/Dir1");
  files.addFile("/emu/drive_E/README", "");
  files.setWorkingDirectory("/emu/drive_c/pcb");

  struct Row {
    std::string_view name;
    std::string_view expected;
  };
  // clang-format off
  const Row kRows[] = {
      // name                        host path or error
      {"VOLTALLY.CFG",               "/emu/drive_c/pcb/voltally.cfg"},
      {"C:\\PCB\\VOLTALLY.CFG",      "/emu/drive_c/pcb/voltally.cfg"},
      {"..\\pcb\\voltally.cfg",      "/emu/drive_c/pcb/voltally.cfg"},
      {"D:\\FILES\\DIR1",            "/emu/drive_d/Files/Dir1"},
      {"d:files\\dir1\\x.txt",       "/emu/drive_d/Files/Dir1/X.TXT"},
      {"E:README",                   "/emu/drive_E/README"},
      {"C:\\",                       "/emu/drive_c"},
      // the exact spelling first, then the first in byte order
      {"DIR3",                       "/emu/drive_c/pcb/DIR3"},
      {"DIR2",                       "/emu/drive_c/pcb/Dir2"},
      // a host name that is not 8.3 is not found; the last name keeps its spelling
      {"LONGFILENAME",               "/emu/drive_c/pcb/LONGFILE.NAM"},
      {"MISSING.TXT",                "/emu/drive_c/pcb/MISSING.TXT"},
      {"C:\\MYBOAR~1.FIL\\A.TXT",    "E76"},
      {"C:\\NOPE\\A.TXT",            "E76"},
      {"C:\\PCB\\VOLTALLY.CFG\\A",   "E76"},
      {"F:\\A.TXT",                  "E53"},
      {"F:A.TXT",                    "E68"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(hostPathOf(files, row.name), row.expected);
  }

  // Only the working directory leads into a folder with a host-only name.
  files.setWorkingDirectory("/emu/drive_c/My Board.files");
  EXPECT_EQ(hostPathOf(files, "A.TXT"), "/emu/drive_c/My Board.files/a.txt");
  EXPECT_EQ(hostPathOf(files, "..\\PCB\\VOLTALLY.CFG"), "/emu/drive_c/pcb/voltally.cfg");
}

// The entry that the plain rule finds for `name`: the entry spelt so, or
// else, of those that are the name in upper case, the first in byte order.
std::optional<std::string> plainLookup(const std::vector<std::string>& entries,
                                       const std::string& name) {
  if (std::find(entries.begin(), entries.end(), name) != entries.end()) return name;
  std::optional<std::string> found;
  for (const std::string& entry : entries) {
    if (upperCaseName(entry) == name && (!found || entry < *found)) found = entry;
  }
  return found;
}

// Folders of random entries, many of them the same name in other cases, and
// names looked up in them again and again, as the last name and as a folder
// on the way, against the plain rule.
TEST(DriveMapTest, LooksUpNamesAsThePlainRuleDoes) {
  const std::string alphabet = "dDiIrRaAzZ1 ~.`{@\x84\x8E\xE1";
  std::mt19937 random(20261224);
  const auto random_name = [&](std::size_t longest) {
    std::string name(1 + random() % longest, ' ');
    for (char& byte : name) byte = alphabet[random() % alphabet.size()];
    return name;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    platform::MemoryFileSystem files;
    files.addFolder("/board");
    files.setWorkingDirectory("/board");
    std::vector<std::string> entries;
    std::vector<bool> is_folder;
    for (int i = 0, count = static_cast<int>(random() % 24); i < count; ++i) {
      const std::string entry = random_name(14);  // past 8.3 too
      if (entry == "." || entry == ".." ||
          std::find(entries.begin(), entries.end(), entry) != entries.end()) {
        continue;
      }
      entries.push_back(entry);
      is_folder.push_back(random() % 2 == 0);
      if (is_folder.back()) {
        files.addFile("/board/" + entry + "/F", "");
      } else {
        files.addFile("/board/" + entry, "");
      }
    }
    const DriveMap drives(files);
    for (int lookup = 0; lookup < 40; ++lookup) {
      // Often an entry itself, which the name then meets in some case.
      const std::string typed = !entries.empty() && random() % 2 == 0
                                    ? entries[random() % entries.size()]
                                    : random_name(9);
      DosName name;
      try {
        name = resolveDosName(typed, drives.context());
      } catch (const RunError&) {
        continue;  // not a name MS-DOS takes
      }
      if (name.components.size() != 2) continue;  // "..", or a dot that left a component
      SCOPED_TRACE(name.text());
      const std::string& last = name.components.back();
      const std::optional<std::string> found = plainLookup(entries, last);
      EXPECT_EQ(drives.hostPath(name), "/board/" + found.value_or(last));

      name.components.push_back("F");
      const bool folder =
          found && is_folder[std::find(entries.begin(), entries.end(), *found) - entries.begin()];
      std::string path;
      try {
        path = drives.hostPath(name);
      } catch (const RunError& error) {
        path = "E" + std::to_string(error.number());
      }
      EXPECT_EQ(path, folder ? "/board/" + *found + "/F" : "E76");
    }
  }
}

TEST(DriveMapTest, AFolderThatCannotBeListedIsPassedThrough) {
  platform::MemoryFileSystem files;
  files.addFile("/board/SUB/dir1", "");
  files.addFile("/board/DIR2", "");
  files.failListing("/board", HostError::kAccessDenied);
  EXPECT_EQ(hostPathOf(files, "C:\\BOARD\\SUB\\DIR1"), "/board/SUB/dir1");
  EXPECT_EQ(hostPathOf(files, "C:\\BOARD\\DIR2"), "/board/DIR2");
  files.failListing("/board", HostError::kBadName);
  EXPECT_EQ(hostPathOf(files, "C:\\BOARD\\SUB\\DIR1"), "E64");
  // Also for a last name that is there as it stands.
  EXPECT_EQ(hostPathOf(files, "C:\\BOARD\\DIR2"), "E64");
}

TEST(DriveMapTest, FindsADriveTreeOnTheDisk) {
  platform::TemporaryFolder folder;
  folder.writeFile("drive_c/pcb/VOLTALLY.CFG", "");
  folder.writeFile("drive_c/board/dir1", "");
  folder.writeFile("drive_D/Files/list.dat", "");
  folder.enter("drive_c/pcb");
  const std::unique_ptr<platform::FileSystem> files = platform::hostFileSystem();

  EXPECT_EQ(drivesOf(*files), "C:\\pcb of CD");
  EXPECT_EQ(hostPathOf(*files, "voltally.cfg"), folder.pathOf("drive_c/pcb/VOLTALLY.CFG"));
  EXPECT_EQ(hostPathOf(*files, "\\BOARD\\DIR1"), folder.pathOf("drive_c/board/dir1"));
  EXPECT_EQ(hostPathOf(*files, "d:\\files\\LIST.DAT"), folder.pathOf("drive_D/Files/list.dat"));
  EXPECT_EQ(hostPathOf(*files, "\\NONE\\DIR1"), "E76");
  EXPECT_EQ(hostPathOf(*files, "Z:\\DIR1"), "E53");
}

}  // namespace
}  // namespace voltally
