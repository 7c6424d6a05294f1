#include "program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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

std::string withoutFolder(std::string text, const fs::path& folder) {
  const std::string host = folder.string();
  std::string dos = host;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  for (const std::string& what : {host, dos}) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
      text.erase(at, what.size());
    }
  }
  return text;
}

// Gives an empty string for a file that cannot be opened; `runProgram` leans on this when standard
// output did not go to a file. Binary mode keeps the CR LF line ends as they are.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces a file that is already there. The stream closes on return, so a program started next
// finds the bytes.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

namespace {

// In a cross build, the emulator and its arguments that run the target's
// programs here; natively none.
constexpr const char* kEmulator[] = {VOLTALLY_EMULATOR nullptr};

// What execv starts: the program itself, or the emulator running it.
const char* startedFile() { return kEmulator[0] != nullptr ? kEmulator[0] : VOLTALLY_BINARY; }

// The argument vector for startedFile(), made before the fork.
std::vector<char*> argumentVector(const std::vector<std::string>& arguments) {
  // Static arrays, since argv wants writable characters and its pointers must outlive this call.
  // The pointers made from `arguments` are borrowed: those strings must live, unchanged, until
  // execv.
  static char kName[] = "voltally";
  static char kBinary[] = VOLTALLY_BINARY;
  std::vector<char*> argv;
  for (const char* const* part = kEmulator; *part != nullptr; ++part) {
    argv.push_back(const_cast<char*>(*part));
  }
  // Natively argv[0] is just a name. An emulator has to be told which file to load: with the
  // emulator parts E and A and the argument --check, the result is E, A, the binary's path,
  // --check, null.
  argv.push_back(argv.empty() ? kName : kBinary);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// What the program wrote to standard error. An emulator says so when the
// program it runs dies of a signal; that line is the emulator's, not the
// program's.
std::string programErrors(const fs::path& err_file) {
  std::string errors = readFile(err_file);
  if (kEmulator[0] == nullptr) return errors;
  constexpr std::string_view kEmulatorNote = "qemu: uncaught target signal";
  // Each search resumes at `at`, because the erase has moved the following text there. "a\nqemu:
  // uncaught target signal 11\nb\n" is cut from 2 up to and including the line end, leaving
  // "a\nb\n". A note without a line end is cut to the end of the text.
  for (std::size_t at = errors.find(kEmulatorNote); at != std::string::npos;
       at = errors.find(kEmulatorNote, at)) {
    const std::size_t end = errors.find('\n', at);
    errors.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  return errors;
}

// The command that starts the program from a shell.
std::string shellCommand() {
  std::string command;
  for (const char* const* part = kEmulator; *part != nullptr; ++part) {
    command += "'" + std::string(*part) + "' ";
  }
  return command + "'" + VOLTALLY_BINARY + "'";
}

// The child's side of `runProgram`, which ends in execv or _exit and never returns to the test's
// code. A step that fails before the program starts is told to the parent by an exit status from
// 125 to 127.
[[noreturn]] void runChild(const fs::path& folder, const RunOptions& options,
                           const std::vector<char*>& argv, const fs::path& out_file,
                           const fs::path& err_file) {
  const OutputTo to = options.to;
  // A new session has no controlling terminal, so the program cannot reach the one the tests run
  // in.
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
      // Descriptor 1 is already the pipe: `runProgram` put it there before calling.
      break;
    case OutputTo::kClosed:
      close(1);
      break;
  }
  // The output files are opened first: they lie in a folder of root's.
  if (options.user) {
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    if (setgroups(0, nullptr) != 0 || setgid(options.user->gid) != 0 ||
        setuid(options.user->uid) != 0) {
      _exit(kCannotBecomeUser);
    }
  }
  // Entered as the chosen user, so a folder closed to that user ends in `kCannotEnterFolder`.
  if (chdir(folder.c_str()) != 0) _exit(kCannotEnterFolder);
  // putenv keeps the pointer instead of copying; the strings belong to `options`, which stays
  // alive up to execv.
  for (const std::string& variable : options.environment)
    putenv(const_cast<char*>(variable.c_str()));
  if (options.file_size_limit) {
    // The limit survives execv and covers the files behind standard output and standard error too.
    const rlimit limit{static_cast<rlim_t>(*options.file_size_limit),
                       static_cast<rlim_t>(*options.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // A test runner may ignore SIGPIPE; the program must cope on its own.
  signal(SIGPIPE, SIG_DFL);
  execv(startedFile(), argv.data());
  // Reached only when execv fails. _exit, unlike exit, does not flush stdio buffers copied from
  // the test process or run its exit handlers.
  _exit(kCannotExecute);
}

}  // namespace

ProgramRun runProgram(const fs::path& folder, OutputTo to) {
  RunOptions options;
  options.to = to;
  return runProgram(folder, options);
}

// The parent's side: it polls instead of blocking in waitpid, so that it can enforce the time
// limit. `took` therefore includes the start of the program and up to a poll interval or so after
// its end.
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
  const std::vector<char*> argv = argumentVector(options.arguments);
  const Clock::time_point started = Clock::now();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (to == OutputTo::kPipeClosedEarly) dup2(pipe_ends[1], 1);
    runChild(folder, options, argv, out_file, err_file);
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
      // The blocking waitpid reaps the child and fills `status`, normally with SIGKILL. If the
      // program ended just before the kill, `status` tells its own end although `timed_out` is
      // set.
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  run.output = readFile(out_file);
  run.errors = programErrors(err_file);
  run.exited = WIFEXITED(status);
  // The status macros hold only for their own kind of end. An exit with 1 gives exited, 1 and
  // signal 0; a death by SIGKILL gives not exited, -1 and signal 9.
  run.exit_status = run.exited ? WEXITSTATUS(status) : -1;
  run.signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// Empty when the shell cannot be started. The command's exit status is dropped, so a failed
// command yields whatever it printed before failing.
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

TerminalScreen runInTmux(const fs::path& folder, int rows, int columns,
                         const std::function<void(const std::string& tmux)>& while_running,
                         const std::string& first) {
  ScratchFolder scratch;
  const std::string socket = (scratch.path() / "tmux.sock").string();
  const std::string tmux = "tmux -u -S '" + socket + "' -f /dev/null ";
  const std::string errors = (scratch.path() / "errors").string();
  // The shell outlives a Ctrl-C that ends the program: a trap, unlike an
  // ignored signal, is not handed on to the program.
  const std::string program = "trap : INT; " + (first.empty() ? "" : first + "; ") + "cd '" +
                              folder.string() + "' && " + shellCommand() + " 2>'" + errors +
                              "'; tmux -S '" + socket + "' wait-for -S voltally-done; sleep 60";
  TerminalScreen shown;
  if (std::system((tmux + "new-session -d -x " + std::to_string(columns) + " -y " +
                   std::to_string(rows) + " \"" + program + "\"")
                      .c_str()) != 0) {
    return shown;
  }
  if (while_running) while_running(tmux);
  // The program takes well under a second; the timeout only stops a hang.
  shown.ended = std::system(("timeout 20 " + tmux + "wait-for voltally-done").c_str()) == 0;
  shown.screen = capture(tmux + "capture-pane -p -t 0");
  shown.history = capture(tmux + "capture-pane -p -S - -E -1 -t 0");
  shown.cursor = capture(tmux + "display-message -p '#{cursor_y},#{cursor_x}'");
  const std::string modes =
      capture(tmux + "display-message -p '#{alternate_on}#{cursor_flag}#{wrap_flag}#{pane_title}'");
  shown.alternate_screen = modes.substr(0, 1) == "1";
  shown.cursor_visible = modes.substr(1, 1) == "1";
  shown.autowrap = modes.substr(2, 1) == "1";
  shown.title = modes.size() > 3 ? modes.substr(3, modes.size() - 4) : "";
  shown.errors = readFile(errors);
  std::system((tmux + "kill-server 2>/dev/null").c_str());
  return shown;
}

namespace {

// The program, as the job of the session that `leadSession` leads: in a
// process group of its own, which it makes the terminal's foreground one.
[[noreturn]] void runJob(const fs::path& folder, const std::vector<char*>& argv,
                         const std::string& terminal, int slave, const fs::path& err_file,
                         const fs::path& out_file, const TerminalRunOptions& options) {
  setpgid(0, 0);
  signal(SIGTTOU, SIG_IGN);
  if (!options.background) tcsetpgrp(slave, getpid());
  dup2(slave, 0);
  const int errors = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(errors, 2);
  if (errors > 2) close(errors);
  switch (options.output) {
    case TerminalRunOptions::Output::kTerminal:
      dup2(slave, 1);
      break;
    case TerminalRunOptions::Output::kTerminalReadOnly:
      dup2(open(terminal.c_str(), O_RDONLY | O_NOCTTY), 1);
      break;
    case TerminalRunOptions::Output::kClosed:
      close(1);
      break;
    case TerminalRunOptions::Output::kFile:
      dup2(open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      break;
    case TerminalRunOptions::Output::kOtherTerminal:
      dup2(open(options.other_terminal.c_str(), O_RDWR | O_NOCTTY), 1);
      break;
  }
  if (options.non_blocking) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  if (slave > 2) close(slave);
  if (chdir(folder.c_str()) != 0) _exit(kCannotEnterFolder);
  // No core file from the signals that would leave one.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // The program keeps ignored signals ignored; these runs choose their own.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) signal(signal_number, SIG_DFL);
  for (int signal_number : options.ignored) signal(signal_number, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const std::string& variable : options.environment)
    putenv(const_cast<char*>(variable.c_str()));
  execv(startedFile(), argv.data());
  _exit(kCannotExecute);
}

// The session's terminal and its job, for the leader's handlers of SIGUSR1
// and SIGUSR2.
int g_session_terminal = -1;
pid_t g_job = -1;

// The leader takes the terminal's foreground, as a shell does when its job
// stops or goes to the background, or gives it to the job, as fg does.
extern "C" void takeTheForeground(int) { tcsetpgrp(g_session_terminal, getpgrp()); }
extern "C" void giveTheForeground(int) { tcsetpgrp(g_session_terminal, g_job); }

// Leads a session on the terminal as a shell would, with the program as its
// foreground job (or its background one); tells the test the program's
// process number, and ends as the program ended.
[[noreturn]] void leadSession(const fs::path& folder, const std::vector<char*>& argv,
                              const std::string& terminal, const fs::path& err_file,
                              const fs::path& out_file, const TerminalRunOptions& options,
                              int tell_program) {
  setsid();
  // A hang-up is the program's to meet; the terminal it gives away.
  signal(SIGHUP, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  // The first terminal a session leader opens becomes its controlling one.
  const int slave = open(terminal.c_str(), O_RDWR);
  if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(kCannotEnterFolder);
  // The leader holds nothing else of the test's: a terminal the test keeps
  // for the program to read hangs up when the test lets it go.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != slave && fd != tell_program) close(fd);
  }
  const pid_t program = fork();
  if (program < 0) _exit(kCannotExecute);
  if (program == 0) runJob(folder, argv, terminal, slave, err_file, out_file, options);
  g_session_terminal = slave;
  g_job = program;
  setpgid(program, program);
  signal(SIGUSR1, takeTheForeground);
  signal(SIGUSR2, giveTheForeground);
  if (write(tell_program, &program, sizeof program) != sizeof program) _exit(kCannotExecute);
  close(tell_program);
  int status = 0;
  while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : kCannotExecute);
}

}  // namespace

namespace {

TerminalRunOptions withArguments(const std::vector<std::string>& arguments) {
  TerminalRunOptions options;
  options.arguments = arguments;
  return options;
}

}  // namespace

TerminalRun::TerminalRun(const fs::path& folder, const std::vector<std::string>& arguments)
    : TerminalRun(folder, withArguments(arguments)) {}

TerminalRun::TerminalRun(const fs::path& folder, const TerminalRunOptions& options) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const std::string terminal = ptsname(master_);
  watcher_ = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (watcher_ < 0) throw std::runtime_error("cannot open " + terminal);
  resize(options.rows, options.columns);
  if (options.stop_background_output) {
    struct termios stopping = mode();
    stopping.c_lflag |= TOSTOP;
    setMode(stopping);
  }
  mode_at_start_ = mode();
  if (!options.typed_first.empty()) type(options.typed_first);
  const std::vector<char*> argv = argumentVector(options.arguments);
  int tell[2];
  if (pipe(tell) != 0) throw std::runtime_error("pipe");
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    // Only the test holds the terminal's other side, so that it can hang up.
    close(master_);
    close(watcher_);
    close(tell[0]);
    leadSession(folder, argv, terminal, scratch_.path() / "stderr", scratch_.path() / "stdout",
                options, tell[1]);
  }
  close(tell[1]);
  if (read(tell[0], &program_, sizeof program_) != sizeof program_) program_ = -1;
  close(tell[0]);
  if (program_ <= 0) throw std::runtime_error("the program did not start");
}

// `child_` is -1 once `wait` has reaped the leader, and then nothing is killed. The program needs
// its own kill because the leader's does not reach its process group.
TerminalRun::~TerminalRun() {
  if (child_ > 0) {
    kill(program_, SIGKILL);
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (watcher_ >= 0) close(watcher_);
  if (master_ >= 0) close(master_);
}

struct termios TerminalRun::mode() const {
  struct termios now {};
  if (tcgetattr(watcher_, &now) != 0) throw std::runtime_error("tcgetattr failed");
  return now;
}

// `wait_ms` bounds each pause, not the whole call: reading goes on until nothing arrives for that
// long, and 0 takes only what is ready. The waiting methods call this in their loops because the
// terminal's buffer is finite and a full one would block the program's writes. Does nothing after
// `hangUp`.
void TerminalRun::collectOutput(int wait_ms) {
  if (master_ < 0) return;
  pollfd ready{master_, POLLIN, 0};
  char buffer[4096];
  while (poll(&ready, 1, wait_ms) > 0 && (ready.revents & POLLIN) != 0) {
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    output_.append(buffer, static_cast<std::size_t>(got));
  }
}

// A limit of zero gives false without looking at the mode.
bool TerminalRun::waitForRawMode(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    collectOutput(0);
    if ((mode().c_lflag & ICANON) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void TerminalRun::sendSignal(int signal_number) { kill(program_, signal_number); }

// Searches everything collected since the start, so text drawn before the call counts, as does
// text split between two reads. It must stand there as unbroken bytes, with no escape sequence
// inside. The 5 ms wait for output takes the place of a sleep.
bool TerminalRun::waitForDrawn(std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    collectOutput(5);
    if (output_.find(text) != std::string::npos) return true;
  }
  return false;
}

// The reference is to `output_` itself, which grows as later calls collect more.
const std::string& TerminalRun::drawn() {
  collectOutput(0);
  return output_;
}

bool TerminalRun::waitUntilStopped(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const fs::path stat = "/proc/" + std::to_string(program_) + "/stat";
  while (std::chrono::steady_clock::now() < deadline) {
    collectOutput(0);
    // The state follows the name in parentheses.
    const std::string line = readFile(stat);
    // The last parenthesis is sought because the name may contain one. In "42 (voltally) T 41" it
    // stands at 12 and the state at 14. A missing process reads as an empty line, and the wait
    // goes on to its limit.
    const std::size_t name_end = line.rfind(')');
    if (name_end != std::string::npos && line.size() > name_end + 2 && line[name_end + 2] == 'T') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Takes all the bytes or throws; a partial write counts as a failure.
void TerminalRun::type(std::string_view bytes) {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot type");
  }
}

// The kernel signals the terminal's foreground group, and only if the size really changes. The
// constructor's call comes before there is such a group.
void TerminalRun::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

namespace {

// Asks the session's leader with `signal_number` to make `group` the
// terminal's foreground, and waits until the terminal's other side, which
// tells its foreground to anyone, says so.
void moveTheForeground(pid_t leader, int master, int signal_number, pid_t group) {
  kill(leader, signal_number);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t foreground = -1;
  while (ioctl(master, TIOCGPGRP, &foreground) == 0 && foreground != group) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the session's leader did not move the terminal's foreground");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

void TerminalRun::shellTakesTheTerminal() { moveTheForeground(child_, master_, SIGUSR1, child_); }

void TerminalRun::shellGivesTheTerminalToTheProgram() {
  moveTheForeground(child_, master_, SIGUSR2, program_);
}

void TerminalRun::setMode(const struct termios& mode) {
  if (tcsetattr(watcher_, TCSANOW, &mode) != 0) throw std::runtime_error("tcsetattr failed");
}

std::string TerminalRun::report() const { return readFile(scratch_.path() / "stdout"); }

// Collects first, since output still unread is lost once this side closes. The -1 tells
// `collectOutput` and the destructor that the descriptor is gone.
void TerminalRun::hangUp() {
  collectOutput(0);
  close(master_);
  master_ = -1;
}

// Waits for the leader, whose status repeats the program's, and keeps draining the terminal
// meanwhile. Call it once: afterwards `child_` is -1, which waitpid would take to mean any child
// of the test.
ProgramRun TerminalRun::wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  ProgramRun run;
  int status = 0;
  for (;;) {
    collectOutput(0);
    if (waitpid(child_, &status, WNOHANG) == child_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      kill(child_, SIGKILL);
      waitpid(child_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  child_ = -1;
  // What the program wrote last may still be on its way through the terminal.
  collectOutput(50);
  run.output = output_;
  run.errors = programErrors(scratch_.path() / "stderr");
  run.exited = WIFEXITED(status);
  run.exit_status = run.exited ? WEXITSTATUS(status) : -1;
  run.signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

}  // namespace voltally::testing
