#include "run/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory_file_system.h"
#include "platform/memory_standard_output.h"

namespace voltally {
namespace {

std::string answered(std::vector<std::string_view> arguments) {
  return commandLineAnswer(arguments).value_or("<report>");
}

TEST(CommandLineTest, OnlyHelpOrVersionAloneAskForAnAnswer) {
  struct Row {
    std::vector<std::string_view> arguments;
    bool answered;
  };
  // clang-format off
  const Row kRows[] = {
      // arguments                  answered instead of the report
      {{},                          false},
      {{"--help"},                  true},
      {{"--version"},               true},
      {{"--help", "--version"},     false},
      {{"--version", "x"},          false},
      {{"-h"},                      false},
      {{"-V"},                      false},
      {{"--HELP"},                  false},
      {{"--help="},                 false},
      {{"/?"},                      false},
      {{""},                        false},
      {{"STATS.TXT"},               false},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.arguments.empty() ? "(none)" : std::string(row.arguments[0]));
    EXPECT_EQ(commandLineAnswer(row.arguments).has_value(), row.answered);
  }
}

TEST(CommandLineTest, OnlyCheckAloneAsksForTheCheck) {
  struct Row {
    std::vector<std::string_view> arguments;
    bool check;
  };
  // clang-format off
  const Row kRows[] = {
      // arguments                  the check instead of the report
      {{"--check"},                 true},
      {{},                          false},
      {{"--check", "x"},            false},
      {{"--check", "--check"},      false},
      {{"--CHECK"},                 false},
      {{"--check="},                false},
      {{"-c"},                      false},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.arguments.empty() ? "(none)" : std::string(row.arguments[0]));
    EXPECT_EQ(asksForCheck(row.arguments), row.check);
    EXPECT_FALSE(commandLineAnswer(row.arguments).has_value());
  }
}

TEST(CommandLineTest, TheCheckExitsWithOneForAFindingOrALostLine) {
  platform::MemoryFileSystem files;
  platform::MemoryStandardOutput clean;
  files.addFile("/VOLTALLY.CFG", "DIRLIST\r\n");
  files.addFile("/DIRLIST", "");
  EXPECT_EQ(runCheck(clean, files), 1);  // the list file is empty
  EXPECT_EQ(clean.diagnostics(), "");
  EXPECT_TRUE(clean.bytes().ends_with("0 directories, 1 finding\n"));

  std::string record = "DIR1";
  record.resize(95, ' ');
  files.bytes("/DIRLIST") = record + "\x01";
  files.addFile("/DIR1", "A.ZIP          100\r\n");
  platform::MemoryStandardOutput none;
  EXPECT_EQ(runCheck(none, files), 0);
  EXPECT_TRUE(none.bytes().ends_with("1 directory, 0 findings\n"));

  platform::MemoryStandardOutput full;
  full.failFrom(0, {platform::WriteOutcome::Kind::kLost, ErrorCode::kDeviceIoError,
                    "No space left on device"});
  EXPECT_EQ(runCheck(full, files), 1);
  EXPECT_EQ(full.diagnostics(),
            "voltally: standard output could not be written: No space left on device\n");
}

TEST(CommandLineTest, TheAnswers) {
  EXPECT_EQ(answered({"--version"}), "voltally 1.5 (02/15/92)\n");
  const std::string help = answered({"--help"});
  EXPECT_EQ(help.substr(0, help.find('\n')), "Usage: voltally [--check | --help | --version]");
  EXPECT_NE(help.find("voltally --check"), std::string::npos);
  EXPECT_NE(help.find("VOLTALLY.CFG"), std::string::npos);
  EXPECT_NE(help.find("voltally > STATS.TXT"), std::string::npos);
  EXPECT_EQ(help.back(), '\n');
  for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 72u) << help.substr(start, end - start);
  }
}

TEST(CommandLineTest, ALostByteEndsTheAnswerWithOneLineAndStatusOne) {
  platform::MemoryStandardOutput output;
  EXPECT_EQ(writeAnswer(output, "voltally 1.5\n"), 0);
  EXPECT_EQ(output.bytes(), "voltally 1.5\n");
  EXPECT_EQ(output.diagnostics(), "");

  platform::MemoryStandardOutput full;
  full.failFrom(3, {platform::WriteOutcome::Kind::kLost, ErrorCode::kDeviceIoError,
                    "No space left on device"});
  EXPECT_EQ(writeAnswer(full, "voltally 1.5\n"), 1);
  EXPECT_EQ(full.bytes(), "vol");
  EXPECT_EQ(full.diagnostics(),
            "voltally: standard output could not be written: No space left on device\n");
}

}  // namespace
}  // namespace voltally
