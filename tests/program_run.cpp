#include "program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace voltally::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "voltally-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

namespace {

[[noreturn]] void runChild(const fs::path& folder, const RunOptions& options,
                           const fs::path& out_file, const fs::path& err_file) {
  const OutputTo to = options.to;
  setsid();
  int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(err, 2);
  switch (to) {
    case OutputTo::kFile:
      dup2(open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      break;
    case OutputTo::kFullDevice:
      dup2(open("/dev/full", O_WRONLY), 1);
      break;
    case OutputTo::kPipeClosedEarly:
      break;
    case OutputTo::kClosed:
      close(1);
      break;
  }
  // The output files are opened first: they lie in a folder of root's.
  if (options.user) {
    if (setgroups(0, nullptr) != 0 || setgid(options.user->gid) != 0 ||
        setuid(options.user->uid) != 0) {
      _exit(kCannotBecomeUser);
    }
  }
  if (chdir(folder.c_str()) != 0) _exit(kCannotEnterFolder);
  // A test runner may ignore SIGPIPE; the program must cope on its own.
  signal(SIGPIPE, SIG_DFL);
  execl(VOLTALLY_BINARY, "voltally", static_cast<char*>(nullptr));
  _exit(kCannotExecute);
}

}  // namespace

ProgramRun runProgram(const fs::path& folder, OutputTo to) {
  RunOptions options;
  options.to = to;
  return runProgram(folder, options);
}

ProgramRun runProgram(const fs::path& folder, const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  const OutputTo to = options.to;
  ScratchFolder scratch;
  const fs::path out_file = scratch.path() / "stdout";
  const fs::path err_file = scratch.path() / "stderr";
  // The reader end is closed before the program starts, so no byte can get
  // into the pipe's buffer.
  int pipe_ends[2] = {-1, -1};
  if (to == OutputTo::kPipeClosedEarly) {
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
    close(pipe_ends[0]);
  }
  const Clock::time_point started = Clock::now();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (to == OutputTo::kPipeClosedEarly) dup2(pipe_ends[1], 1);
    runChild(folder, options, out_file, err_file);
  }
  if (to == OutputTo::kPipeClosedEarly) close(pipe_ends[1]);
  ProgramRun run;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (Clock::now() - started > options.time_limit) {
      run.timed_out = true;
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  run.output = readFile(out_file);
  run.errors = readFile(err_file);
  run.exited = WIFEXITED(status);
  run.exit_status = run.exited ? WEXITSTATUS(status) : -1;
  run.signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

namespace {

std::string capture(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

}  // namespace

TerminalScreen runInTmux(const fs::path& folder, int rows, int columns) {
  ScratchFolder scratch;
  const std::string socket = (scratch.path() / "tmux.sock").string();
  const std::string tmux = "tmux -u -S '" + socket + "' -f /dev/null ";
  const std::string program = "cd '" + folder.string() + "' && " + VOLTALLY_BINARY + "; tmux -S '" +
                              socket + "' wait-for -S voltally-done; sleep 60";
  TerminalScreen shown;
  if (std::system((tmux + "new-session -d -x " + std::to_string(columns) + " -y " +
                   std::to_string(rows) + " \"" + program + "\"")
                      .c_str()) != 0) {
    return shown;
  }
  // The program takes well under a second; the timeout only stops a hang.
  shown.ended = std::system(("timeout 20 " + tmux + "wait-for voltally-done").c_str()) == 0;
  shown.screen = capture(tmux + "capture-pane -p -t 0");
  shown.cursor = capture(tmux + "display-message -p '#{cursor_y},#{cursor_x}'");
  const std::string modes =
      capture(tmux + "display-message -p '#{alternate_on}#{cursor_flag}#{pane_title}'");
  shown.alternate_screen = modes.substr(0, 1) == "1";
  shown.cursor_visible = modes.substr(1, 1) == "1";
  shown.title = modes.size() > 2 ? modes.substr(2, modes.size() - 3) : "";
  std::system((tmux + "kill-server 2>/dev/null").c_str());
  return shown;
}

}  // namespace voltally::testing
