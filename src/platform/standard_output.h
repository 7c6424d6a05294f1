// StandardOutput is the process's standard output as the console writer sees
// it: whether it is the console, and bytes handed to the system the moment
// they are written, with nothing held back for a later write. It also
// carries the one diagnostic line a run may leave on standard error. The real
// one is PosixStandardOutput; tests use MemoryStandardOutput.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/host_error.h"

namespace voltally::platform {

// What became of bytes handed to standard output.
struct WriteOutcome {
  enum class Kind {
    kWritten,      // every byte is out
    kLost,         // refused or short (a full disk, a reader gone): the run goes on
    kHardFailure,  // the device failed outright: the run is told `error`
  };
  Kind kind = Kind::kWritten;
  // For kHardFailure: kFailure for the device's input/output, kNoDevice for
  // one gone or not ready, kAccessDenied for one that is write-protected.
  HostError error = HostError::kFailure;
  // Why, for the diagnostic line: the system's words, valid until the next
  // call on the same output.
  std::string_view reason;
  std::size_t written = 0;  // the bytes out before the one that failed
};

class StandardOutput {
 public:
  virtual ~StandardOutput() = default;

  // True when standard output is a terminal, which stands in for the console
  // device; a file, pipe, null device or closed descriptor is "redirected".
  virtual bool isConsole() const = 0;

  // The bytes, handed to the system at once and in order. A failure ends the
  // write at the byte the system did not take; `written` says how many went
  // out before it.
  virtual WriteOutcome writeBytes(std::string_view bytes) = 0;

  // One line on standard error, for what the output cannot tell: a report
  // not written whole, or one that is not the board's. The line, then a
  // line feed; it makes no allocation.
  virtual void writeDiagnostic(std::string_view line) = 0;
};

}  // namespace voltally::platform
