/*
 * Runs checkBoard() on boards built in a MemoryFileSystem and compares what it tells the operator.
 * Each test finishes the host (drive letters, working directory, files) before the call, because
 * the check lays out the drives as it starts. The drive lines are compared as the beginning of the
 * text and the configuration's findings as a part of it; two runs are compared whole, so that a
 * change of wording, order or count shows there.
 */
#include "check/board_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "testing/list_record.h"
#include "testing/memory_file_system.h"

namespace voltally {
namespace {

using platform::MemoryFileSystem;

std::string record(std::string name) { return listRecord(std::move(name), "Files"); }

// The board's files under `folder`: VOLTALLY.CFG naming DIRLIST, and the
// list of `records`.
void addBoard(MemoryFileSystem& files, const std::string& folder, const std::string& records) {
  // CR LF matters: a line feed alone would bring a finding of its own, as the Ctrl-Z test shows.
  files.addFile(folder + "/VOLTALLY.CFG", "DIRLIST\r\n");
  files.addFile(folder + "/DIRLIST", records);
}

// The working directory decides between drive folders and the host's own roots. Each row is a
// fresh host, and only the lines ahead of the findings are compared.
TEST(BoardCheckTest, TellsTheDrivesAsTheReportsNamesFindThem) {
  struct Row {
    const char* name;
    std::string drives;  // the host's drive letters
    std::string working_directory;
    std::string expected;  // the lines before the findings
  };
  // A drive folder above the current folder wins over the host's letters: with drives C and D and
  // D:/EMU/Drive_c/PCB, C: becomes D:\EMU\Drive_c and the host's D: is not listed. In /srv/board
  // no drive folder lies above, so C: is the root although drive_d exists below.
  const Row kRows[] = {
      {"drive folders", "", "/srv/board/drive_c/pcb",
       "C: is /srv/board/drive_c, the folder drive_c above the current folder\n"
       "D: is /srv/board/drive_d, beside it\n"
       "the current folder, /srv/board/drive_c/pcb, is C:\\pcb\n"},
      {"the host's root", "", "/srv/board",
       "C: is /, the host's root: no folder named drive_c lies above the current folder\n"
       "the current folder, /srv/board, is C:\\srv\\board\n"},
      {"a drive folder in capitals", "", "/srv/board/DRIVE_C/pcb",
       "C: is /srv/board/DRIVE_C, the folder DRIVE_C above the current folder\n"
       "D: is /srv/board/drive_d, beside it\n"
       "the current folder, /srv/board/DRIVE_C/pcb, is C:\\pcb\n"},
      {"the host's drives", "CD", "D:/BBS/PCB",
       "C: is C:\\, a drive of the host\n"
       "D: is D:\\, a drive of the host\n"
       "the current folder, D:\\BBS\\PCB, is D:\\BBS\\PCB\n"},
      {"a drive folder on a host's drive", "CD", "D:/EMU/Drive_c/PCB",
       "C: is D:\\EMU\\Drive_c, the folder Drive_c above the current folder\n"
       "the current folder, D:\\EMU\\Drive_c\\PCB, is C:\\PCB\n"},
      {"a network share", "CD", "//server/share/pcb",
       "C: is C:\\, a drive of the host\n"
       "D: is D:\\, a drive of the host\n"
       "E: is \\\\server\\share\\, a drive of the host\n"
       "the current folder, \\\\server\\share\\pcb, is E:\\pcb\n"},
      // A folder that code page 437 cannot spell, by its name in both forms.
      {"a folder outside code page 437", "C", "C:/Users/\0010414\001043C/board",
       "C: is C:\\, a drive of the host\n"
       "the current folder, C:\\Users\\\u0414\u043C\\board, is "
       "C:\\Users\\\u0414\u043C\\board\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    MemoryFileSystem files;
    files.setHostDrives(row.drives);
    // Gives the rows under /srv/board/drive_c, in either case, their D: line. The drive_c folder
    // itself comes only from the files that addBoard puts below it.
    files.addFolder("/srv/board/drive_d");
    // The list holds no records; whatever the check finds about that comes after the compared
    // lines.
    addBoard(files, row.working_directory, "");
    files.setWorkingDirectory(row.working_directory);
    const std::string text = checkBoard(files).text;
    // A text shorter than expected fails the comparison, since substr from 0 takes what there is
    // and does not throw.
    EXPECT_EQ(text.substr(0, row.expected.size()), row.expected);
  }
}

// Eight records, each failing to name a readable file for a different reason. The keyboard alone
// is a note, since the report can read keys there, which leaves 7 problems.
TEST(BoardCheckTest, ListingsThatNameNoFileOfADrive) {
  MemoryFileSystem files;
  files.setHostDrives("CD");
  files.setWorkingDirectory("C:/BBS");
  files.addDevice(MemoryFileSystem::kKeyboardPath, "keys", true);
  files.addFile("C:/BBS/DIR9", "A.ZIP      1\r\n");
  // The listing exists, so the finding must speak of denied permission and not of a missing file.
  files.failOpen("C:/BBS/DIR9", platform::HostError::kAccessDenied);
  // The findings follow the order of the records, and the blank name is told by its place, 6. Byte
  // 0x84 is a-umlaut in code page 437, shown as U+00E4. Its literal is split because the 7 would
  // otherwise be read as another digit of the hex escape.
  addBoard(files, "C:/BBS",
           record("KYBD:") + record("COM1:") + record("SCRN:") + record("E:DIR4") +
               record("D:\\X\\DIR5") + record("") +
               record("DIR\x84"
                      "7") +
               record("DIR9"));
  const CheckOutcome outcome = checkBoard(files);
  // A shared directory number is told against the first record that has it: COM1:, SCRN:, the
  // blank name and the one with the a-umlaut all print 0, and each names KYBD:, not the record
  // before it.
  const std::string expected =
      "C: is C:\\, a drive of the host\n"
      "D: is D:\\, a drive of the host\n"
      "the current folder, C:\\BBS, is C:\\BBS\n"
      "KYBD: note: names the keyboard (the check opens no device): the report reads the keys "
      "typed at its terminal as the listing, and where it has none (under cron) the directory "
      "gets a line of zeros\n"
      "KYBD: note: holds no capital \"DIR\": its directory number is taken from its characters 3 "
      "and 4, \"BD\", and printed as 0\n"
      "COM1: problem: names the device \"COM1:\", which this host does not have, so the "
      "directory gets a line of zeros\n"
      "COM1: note: holds no capital \"DIR\": its directory number is taken from its characters 3 "
      "and 4, \"M1\", and printed as 0\n"
      "COM1: note: the directory number 0 is printed for \"KYBD:\" too, so their lines cannot be "
      "told apart; an exclusion can leave out either one alone\n"
      "SCRN: problem: names \"SCRN:\", a device that cannot be read, so the directory gets a line "
      "of zeros\n"
      "SCRN: note: holds no capital \"DIR\": its directory number is taken from its characters 3 "
      "and 4, \"RN\", and printed as 0\n"
      "SCRN: note: the directory number 0 is printed for \"KYBD:\" too, so their lines cannot be "
      "told apart; an exclusion can leave out either one alone\n"
      "E:DIR4: problem: is on drive E:, which does not exist here (the drives are C:, D:), so the "
      "directory gets a line of zeros\n"
      "D:\\X\\DIR5: problem: there is no folder X in D:\\, so the directory gets a line of zeros\n"
      "DIRLIST record 6: problem: is an empty name, so the directory gets a line of zeros\n"
      "DIRLIST record 6: note: holds no capital \"DIR\": its directory number is taken from its "
      "characters 3 and 4, \"  \", and printed as 0\n"
      "DIRLIST record 6: note: the directory number 0 is printed for \"KYBD:\" too, so their "
      "lines cannot be told apart; an exclusion can leave out either one alone\n"
      "DIR\u00E47: problem: there is no file C:\\BBS\\DIR\u00E47, so the directory gets a line of "
      "zeros; a new directory needs an empty listing there\n"
      "DIR\u00E47: note: the directory number 0 is printed for \"KYBD:\" too, so their lines "
      "cannot be told apart; an exclusion can leave out either one alone\n"
      "DIR9: problem: permission to read C:\\BBS\\DIR9 is denied, so the directory gets a line of "
      "zeros\n"
      "8 directories, 7 problems, 9 notes\n";
  EXPECT_EQ(outcome.text, expected);
  EXPECT_EQ(outcome.problems, 7);
  EXPECT_EQ(outcome.notes, 9);
  EXPECT_FALSE(files.inRawMode(MemoryFileSystem::kKeyboardPath));
  // The keyboard has keys waiting, so a check that read it as the report does would leave a
  // request here.
  EXPECT_TRUE(files.readRequests(MemoryFileSystem::kKeyboardPath).empty());
  EXPECT_EQ(files.openHandles(), 0u);
}

TEST(BoardCheckTest, AConfigurationEndsAtItsCtrlZ) {
  struct Row {
    std::string configuration;
    std::string finding;
  };
  // Nothing after the Ctrl-Z counts. In the first row it is the first byte, so no item is left. In
  // the second, only the line feed before DIR2 is counted, which joins the two names, and DIR3 is
  // not mentioned.
  const Row kRows[] = {
      {"\x1a\nDIRLIST\nDIR2\n",
       "VOLTALLY.CFG: problem: holds no item, so the list file name is empty: the report shows "
       "\" file was not found \" and no directory\n"},
      {"DIRLIST\nDIR2\x1a\nDIR3\n",
       "VOLTALLY.CFG: problem: 1 line feed without a carriage return: line feeds inside an item "
       "are dropped, so the file is read as 1 item, the list file name \"DIRLISTDIR2\", and the "
       "exclusion \"DIR2\" is lost; write the file with CR LF line ends (unix2dos "
       "/VOLTALLY.CFG, of the package dos2unix)\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.configuration);
    MemoryFileSystem files;
    files.addFile("/VOLTALLY.CFG", row.configuration);
    const std::string text = checkBoard(files).text;
    // Looks for the finding anywhere in the text, as drive lines come before it and other findings
    // may surround it.
    EXPECT_NE(text.find(row.finding), std::string::npos) << text;
  }
}

TEST(BoardCheckTest, WithoutAWorkingDirectoryNoRelativeNameIsFound) {
  MemoryFileSystem files;
  files.setWorkingDirectory(std::nullopt);
  // The board is complete, so the count of 0 directories comes from the check stopping at the
  // configuration, not from an empty list.
  addBoard(files, "/board", record("DIR1"));
  EXPECT_EQ(checkBoard(files).text,
            "C: is /, the host's root: no folder named drive_c lies above the current folder\n"
            "the current folder cannot be told: names that do not begin at a drive's root are "
            "not found\n"
            "VOLTALLY.CFG: problem: the current folder cannot be told, so the report shows only "
            "\"VOLTALLY.CFG File was not found in current directory.\"; run voltally in the "
            "folder that holds it\n"
            "0 directories, 1 problem, 0 notes\n");
}

}  // namespace
}  // namespace voltally
