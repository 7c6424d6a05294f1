#include "run/report_run.h"

#include <new>
#include <string>
#include <vector>

#include "check/run_problems.h"
#include "check/shown_text.h"
#include "input/input_channels.h"
#include "platform/replacement_file.h"
#include "platform/standard_output.h"
#include "report/console_writer.h"
#include "run/run_driver.h"

namespace voltally {
namespace {

// The run over `output`, and its problems on standard error.
int runOver(platform::StandardOutput& output, platform::Terminal* terminal,
            const ReportHost& host) {
  InputChannels channels(host.files);
  ConsoleWriter console(output, terminal);
  RunDriver driver(console, channels, host.keyboard);
  const int status = driver.run();
  if (status != kReportIsTheBoards || driver.state().problems.empty()) return status;
  // Every line is made before the first is written, so that a shortage of
  // memory leaves none but its own.
  std::vector<std::string> lines;
  for (const check::Finding& problem : check::tellRunProblems(host.files, driver.state())) {
    lines.push_back("voltally: " + check::findingPlace(problem) + " " + problem.text);
  }
  for (const std::string& line : lines) host.output.writeDiagnostic(line);
  return kReportNotTheBoards;
}

}  // namespace

int runReport(const ReportHost& host) { return runOver(host.output, host.terminal, host); }

int runReportInto(const std::string& target, const ReplacementMaker& make, const ReportHost& host) {
  const std::string shown = check::shownHostPath(target, false);
  std::string reason;
  const std::unique_ptr<platform::ReplacementFile> file = make(target, reason);
  if (!file) {
    // The reason may name the folder, as the command line gave it.
    host.output.writeDiagnostic("voltally: cannot write " + shown + ": " +
                                check::shownHostPath(reason, false));
    return kReportNotWhole;
  }
  // Made before the run, as running out of memory may be why one is needed.
  const std::string kept = "voltally: " + shown + " is kept as it was";
  const std::string kept_not_the_boards = kept + ", as the new report is not the board's";
  const std::string kept_not_whole = kept + ", as the new report could not be written whole";
  int status = kReportNotWhole;
  try {
    status = runOver(file->output(), nullptr, host);
  } catch (const std::bad_alloc&) {
    file->discard();
    host.output.writeDiagnostic("voltally: out of memory");
    host.output.writeDiagnostic(kept);
    return kReportNotWhole;
  }
  if (status != kReportIsTheBoards) {
    file->discard();
    host.output.writeDiagnostic(status == kReportNotTheBoards ? kept_not_the_boards
                                                              : kept_not_whole);
    return status;
  }
  const std::string failure = file->commit();
  if (failure.empty()) return status;
  try {
    host.output.writeDiagnostic("voltally: " + shown + " could not be replaced (" +
                                check::shownHostPath(failure, false) +
                                "), so it is kept as it was");
  } catch (const std::bad_alloc&) {
    host.output.writeDiagnostic(kept);
  }
  return kReportNotWhole;
}

}  // namespace voltally
