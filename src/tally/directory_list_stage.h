// The directory list stage: the host's list file of 96-byte records is read
// as one line and cut into the directory table. The run driver performs the
// step and enters its handler; tests call cutDirectoryList directly.
#pragma once

#include <cstdint>
#include <string_view>

#include "tally/run_state.h"
#include "tally/step.h"

namespace voltally {

class InputChannels;
class ReportWriter;

// What the check sees of the stage as it runs; the report watches nothing.
class DirectoryListObserver {
 public:
  virtual ~DirectoryListObserver() = default;
  // The list file as one line, before it is cut.
  virtual void listRead(std::string_view list) = 0;
  // Record `record` has been cut: the code of its check byte, read at
  // `check_position` of the line, and the position its name was cut from
  // after the check byte has moved the cutting or not.
  virtual void recordCut(std::int16_t record, int check_position, int code, int name_position) = 0;
};

// Reads the list file named by the configuration
// and builds the directory table; sets the file subtotal to 0.
void readDirectoryList(InputChannels& channels, RunState& state,
                       DirectoryListObserver* observer = nullptr);

// Cuts `list` (the file as one line: its NUL bytes gone) into records from
// number 1, counting them in `record_count`. Byte 96 of a record is a check
// byte: a code above 6 moves the cutting of this and every later record one
// byte to the left, which keeps the host's files in step. The first record is
// always taken; another is taken while its first byte lies within `list`.
// Raises 5 when a check byte lies beyond the end of `list`, or when a shift
// of the first record leaves its name at position 0.
void cutDirectoryList(std::string_view list, DirectoryTable& table, std::int16_t& record_count,
                      DirectoryListObserver* observer = nullptr);

// The problem of a list that could not be read and cut, as the handler
// notes it and the check does.
void noteListMissing(RunState& state, const RunError& signal);

// No usable list: the name and " file was not found ", then the closing
// lines; the problem is noted.
HandlerOutcome onDirectoryListMissing(ReportWriter& report, RunState& state,
                                      const RunError& signal);

}  // namespace voltally
