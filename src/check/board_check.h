// The check of a board (voltally --check): follows the report's run over
// VOLTALLY.CFG, the directory list and every listing the report reads, by the
// report's own stages and input channels, to where the report ends, and tells
// the operator, one line per finding, what the report gets wrong or leaves
// out without saying so. A problem is what makes the report other than the
// board's, the very causes of the report run's status 3; a note is the host's
// own text read otherwise than its writer meant. It writes no report, draws
// nothing on the terminal, opens no device and changes no file. It catches the
// signals that the stages raise, as the run driver does for the report, since
// telling what they mean is its work. The command line runs it over the
// host's files; tests over MemoryFileSystem.
#pragma once

#include <string>

namespace voltally {

namespace platform {
class FileSystem;
}

struct CheckOutcome {
  // The drive mapping in force, the findings as "NAME[:LINE]: problem: text"
  // and "NAME[:LINE]: note: text", and the line "N directories, N problems,
  // N notes"; UTF-8, every line ended by "\n".
  std::string text;
  int problems = 0;
  int notes = 0;
};

// Raises std::bad_alloc when memory runs out: a shortage of the check's own
// is no finding.
CheckOutcome checkBoard(platform::FileSystem& files);

}  // namespace voltally
