// The program at a real terminal on a bad day: signals while it waits, a
// stop and a continue, a resize, output paused with Ctrl-S, a description
// another program made non-blocking, a terminal that cannot be written or
// hangs up, and no standard output at all. However the run ends, the
// terminal must be given back as it was found, and nothing a listing holds
// may reach the terminal but as a glyph.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "program_run.h"
#include "testing/list_record.h"
#include "testing/pseudo_terminal.h"

namespace voltally::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kLimit{10'000};
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kRepaint = "\x1b[H\x1b[2J";

// A board whose only directory number is no number: the run ends with the
// error line and, at a terminal, waits for a key.
fs::path errorBoard(const ScratchFolder& scratch) {
  writeFile(scratch.path() / "VOLTALLY.CFG", "DIRLIST\r\n");
  writeFile(scratch.path() / "DIRLIST", listRecord("DIR%1", "Bad number"));
  return scratch.path();
}

// A board whose list file is the keyboard: the run reads keys in raw mode.
fs::path keyboardBoard(const ScratchFolder& scratch) {
  writeFile(scratch.path() / "VOLTALLY.CFG", "KYBD:\r\n");
  return scratch.path();
}

fs::path sampleBoard(const ScratchFolder& scratch) {
  fs::copy(fs::path(VOLTALLY_SOURCE_DIR) / "examples" / "board", scratch.path() / "board",
           fs::copy_options::recursive);
  return scratch.path() / "board";
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Autowrap, switched off when the display was taken over, is on again after
// the last time it was switched off, and the attributes are reset after the
// last time they were set.
void expectDisplayGivenBack(const std::string& drawn) {
  const std::size_t off = drawn.rfind(kAutowrapOff);
  ASSERT_NE(off, std::string::npos) << "the display was never taken over";
  EXPECT_NE(drawn.find(kAutowrapOn, off), std::string::npos) << drawn.substr(off);
  const std::size_t set = drawn.rfind("\x1b[0;37;40m");
  EXPECT_NE(drawn.find("\x1b[0m", set), std::string::npos) << drawn.substr(set);
}

// Waits until what was drawn after `from` holds a repaint followed by `text`.
bool waitForRepaint(TerminalRun& run, std::size_t from, std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    run.waitForDrawn("", milliseconds(5));
    const std::string after = run.drawn().substr(from);
    const std::size_t repainted = after.find(kRepaint);
    if (repainted != std::string::npos && after.find(text, repainted) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool waitForTheKeyWait(TerminalRun& run) {
  return run.waitForDrawn("Hit any key to return to system", kLimit) && run.waitForRawMode(kLimit);
}

TEST(TerminalFaultTest, SignalsGiveTheTerminalBackWhereverTheyFindTheRun) {
  struct Moment {
    const char* name;
    fs::path (*board)(const ScratchFolder&);
    bool (*reached)(TerminalRun&);
  };
  const Moment kMoments[] = {
      {"the wait for a key", errorBoard, waitForTheKeyWait},
      {"the read of KYBD:", keyboardBoard,
       [](TerminalRun& run) { return run.waitForRawMode(kLimit); }},
  };
  struct Cause {
    const char* name;
    int signal_number;
    const char* typed;  // typed at the keyboard instead of sent
  };
  const Cause kCauses[] = {
      {"SIGINT", SIGINT, nullptr},   {"SIGTERM", SIGTERM, nullptr}, {"SIGHUP", SIGHUP, nullptr},
      {"SIGQUIT", SIGQUIT, nullptr}, {"SIGABRT", SIGABRT, nullptr}, {"Ctrl-C", SIGINT, "\x03"},
      {"Ctrl-\\", SIGQUIT, "\x1c"},
  };
  for (const Moment& moment : kMoments) {
    for (const Cause& cause : kCauses) {
      SCOPED_TRACE(std::string(cause.name) + " during " + moment.name);
      ScratchFolder scratch;
      TerminalRun run(moment.board(scratch));
      ASSERT_TRUE(moment.reached(run)) << run.drawn();
      if (cause.typed != nullptr) {
        run.type(cause.typed);
      } else {
        run.sendSignal(cause.signal_number);
      }
      const ProgramRun ended = run.wait(kLimit);
      ASSERT_FALSE(ended.timed_out);
      EXPECT_EQ(ended.signal_number, cause.signal_number);
      EXPECT_EQ(ended.errors, "");
      EXPECT_TRUE(sameModes(run.mode(), run.modeAtStart()));
      expectDisplayGivenBack(ended.output);
    }
  }
}

// Ctrl-Z and fg: while the program is stopped the shell has its terminal as
// it was; once continued, the program takes it again, draws the display
// whole, and its wait for a key still takes one key.
TEST(TerminalFaultTest, AStopGivesTheTerminalBackAndTheContinueTakesItAgain) {
  ScratchFolder scratch;
  TerminalRun run(errorBoard(scratch));
  ASSERT_TRUE(waitForTheKeyWait(run)) << run.drawn();
  run.sendSignal(SIGTSTP);
  ASSERT_TRUE(run.waitUntilStopped(kLimit));
  EXPECT_TRUE(sameModes(run.mode(), run.modeAtStart()));
  const std::size_t stopped_at = run.drawn().size();
  expectDisplayGivenBack(run.drawn());

  run.sendSignal(SIGCONT);
  ASSERT_TRUE(run.waitForRawMode(kLimit));
  EXPECT_TRUE(waitForRepaint(run, stopped_at, "Hit any key")) << run.drawn().substr(stopped_at);
  const std::string after = run.drawn().substr(stopped_at);
  EXPECT_NE(after.find(kAutowrapOff), std::string::npos) << after;
  EXPECT_NE(after.find("PCBoard"), std::string::npos) << after;

  run.type("x");
  const ProgramRun ended = run.wait(kLimit);
  ASSERT_FALSE(ended.timed_out) << "the wait took no single key";
  EXPECT_EQ(ended.exit_status, 3);  // the report ends at the error line
  EXPECT_TRUE(sameModes(run.mode(), run.modeAtStart()));
  expectDisplayGivenBack(ended.output);
}

TEST(TerminalFaultTest, AResizeDrawsTheDisplayAgain) {
  ScratchFolder scratch;
  TerminalRun run(errorBoard(scratch));
  ASSERT_TRUE(waitForTheKeyWait(run)) << run.drawn();
  const std::size_t before = run.drawn().size();
  run.resize(30, 100);
  EXPECT_TRUE(waitForRepaint(run, before, "Type mismatch in module VOLTALLY at step 7"))
      << run.drawn().substr(before);
  run.type("x");
  const ProgramRun ended = run.wait(kLimit);
  ASSERT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_status, 3);  // the report ends at the error line
}

// Ctrl-Z, then bg: the run reads the keyboard in the background and stops
// again, while the shell has the terminal in a mode of its own; then another
// program has it, and kill %1 (SIGTERM, then SIGCONT) ends the run. Neither
// the second stop nor the end changes the modes of whoever has the
// terminal, nor sends it a byte.
TEST(TerminalFaultTest, ARunInTheBackgroundLeavesTheTerminalToItsForeground) {
  ScratchFolder scratch;
  TerminalRun run(keyboardBoard(scratch));
  ASSERT_TRUE(run.waitForRawMode(kLimit)) << run.drawn();
  run.sendSignal(SIGTSTP);
  ASSERT_TRUE(run.waitUntilStopped(kLimit));
  run.shellTakesTheTerminal();
  termios shell = run.modeAtStart();
  shell.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  run.setMode(shell);
  const std::size_t in_background = run.drawn().size();

  run.sendSignal(SIGCONT);
  ASSERT_TRUE(run.waitUntilStopped(kLimit)) << "the read in the background did not stop the run";
  EXPECT_TRUE(sameModes(run.mode(), shell));

  termios other = shell;
  other.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
  other.c_cc[VMIN] = 1;
  other.c_cc[VTIME] = 0;
  run.setMode(other);
  run.sendSignal(SIGTERM);
  run.sendSignal(SIGCONT);
  const ProgramRun ended = run.wait(kLimit);
  ASSERT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.signal_number, SIGTERM);
  EXPECT_TRUE(sameModes(run.mode(), other));
  EXPECT_EQ(ended.output.substr(in_background), "");
}

// voltally > STATS.TXT & on a terminal that stops background output: the
// run writes its report whole and ends, and draws nothing, as the display is
// not drawn while the run is not in the foreground.
TEST(TerminalFaultTest, ARedirectedRunInTheBackgroundWritesOnlyItsReport) {
  ScratchFolder scratch;
  const fs::path board = sampleBoard(scratch);
  const std::string report = runProgram(board).output;
  ASSERT_NE(report.find("@XFF"), std::string::npos) << report;
  TerminalRunOptions options;
  options.output = TerminalRunOptions::Output::kFile;
  options.background = true;
  options.stop_background_output = true;
  TerminalRun run(board, options);
  const ProgramRun ended = run.wait(kLimit);
  ASSERT_FALSE(ended.timed_out) << "stopped for output to the terminal";
  EXPECT_EQ(ended.exit_status, 0);
  EXPECT_EQ(ended.errors, "");
  EXPECT_EQ(run.report(), report);
  EXPECT_EQ(ended.output, "");
  EXPECT_TRUE(sameModes(run.mode(), run.modeAtStart()));
}

// voltally & with the report shown on the terminal: the run stops before
// its first byte to the terminal, as a job that needs its terminal does,
// and fg has it draw the report and end.
TEST(TerminalFaultTest, AReportShownFromTheBackgroundWaitsForTheForeground) {
  ScratchFolder scratch;
  TerminalRunOptions options;
  options.background = true;
  TerminalRun run(sampleBoard(scratch), options);
  ASSERT_TRUE(run.waitUntilStopped(kLimit)) << run.drawn();
  EXPECT_EQ(run.drawn(), "");
  run.shellGivesTheTerminalToTheProgram();
  run.sendSignal(SIGCONT);
  const ProgramRun ended = run.wait(kLimit);
  ASSERT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_status, 0);
  EXPECT_EQ(ended.errors, "");
  EXPECT_NE(ended.output.find("@XFF"), std::string::npos) << ended.output;
  EXPECT_TRUE(sameModes(run.mode(), run.modeAtStart()));
  expectDisplayGivenBack(ended.output);
}

// voltally > /dev/pts/N, another terminal than the controlling one: the key
// wait, stopped and continued, has its keyboard in raw mode again. Whether
// the run has a terminal's foreground is asked of that terminal.
TEST(TerminalFaultTest, AKeyWaitShownOnAnotherTerminalIsTakenAgainAfterAStop) {
  const platform::PseudoTerminal display;
  ScratchFolder scratch;
  TerminalRunOptions options;
  options.output = TerminalRunOptions::Output::kOtherTerminal;
  options.other_terminal = display.slavePath();
  TerminalRun run(errorBoard(scratch), options);
  ASSERT_TRUE(run.waitForRawMode(kLimit));
  run.sendSignal(SIGTSTP);
  ASSERT_TRUE(run.waitUntilStopped(kLimit));
  EXPECT_TRUE(sameModes(run.mode(), run.modeAtStart()));

  run.sendSignal(SIGCONT);
  EXPECT_TRUE(run.waitForRawMode(kLimit)) << "the key wait went on in line mode";
  run.type("x");
  const ProgramRun ended = run.wait(kLimit);
  ASSERT_FALSE(ended.timed_out) << "the wait took no single key";
  EXPECT_EQ(ended.exit_status, 3);  // the report ends at the error line
  EXPECT_TRUE(sameModes(run.mode(), run.modeAtStart()));
}

// With the terminal's output paused (Ctrl-S), an ending signal still ends
// the program, its modes given back: the restore must not wait for a Ctrl-Q.
// A SIGCONT that follows, as a service manager sends one, takes nothing
// back again.
TEST(TerminalFaultTest, SignalsEndTheRunWhileOutputIsPaused) {
  struct Row {
    int signal_number;
    bool then_continue;
  };
  for (const Row row :
       {Row{SIGTERM, false}, Row{SIGINT, false}, Row{SIGHUP, false}, Row{SIGTERM, true}}) {
    SCOPED_TRACE(std::string(strsignal(row.signal_number)) +
                 (row.then_continue ? ", SIGCONT" : ""));
    ScratchFolder scratch;
    TerminalRun run(errorBoard(scratch));
    ASSERT_TRUE(waitForTheKeyWait(run)) << run.drawn();
    run.type("\x13");  // XOFF
    run.sendSignal(row.signal_number);
    if (row.then_continue) {
      std::this_thread::sleep_for(milliseconds(50));
      run.sendSignal(SIGCONT);
    }
    const ProgramRun ended = run.wait(milliseconds(5'000));
    ASSERT_FALSE(ended.timed_out) << "still waiting for the paused terminal";
    EXPECT_EQ(ended.signal_number, row.signal_number);
    EXPECT_TRUE(sameModes(run.mode(), run.modeAtStart()));
  }
}

// A description that another program made non-blocking, with output paused
// before the run: the display waits for the terminal, as redirected output
// does, and loses nothing.
TEST(TerminalFaultTest, ANonBlockingTerminalIsWaitedFor) {
  ScratchFolder scratch;
  TerminalRunOptions options;
  options.non_blocking = true;
  options.typed_first = "\x13";  // XOFF
  TerminalRun run(sampleBoard(scratch), options);
  EXPECT_FALSE(run.waitForDrawn("@XFF", milliseconds(300)));
  run.type("\x11");  // XON
  const ProgramRun ended = run.wait(kLimit);
  ASSERT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_status, 0);
  EXPECT_EQ(ended.errors, "");
  EXPECT_NE(ended.output.find("Graphics and Pictur"), std::string::npos) << ended.output;
  EXPECT_NE(ended.output.find("@XFF"), std::string::npos) << ended.output;
  expectDisplayGivenBack(ended.output);
}

// The wait for a key on such a description waits for the key.
TEST(TerminalFaultTest, TheWaitForAKeyOnANonBlockingTerminalWaitsForTheKey) {
  ScratchFolder scratch;
  TerminalRunOptions options;
  options.non_blocking = true;
  TerminalRun run(errorBoard(scratch), options);
  ASSERT_TRUE(run.waitForDrawn("Hit any key to return to system", kLimit)) << run.drawn();
  const ProgramRun waited = run.wait(milliseconds(300));
  // Still waiting: the run is killed at the limit.
  EXPECT_TRUE(waited.timed_out) << "the wait ended with no key typed";
}

// A display that cannot be written is a report not shown.
TEST(TerminalFaultTest, ADisplayThatCannotBeWrittenIsAReportLost) {
  {
    SCOPED_TRACE("standard output the terminal, open for reading only");
    ScratchFolder scratch;
    TerminalRunOptions options;
    options.output = TerminalRunOptions::Output::kTerminalReadOnly;
    TerminalRun run(sampleBoard(scratch), options);
    const ProgramRun ended = run.wait(kLimit);
    ASSERT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.exit_status, 1);
    EXPECT_EQ(ended.errors,
              "voltally: the report could not be written whole: Bad file descriptor\n");
  }
  {
    SCOPED_TRACE("the terminal hangs up while the run reads the keyboard");
    ScratchFolder scratch;
    TerminalRunOptions options;
    options.ignored = {SIGHUP};
    TerminalRun run(keyboardBoard(scratch), options);
    ASSERT_TRUE(run.waitForRawMode(kLimit));
    run.hangUp();
    const ProgramRun ended = run.wait(kLimit);
    ASSERT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.exit_status, 1);
    EXPECT_EQ(ended.errors,
              "voltally: the report could not be written whole: Input/output error\n");
  }
}

// With standard output closed the terminal opened for the display must not
// take its place, or the raw report would reach the terminal.
TEST(TerminalFaultTest, NoStandardOutputAtATerminalLetsNoListingByteReachIt) {
  ScratchFolder scratch;
  writeFile(scratch.path() / "VOLTALLY.CFG", "DIRLIST\r\n");
  writeFile(scratch.path() / "DIRLIST", listRecord("DIR1", "\x1b]2;owned\x07\x1b[?1049h\x1b[5m"));
  writeFile(scratch.path() / "DIR1", "A.ZIP            1000\r\n");
  TerminalRunOptions options;
  options.output = TerminalRunOptions::Output::kClosed;
  TerminalRun run(scratch.path(), options);
  const ProgramRun ended = run.wait(kLimit);
  ASSERT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_status, 1);
  EXPECT_EQ(ended.errors, "voltally: the report could not be written whole: Bad file descriptor\n");
  EXPECT_EQ(ended.output.find("owned"), std::string::npos) << ended.output;
  EXPECT_EQ(ended.output.find("\x1b[?1049h"), std::string::npos) << ended.output;
  EXPECT_EQ(ended.output.find("@X00@X1F"), std::string::npos) << ended.output;
}

}  // namespace
}  // namespace voltally::testing
