#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace voltally::testing {

namespace fs = std::filesystem;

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

[[noreturn]] void runChild(const fs::path& folder, OutputTo to, const fs::path& out_file,
                           const fs::path& err_file) {
  setsid();
  if (chdir(folder.c_str()) != 0) _exit(126);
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
  // A test runner may ignore SIGPIPE; the program must cope on its own.
  signal(SIGPIPE, SIG_DFL);
  execl(VOLTALLY_BINARY, "voltally", static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace

ProgramRun runProgram(const fs::path& folder, OutputTo to) {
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
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (to == OutputTo::kPipeClosedEarly) dup2(pipe_ends[1], 1);
    runChild(folder, to, out_file, err_file);
  }
  if (to == OutputTo::kPipeClosedEarly) close(pipe_ends[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  ProgramRun run;
  run.output = readFile(out_file);
  run.errors = readFile(err_file);
  run.exited = WIFEXITED(status);
  run.exit_status = run.exited ? WEXITSTATUS(status) : -1;
  run.signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

}  // namespace voltally::testing
