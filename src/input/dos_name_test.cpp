/*
 * Checks name resolution through tables of input and expected text, where an expected error is
 * written as "E" and its number. The tests build their own DriveContext by hand, so no real drive
 * or folder is touched. The first test covers the rules for one fixed working directory; the next
 * ones vary what the context reports, and the last runs the case conversion over all byte values.
 * Where the text alone cannot tell host folders from the name's own components, the count of host
 * components is compared as well.
 */
#include "input/dos_name.h"

#include <gtest/gtest.h>

#include <string>

#include "text/run_error.h"

namespace voltally {
namespace {

// The resolved name's text, or "E" and the code raised.
std::string resolved(std::string_view name, const DriveContext& drives) {
  // Turning the error into text lets one table hold both outcomes. Another type of exception is
  // not caught here and fails the test.
  try {
    return resolveDosName(name, drives).text();
  } catch (const RunError& error) {
    return "E" + std::to_string(error.number());
  }
}

// Working directory "board/Pcb" on drive C:, which is the current one; D:
// exists too.
DriveContext boardContext() {
  DriveContext drives;
  drives.current_drive = 'C';
  // Mixed case on purpose: a host folder must come through as "board" and "Pcb", while the same
  // word typed in a name comes out in upper case.
  drives.current_directory = std::vector<std::string>{"board", "Pcb"};
  drives.drives = "CD";
  return drives;
}

TEST(DosNameTest, ResolvesLikeTheSystem) {
  // Each round adds a backslash and 12 characters, so `fits` ends at 2 + 9 * 13 = 119. The tails
  // of 10 and 11 characters then land on the limit of 129 and one past it.
  std::string fits = "C:";
  for (int i = 0; i < 9; ++i) fits += "\\ABCDEFGH.TXT";
  const std::string longest = fits + "\\ABCDEFG.T";    // 129 characters
  const std::string too_long = fits + "\\ABCDEFG.TX";  // 130
  // Each component is written with 16 characters and shaped to 12, so this row fails if the length
  // is taken before shaping.
  std::string shaped_fits = "C:";                      // 155 as written, 119 shaped
  for (int i = 0; i < 9; ++i) shaped_fits += "\\ABCDEFGHIJKLMNOP";
  // Comes to 2 + 20 * 12 + 2 = 244 characters as written. Each ".." removes the folder before it,
  // which leaves only "A" to count.
  std::string dotted_fits = "C:";  // long as written, short once ".." is applied
  for (int i = 0; i < 20; ++i) dotted_fits += "\\ABCDEFGH\\..";
  dotted_fits += "\\A";

  struct Row {
    std::string name;
    std::string expected;
  };
  // clang-format off
  const Row kRows[] = {
      // name                       resolved text or error
      // drives and the current directory
      {"VOLTALLY.CFG",              "C:\\board\\Pcb\\VOLTALLY.CFG"},
      {"voltally.cfg",              "C:\\board\\Pcb\\VOLTALLY.CFG"},
      {"C:\\BOARD\\DIR1",           "C:\\BOARD\\DIR1"},
      {"c:/board/dir1",             "C:\\BOARD\\DIR1"},
      {"\\Board/Dir1",              "C:\\BOARD\\DIR1"},
      {"c:dir1",                    "C:\\board\\Pcb\\DIR1"},
      {"D:FOO",                     "D:\\FOO"},
      {"d:\\foo",                   "D:\\FOO"},
      {"E:FOO",                     "E68"},
      {"1:FOO",                     "E68"},
      {"E:\\FOO",                   "E:\\FOO"},
      {"C:",                        "C:\\board\\Pcb"},
      {"C:\\",                      "C:\\"},
      {"",                          "E52"},
      // "." , ".." and empty components
      {".\\A.TXT",                  "C:\\board\\Pcb\\A.TXT"},
      {"..\\A.TXT",                 "C:\\board\\A.TXT"},
      {"..\\..\\A.TXT",             "C:\\A.TXT"},
      {"..\\..\\..\\A.TXT",         "E64"},
      {"C:\\..",                    "E64"},
      {"D:..",                      "E64"},
      {"C:\\A\\..\\B",              "C:\\B"},
      {"C:\\A\\.\\B",               "C:\\A\\B"},
      {"C:\\A\\\\B",                "C:\\A\\B"},
      // a separator at the end names a folder
      {"C:\\A\\\\B\\",              "C:\\A\\B\\"},
      {"DIR13\\",                   "C:\\board\\Pcb\\DIR13\\"},
      {"c:/pcb/dir1/",              "C:\\PCB\\DIR1\\"},
      {"..\\",                      "C:\\board\\"},
      {"DIR13\\.",                  "C:\\board\\Pcb\\DIR13"},
      {"A*\\",                      "C:\\board\\Pcb\\A*\\"},
      // a blank is an ordinary character; bytes from 80h keep their case
      {" ",                         "C:\\board\\Pcb\\ "},
      {"a b.t x",                   "C:\\board\\Pcb\\A B.T X"},
      {"\x82t\xe9.txt",             "C:\\board\\Pcb\\\x82T\xe9.TXT"},
      // forbidden characters, in any component
      {"A\"B",                      "E64"},
      {"A+B",                       "E64"},
      {"A,B",                       "E64"},
      {"AB:C",                      "E64"},
      {"A;B",                       "E64"},
      {"A<B",                       "E64"},
      {"A=B",                       "E64"},
      {"A>B",                       "E64"},
      {"A[B",                       "E64"},
      {"A]B",                       "E64"},
      {"A|B",                       "E64"},
      {"A\tB",                      "E64"},
      {"A\x1f" "B",                 "E64"},
      {"C:\\X\x01Y\\A",             "E64"},
      {"BAD+\\..\\A",               "E64"},
      // dots and wildcards
      {".A",                        "E64"},
      {"...",                       "E64"},
      {"A.B.C",                     "E64"},
      {"C:\\DIR.X.Y\\A",            "E64"},
      {"A*.TXT",                    "E64"},
      {"C:\\DIR\\A?",               "E64"},
      {"C:\\A*\\B",                 "C:\\A*\\B"},
      // eight plus three
      {"ABCDEFGH.TXT",              "C:\\board\\Pcb\\ABCDEFGH.TXT"},
      {"ABCDEFGHI",                 "C:\\board\\Pcb\\ABCDEFGH.I"},
      {"abcdefghijklm",             "C:\\board\\Pcb\\ABCDEFGH.IJK"},
      {"ABCDEFGHI.TXT",             "E64"},
      {"A.TEXT",                    "C:\\board\\Pcb\\A.TEX"},
      {"ABC.",                      "C:\\board\\Pcb\\ABC"},
      {"C:\\LONGFOLDERNAME\\A",     "C:\\LONGFOLD.ERN\\A"},
      // the length of the resolved name
      {longest,                     longest},
      {too_long,                    "E64"},
      {shaped_fits,                 "C:" + std::string("\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK"
                                                       "\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK"
                                                       "\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK")},
      {dotted_fits,                 "C:\\A"},
      // devices: the fifth character is a colon
      {"KYBD:",                     "KYBD:"},
      {"kybd:",                     "KYBD:"},
      {"Com1:9600,N,8,1",           "COM1:"},
      {"COM2:",                     "COM2:"},
      {"scrn:",                     "SCRN:"},
      {"CONS:",                     "CONS:"},
      {"LPT1:",                     "LPT1:"},
      {"lpt3:x",                    "LPT3:"},
      {"PIPE:",                     "PIPE:"},
      {"KYBD",                      "C:\\board\\Pcb\\KYBD"},
      {"LPT4:",                     "E64"},
      {"KYBDX:",                    "E64"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    // Names the row in a failure message, since all rows share the one expectation below.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(resolved(row.name, boardContext()), row.expected);
  }
}

TEST(DosNameTest, TheCurrentDirectoryIsTakenAsItIs) {
  DriveContext drives;
  drives.current_drive = 'D';
  drives.drives = "CD";
  // The first folder has a blank, small letters and a five-letter extension, and the second alone
  // is longer than 129 characters. Either would be changed or refused if it were treated as part
  // of the name.
  drives.current_directory = std::vector<std::string>{"My Board.files", std::string(200, 'x')};

  // Neither reshaped nor counted in the length; ".." still climbs out of it.
  const DosName name = resolveDosName("..\\dir1", drives);
  EXPECT_EQ(name.drive, 'D');
  EXPECT_EQ(name.components, (std::vector<std::string>{"My Board.files", "DIR1"}));
  // The ".." takes the count from 2 to 1, so DIR1 at index 1 is known as the name's own component.
  EXPECT_EQ(name.host_components, 1u);
  // Counts as 2 + 1 + 5 = 8 characters, as the 200-character folder is left out.
  EXPECT_EQ(resolveDosName("a.txt", drives).host_components, 2u);
  // A rooted name takes nothing from the current directory, even on the current drive.
  EXPECT_EQ(resolveDosName("D:\\a.txt", drives).host_components, 0u);
  EXPECT_EQ(resolved("C:A.TXT", drives), "C:\\A.TXT");  // another drive starts at its root
}

// A drive-relative name on another drive continues the current folder that
// the host keeps for that drive, taken as it is.
TEST(DosNameTest, AnotherDriveContinuesItsOwnCurrentDirectory) {
  DriveContext drives;
  drives.current_drive = 'D';
  // E is listed but has no entry in `drive_directories`, which is how a drive at its root appears.
  // Left out of this list, it would raise 68 for "E:DIR1".
  drives.drives = "CDE";
  drives.current_directory = std::vector<std::string>{"BBS"};
  drives.drive_directories['C'] = {"Pcb", "Long Folder.name"};
  struct Row {
    std::string name;
    std::string expected;
    std::size_t host_components;
  };
  // clang-format off
  const Row kRows[] = {
      // name              resolved text                          host components
      {"C:DIR1",           "C:\\Pcb\\Long Folder.name\\DIR1",    2},
      {"c:..\\dir1",       "C:\\Pcb\\DIR1",                       1},
      {"C:\\DIR1",         "C:\\DIR1",                             0},
      {"E:DIR1",           "E:\\DIR1",                             0},  // at its root
      {"D:DIR1",           "D:\\BBS\\DIR1",                        1},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const DosName name = resolveDosName(row.name, drives);
    EXPECT_EQ(name.text(), row.expected);
    // The text looks the same whether a folder came from the host or from the name, so the count
    // needs its own check.
    EXPECT_EQ(name.host_components, row.host_components);
  }
}

TEST(DosNameTest, RelativeNamesNeedAReportedDirectory) {
  DriveContext drives;
  // No value differs from the default empty list: empty means the drive's root and would let
  // "A.TXT" resolve to "C:\A.TXT".
  drives.current_directory.reset();
  EXPECT_EQ(resolved("A.TXT", drives), "E68");
  EXPECT_EQ(resolved("C:A.TXT", drives), "E68");
  // The last two names do not need the current directory: one starts at the root, and the other is
  // a device, found before the drives are looked at.
  EXPECT_EQ(resolved("C:\\A.TXT", drives), "C:\\A.TXT");
  EXPECT_EQ(resolved("KYBD:", drives), "KYBD:");
}

TEST(DosNameTest, UpperCaseNameTouchesOnlyAToZ) {
  // The counter is an int because it has to reach 256 to end the loop, which a char of eight bits
  // cannot hold.
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char c = static_cast<char>(byte);
    // Small letters lie 32 above their capitals, so 97 becomes 65. Bytes from 80h up are expected
    // back unchanged, whether char is signed or not.
    const char expected = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : c;
    // Building the string from a count and a character keeps byte 0 as a string of length one,
    // where a C string would be empty.
    EXPECT_EQ(upperCaseName(std::string(1, c)), std::string(1, expected));
  }
}

}  // namespace
}  // namespace voltally
