#include "report/report_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "report/console_writer.h"
#include "testing/memory_standard_output.h"
#include "testing/memory_terminal.h"

namespace voltally {
namespace {

const std::string kRule(75, '\xC4');

std::string opening() {
  return "           PCBoard  FILE  DIRectory  Byte  and # of Files  Statistics\r\n"
         "           by Quillon \xC4 Marrowgate BBS  Version 1.5  02/15/92\r\n"
         "           Latest Updates available at Copper Kettle BBS (555) 555-0142\r\n"
         "@X00@X1F\r\n"
         "DIR      Description        Bytes Used     Bytes Used   Number   # of Files\r\n"
         " ##       for  DIR           for  DIR      Sub--Total  of Files  Sub--Total\r\n" +
         kRule + "\r\n";
}

TEST(ReportWriterTest, OpeningAndClosingLines) {
  platform::MemoryStandardOutput output;
  ConsoleWriter console(output, nullptr);
  ReportWriter report(console);
  report.writeBanner("1.5", "02/15/92");
  report.writeColumnHeader();
  report.writeRuleLine();
  report.writeConfigurationMissing();
  report.writeClosing();
  EXPECT_EQ(output.bytes(), opening() +
                                "VOLTALLY.CFG File was not found in current directory.\r\n" +
                                kRule + "\r\n@XFF\r\n");
}

TEST(ReportWriterTest, ListMissingKeepsItsTrailingBlank) {
  struct Row {
    const char* name;
    std::string list_file_name;
    std::string expected;
  };
  const Row kRows[] = {
      {"short name", "C:\\BOARD\\DIRLIST", "C:\\BOARD\\DIRLIST file was not found \r\n"},
      {"empty name", "", " file was not found \r\n"},
      {"60 bytes fit", std::string(60, 'N'), std::string(60, 'N') + " file was not found \r\n"},
      {"61 bytes do not", std::string(61, 'N'),
       std::string(61, 'N') + "\r\n file was not found \r\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    platform::MemoryStandardOutput output;
    ConsoleWriter console(output, nullptr);
    ReportWriter(console).writeListMissing(row.list_file_name);
    EXPECT_EQ(output.bytes(), row.expected);
  }
}

TEST(ReportWriterTest, ColumnHeaderOnAFortyColumnDisplay) {
  platform::MemoryStandardOutput output(/*console=*/true);
  platform::MemoryTerminal terminal(25, 40);
  ConsoleWriter console(output, &terminal);
  ReportWriter(console).writeColumnHeader();
  // Texts longer than the line are written whole from the start of a row and
  // wrap there; "Sub--Total" still fits behind the 65-character piece.
  const std::string expected =
      "@X00@X1F\n"
      "DIR      Description        Bytes Used\n"
      "   Bytes Used   Number   # of Files\n"
      " ##       for  DIR           for  DIR\n"
      "   Sub--Total  of Files  Sub--Total\n"
      "\n";
  EXPECT_EQ(terminal.screen().substr(0, expected.size()), expected);
}

std::string directoryLines(
    const std::vector<std::tuple<std::int16_t, std::string, std::int32_t, std::int16_t>>& rows,
    std::int32_t running_bytes = 0, std::int32_t running_files = 0) {
  platform::MemoryStandardOutput output;
  ConsoleWriter console(output, nullptr);
  ReportWriter report(console);
  for (const auto& [number, description, bytes, files] : rows) {
    report.writeDirectoryLine(number, description, bytes, files, running_bytes, running_files);
  }
  return output.bytes();
}

std::string description(std::string text) {
  text.resize(35, ' ');
  return text;
}

TEST(ReportWriterTest, DirectoryLines) {
  EXPECT_EQ(directoryLines({{1, description("Games and Puzzles"), 1234567, 12},
                            {2, description("Communications Programs"), 987654, 3}}),
            " 1) Games and Puzzles       1,234,567  (    1,234,567)      12  (       12)\r\n"
            " 2) Communications Prog       987,654  (    2,222,221)       3  (       15)\r\n");
  // No counted files: zeros at the right, the running totals repeat.
  EXPECT_EQ(directoryLines({{3, description("Empty"), 0, 0}}, 50, 2),
            " 3) Empty                           0  (           50)       0  (        2)\r\n");
}

TEST(ReportWriterTest, DirectoryLineTotalsWrapAndOverflow) {
  // A wrapped running byte total of ten digits takes the overflow form and
  // moves the rest of the line two columns to the right.
  EXPECT_EQ(directoryLines({{7, description("Big"), 1000000000, 1}}, 2147483647, 0),
            " 7) Big                 1,000,000,000  (%-1,147,483,649)       1  (        1)\r\n");
  // The file subtotal past 32,767 counts on from -32,768; the running file
  // total takes it with its sign.
  EXPECT_EQ(directoryLines({{1, description("A"), 0, -32768}}, 0, 40000),
            " 1) A                               0  (            0) "
            "-32,768  (    7,232)\r\n");
  // Printed numbers that need more than two characters.
  EXPECT_EQ(directoryLines({{-12, description("B"), 5, 1}}).substr(0, 8), "%-12) B ");
}

}  // namespace
}  // namespace voltally
