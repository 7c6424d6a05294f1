/*
 * Checks parseCommandLine, runCheck, the two fixed texts and writeAnswer by what a caller sees of
 * them: parsed fields, exit status, bytes written and lines on standard error. Parsing is a table
 * of argument lists walked by one loop, so a new case is a new row. The tests that write use a
 * file system and a standard output in memory, where a failure can be set at a chosen byte.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/memory_file_system.h"
#include "testing/memory_standard_output.h"

namespace voltally {
namespace {

using Mode = CommandLine::Mode;

// The rows also fix which rule wins where two meet. -o takes the next argument as its file name
// even when that looks like an option, so "-o --check" is a report into a file named --check; and
// an unknown option is an error even after --help. Control bytes in an argument come back as
// glyphs in the error line: 0x1b as U+2190 and 0x07 as U+2022.
TEST(CommandLineTest, WhatEachCommandLineAsksFor) {
  struct Row {
    std::vector<std::string_view> arguments;
    bool slash_help;
    Mode mode;
    std::string output_file;  // for the report, or the error line
  };
  const std::string kSee = "; see voltally --help";
  // clang-format off
  const Row kRows[] = {
      // arguments                           /?     asks for          file, or the error line
      {{},                                   false, Mode::kReport,    ""},
      {{"--output", "STATS.TXT"},            false, Mode::kReport,    "STATS.TXT"},
      {{"-o", "STATS.TXT"},                  false, Mode::kReport,    "STATS.TXT"},
      {{"--output=STATS.TXT"},               false, Mode::kReport,    "STATS.TXT"},
      {{"-oSTATS.TXT"},                      false, Mode::kReport,    "STATS.TXT"},
      {{"-o", "--check"},                    false, Mode::kReport,    "--check"},
      {{"--check"},                          false, Mode::kCheck,     ""},
      {{"--check", "--check"},               false, Mode::kCheck,     ""},
      {{"--help"},                           false, Mode::kHelp,      ""},
      {{"--version"},                        false, Mode::kVersion,   ""},
      {{"--version", "--help"},              false, Mode::kHelp,      ""},
      {{"--check", "--version"},             false, Mode::kVersion,   ""},
      {{"/?"},                               true,  Mode::kHelp,      ""},
      // usage errors: a slip never runs the report
      {{"/?"},                               false, Mode::kUsageError,
       "voltally: unexpected argument \"/?\" (the report goes to standard output, or with "
       "--output to a file)" + kSee},
      {{"STATS.TXT"},                        false, Mode::kUsageError,
       "voltally: unexpected argument \"STATS.TXT\" (the report goes to standard output, or "
       "with --output to a file)" + kSee},
      {{""},                                 false, Mode::kUsageError,
       "voltally: unexpected argument \"\" (the report goes to standard output, or with "
       "--output to a file)" + kSee},
      {{"--chekc"},                          false, Mode::kUsageError,
       "voltally: unknown option \"--chekc\"" + kSee},
      {{"-c"},                               false, Mode::kUsageError,
       "voltally: unknown option \"-c\"" + kSee},
      {{"--CHECK"},                          false, Mode::kUsageError,
       "voltally: unknown option \"--CHECK\"" + kSee},
      {{"--help", "-h"},                     false, Mode::kUsageError,
       "voltally: unknown option \"-h\"" + kSee},
      {{"--\x1b]0;x\x07"},                   false, Mode::kUsageError,
       "voltally: unknown option \"--\u2190]0;x\u2022\"" + kSee},
      {{"--output"},                         false, Mode::kUsageError,
       "voltally: --output needs the name of a file" + kSee},
      {{"-o"},                               false, Mode::kUsageError,
       "voltally: -o needs the name of a file" + kSee},
      {{"--output="},                        false, Mode::kUsageError,
       "voltally: --output needs the name of a file" + kSee},
      {{"-o", "A", "-o", "B"},               false, Mode::kUsageError,
       "voltally: --output is given twice" + kSee},
      {{"--check", "-o", "A"},               false, Mode::kUsageError,
       "voltally: --check writes no report, so it takes no --output" + kSee},
  };
  // clang-format on
  for (const Row& row : kRows) {
    std::string trace;
    for (std::string_view argument : row.arguments) trace += std::string(argument) + " ";
    SCOPED_TRACE(trace);
    const CommandLine line = parseCommandLine(row.arguments, row.slash_help);
    EXPECT_EQ(line.mode, row.mode);
    // The mode decides what the row's string is compared with. A line without an output file reads
    // as "" here, hence the empty column in those rows.
    if (row.mode == Mode::kUsageError) {
      EXPECT_EQ(line.error, row.output_file);
    } else {
      EXPECT_EQ(line.output_file.value_or(""), row.output_file);
    }
  }
}

TEST(CommandLineTest, TheCheckExitsWithOneForAProblemOrALostLine) {
  platform::MemoryFileSystem files;
  platform::MemoryStandardOutput clean;
  files.addFile("/VOLTALLY.CFG", "DIRLIST\r\n");
  files.addFile("/DIRLIST", "");
  EXPECT_EQ(runCheck(clean, files), 1);  // the list file is empty
  // A problem of the board is an answer, not a lost line: it goes to standard output and leaves
  // standard error empty.
  EXPECT_EQ(clean.diagnostics(), "");
  EXPECT_TRUE(clean.bytes().ends_with("0 directories, 1 problem, 0 notes\n"));

  // Four characters padded with spaces to 95 and one byte more give the list a single record of 96
  // bytes; with a listing for DIR1 added, the same board has no problem left.
  std::string record = "DIR1";
  record.resize(95, ' ');
  files.bytes("/DIRLIST") = record + "\x01";
  files.addFile("/DIR1", "A.ZIP          100\r\n");
  platform::MemoryStandardOutput none;
  EXPECT_EQ(runCheck(none, files), 0);
  EXPECT_TRUE(none.bytes().ends_with("1 directory, 0 problems, 0 notes\n"));

  platform::MemoryStandardOutput full;
  full.failFrom(0, {platform::WriteOutcome::Kind::kLost, platform::HostError::kFailure,
                    "No space left on device"});
  // This board has just returned 0, so the 1 here comes from the lost output alone.
  EXPECT_EQ(runCheck(full, files), 1);
  EXPECT_EQ(full.diagnostics(),
            "voltally: standard output could not be written: No space left on device\n");
}

TEST(CommandLineTest, TheAnswers) {
  EXPECT_EQ(versionText(), "voltally 1.5 (02/15/92)\n");
  const std::string help = helpText();
  EXPECT_EQ(help.substr(0, help.find('\n')),
            "Usage: voltally [--output FILE | --check | --help | --version]");
  for (const char* part : {"--check", "VOLTALLY.CFG", "voltally --output STATS.TXT",
                           "-o, --output FILE", "Exit status"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(help.back(), '\n');
  // Each turn measures one line from start up to its line feed, which is not counted, so 72
  // characters pass and 73 fail. The text has to end in a line feed, as checked above, or its last
  // line would go unmeasured.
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
  // Offsets 0 to 2 get out before the failure at 3, which leaves "vol" of the 13 bytes: what was
  // written stays written.
  full.failFrom(3, {platform::WriteOutcome::Kind::kLost, platform::HostError::kFailure,
                    "No space left on device"});
  EXPECT_EQ(writeAnswer(full, "voltally 1.5\n"), 1);
  EXPECT_EQ(full.bytes(), "vol");
  EXPECT_EQ(full.diagnostics(),
            "voltally: standard output could not be written: No space left on device\n");
}

}  // namespace
}  // namespace voltally
