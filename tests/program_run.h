// Runs the built voltally binary the way an operator would, in a folder of
// its own, with standard output sent where a test says, and collects what it
// wrote and how it ended. The run has no controlling terminal, so its
// clearScreen never blanks the terminal of whoever runs the tests.
#pragma once

#include <filesystem>
#include <string>

#include "platform/temporary_folder.h"

namespace voltally::testing {

enum class OutputTo {
  kFile,             // an ordinary file: the usual redirect
  kFullDevice,       // /dev/full: every write fails
  kPipeClosedEarly,  // a pipe whose reader has gone before the first byte
  kClosed,           // no standard output at all
};

struct ProgramRun {
  std::string output;
  std::string errors;
  bool exited = false;  // ended by exit, not by a signal
  int exit_status = -1;
  int signal_number = 0;
};

ProgramRun runProgram(const std::filesystem::path& folder, OutputTo to = OutputTo::kFile);

// A fresh folder for one test, removed with all it holds.
class ScratchFolder : public platform::TemporaryFolder {
 public:
  std::filesystem::path path() const { return TemporaryFolder::path(); }
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace voltally::testing
