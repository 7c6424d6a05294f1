// Runs the built voltally binary the way an operator would, in a folder of
// its own, with standard output sent where a test says, and collects what it
// wrote and how it ended. The run has no controlling terminal, so its
// clearScreen never blanks the terminal of whoever runs the tests.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temporary_folder.h"

namespace voltally::testing {

enum class OutputTo {
  kFile,             // an ordinary file: the usual redirect
  kFullDevice,       // /dev/full: every write fails
  kPipeClosedEarly,  // a pipe whose reader has gone before the first byte
  kClosed,           // no standard output at all
};

// An unprivileged user for the run (the tests run as root, who may read
// anything).
struct RunAs {
  uid_t uid = 0;
  gid_t gid = 0;
};

struct RunOptions {
  OutputTo to = OutputTo::kFile;
  // After the program's own name.
  std::vector<std::string> arguments;
  std::optional<RunAs> user;
  // The largest file the program may write, in bytes (ulimit -f).
  std::optional<long> file_size_limit;
  // Set in the program's environment, as "NAME=value".
  std::vector<std::string> environment;
  // A run still going then is killed: a hang must fail the test, not stall it.
  std::chrono::milliseconds time_limit{60'000};
};

// Exit statuses of the child when it could not start the program; the
// program itself only ever exits with 0 or 1.
constexpr int kCannotBecomeUser = 125;
constexpr int kCannotEnterFolder = 126;
constexpr int kCannotExecute = 127;

struct ProgramRun {
  std::string output;
  std::string errors;
  bool exited = false;  // ended by exit, not by a signal
  int exit_status = -1;
  int signal_number = 0;
  bool timed_out = false;  // killed at the time limit
  std::chrono::milliseconds took{0};
};

ProgramRun runProgram(const std::filesystem::path& folder, OutputTo to = OutputTo::kFile);
ProgramRun runProgram(const std::filesystem::path& folder, const RunOptions& options);

// What a tmux pane of the given size shows after the program, started in
// `folder` with the pane as its terminal, has ended.
struct TerminalScreen {
  bool ended = false;   // within the time limit
  std::string screen;   // capture-pane: one line per row, the glyphs as UTF-8
  std::string history;  // the lines that scrolled off the screen, oldest first
  std::string cursor;   // "row,column", counted from 0
  std::string title;    // the pane's title, which escape sequences could set
  bool alternate_screen = false;
  bool cursor_visible = false;
  bool autowrap = false;
  std::string errors;  // what the program wrote on standard error, kept off the pane
};

bool haveTmux();
// What a shell command wrote to its standard output.
std::string capture(const std::string& command);
// `while_running`, when given, is called once the program has started, with
// the tmux command line that reaches its pane (up to the command itself).
// `first`, a shell command, runs in the pane before the program.
TerminalScreen runInTmux(const std::filesystem::path& folder, int rows, int columns,
                         const std::function<void(const std::string& tmux)>& while_running = {},
                         const std::string& first = "");

// A fresh folder for one test, removed with all it holds.
class ScratchFolder : public platform::TemporaryFolder {
 public:
  std::filesystem::path path() const { return TemporaryFolder::path(); }
};

struct TerminalRunOptions {
  // After the program's own name.
  std::vector<std::string> arguments;
  enum class Output {
    kTerminal,          // standard output is the terminal: the display
    kTerminalReadOnly,  // the terminal, opened for reading only
    kClosed,            // no standard output at all
    kFile,              // a file: the report, read with TerminalRun::report()
    kOtherTerminal,     // another terminal than the controlling one: other_terminal
  };
  Output output = Output::kTerminal;
  std::string other_terminal;
  // Started as a background job (`voltally &`): the session's leader keeps
  // the terminal's foreground.
  bool background = false;
  // The terminal stops a background job that writes to it (stty tostop).
  bool stop_background_output = false;
  // Set in the program's environment, as "NAME=value".
  std::vector<std::string> environment;
  // The terminal's description made non-blocking, as another program
  // sharing it may leave it.
  bool non_blocking = false;
  // Typed before the program starts: XOFF (Ctrl-S) pauses its output.
  std::string typed_first;
  // Signals the program starts with ignored (SIGHUP under nohup).
  std::vector<int> ignored;
  int rows = 25;
  int columns = 80;
};

// The program started in `folder` with a fresh pseudo-terminal (80 x 25 unless
// the options say otherwise) as its controlling terminal, standard input and
// (unless the options say otherwise) standard output, so that it draws the
// display there and its keyboard is that terminal. It runs as the foreground
// job of the terminal's session (or its background job), in a process group
// of its own whose leader waits for it as a shell does, so that it can be
// stopped and continued. The test reads what it drew, watches the terminal's
// mode, types, resizes, hangs up and signals it, and takes the terminal from
// it as a shell does.
class TerminalRun {
 public:
  explicit TerminalRun(const std::filesystem::path& folder,
                       const std::vector<std::string>& arguments = {});
  TerminalRun(const std::filesystem::path& folder, const TerminalRunOptions& options);
  // Kills the program if it still runs.
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // The terminal's mode before the program started, and now.
  const struct termios& modeAtStart() const { return mode_at_start_; }
  struct termios mode() const;
  // Waits, up to `limit`, for the program to take the terminal out of its
  // line-editing mode; false if it did not.
  bool waitForRawMode(std::chrono::milliseconds limit);
  void sendSignal(int signal_number);
  // Waits, up to `limit`, until what the program drew holds `text`.
  bool waitForDrawn(std::string_view text, std::chrono::milliseconds limit);
  // What the program drew so far.
  const std::string& drawn();
  // Waits, up to `limit`, until the program is stopped; false if it is not.
  bool waitUntilStopped(std::chrono::milliseconds limit);
  // Bytes typed on the terminal's keyboard.
  void type(std::string_view bytes);
  // The terminal's new size, which sends the program SIGWINCH.
  void resize(int rows, int columns);
  // As a shell does once its job stops or is put in the background: the
  // session's leader makes its own process group the terminal's foreground.
  // Returns once the terminal says so.
  void shellTakesTheTerminal();
  // As fg does before it continues the job: the program's process group is
  // made the terminal's foreground. Returns once the terminal says so.
  void shellGivesTheTerminalToTheProgram();
  // Modes set on the terminal by whichever program has it now.
  void setMode(const struct termios& mode);
  // The redirected report, for Output::kFile.
  std::string report() const;
  // The terminal's other side goes away, as when a remote session drops.
  void hangUp();
  // Waits for the end, up to `limit` (then kills the program), and collects
  // everything it drew.
  ProgramRun wait(std::chrono::milliseconds limit);

 private:
  void collectOutput(int wait_ms);

  int master_ = -1;
  int watcher_ = -1;    // the terminal's side, held to read its mode
  pid_t child_ = -1;    // the session's leader, standing in for a shell
  pid_t program_ = -1;  // the program, its job
  std::string output_;
  struct termios mode_at_start_ {};
  ScratchFolder scratch_;  // holds the program's standard error
};

// `text` as if `folder` were the host's root: its path taken out wherever it
// stands, in the host's spelling and in the MS-DOS one ("\\" for "/").
std::string withoutFolder(std::string text, const std::filesystem::path& folder);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace voltally::testing
