// The check of a board (voltally --check): reads VOLTALLY.CFG, the directory
// list and every listing that the report would read, through the report's
// own stages and input channels, and tells the operator, one line per
// finding, what the report would get wrong or leave out without saying so.
// It writes no report, draws nothing on the terminal, opens no device and
// changes no file. It catches the signals that the stages raise, as the run
// driver does for the report, since telling what they mean is its work.
// The command line runs it over the host's files; tests over
// MemoryFileSystem.
#pragma once

#include <string>

namespace voltally {

namespace platform {
class FileSystem;
}

struct CheckOutcome {
  // The drive mapping in force, the findings as "NAME[:LINE]: text", and the
  // line "N directories, N findings"; UTF-8, every line ended by "\n".
  std::string text;
  int findings = 0;
};

CheckOutcome checkBoard(platform::FileSystem& files);

}  // namespace voltally
