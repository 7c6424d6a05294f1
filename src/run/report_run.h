// The report run as the command line asks for it: the run driver over the
// host's pieces, then what the report itself cannot tell, in the exit status
// and on standard error. main() wires the real platform to it; tests the
// memory stand-ins.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace voltally {

namespace platform {
class FileSystem;
class Keyboard;
class ReplacementFile;
class StandardOutput;
class Terminal;
}  // namespace platform

// Exit statuses of a report run, beside 2 for a command line not understood.
inline constexpr int kReportIsTheBoards = 0;
// Bytes of the report were lost, or memory ran out: one line on standard
// error says which.
inline constexpr int kReportNotWhole = 1;
// The report was written whole but is not the board's: a line on standard
// error for each problem (tally/problem.h).
inline constexpr int kReportNotTheBoards = 3;

struct ReportHost {
  platform::StandardOutput& output;  // standard output, and error for the lines
  platform::Terminal* terminal;      // the display, or null
  platform::Keyboard& keyboard;
  platform::FileSystem& files;
};

// The report to host.output. Returns one of the statuses above.
int runReport(const ReportHost& host);

// Makes the new file for --output beside `target`, or null with `reason`
// set (platform::makeReplacementFile; tests give their own).
using ReplacementMaker = std::function<std::unique_ptr<platform::ReplacementFile>(
    const std::string& target, std::string& reason)>;

// The report into a new file for `target` (--output) instead, in its
// redirected form, with no display; the new file takes the target's place
// only when the status is 0. Otherwise, and when that fails or no new file
// can be made (status 1), the target stays as it was and standard error
// says so.
int runReportInto(const std::string& target, const ReplacementMaker& make, const ReportHost& host);

}  // namespace voltally
