#include "report/report_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory_standard_output.h"
#include "platform/memory_terminal.h"
#include "report/console_writer.h"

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

}  // namespace
}  // namespace voltally
