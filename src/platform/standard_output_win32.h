// Win32StandardOutput writes to the process's standard output handle with
// WriteFile, every text the moment it is written, and with no text-mode
// translation, so that a redirected report holds the same bytes as on any
// other host. hostStandardOutput() makes it;
// its tests hand it handles of their own.
#pragma once

#include "platform/standard_output.h"

namespace voltally::platform {

class Win32StandardOutput : public StandardOutput {
 public:
  // The process's standard output and standard error.
  Win32StandardOutput();
  // Two handles (HANDLE) of the caller's, which stay the caller's.
  Win32StandardOutput(void* output, void* error);

  // True when the output handle is a console (isConsoleHandle).
  bool isConsole() const override { return console_; }
  // Where the handle takes fewer bytes than asked, or none (a pipe in
  // PIPE_NOWAIT mode whose reader lags), waits for it as a blocking write
  // would; a failure gives the system's own reason where the POSIX build
  // has no words of its own for it.
  WriteOutcome writeBytes(std::string_view bytes) override;
  // The line and "\n", as on every host.
  void writeDiagnostic(std::string_view line) override;

 private:
  void* output_;
  void* error_;
  bool console_;
};

// Whether `handle` (a HANDLE) is a console, its screen or its input,
// whatever its access.
bool isConsoleHandle(void* handle);

// What a WriteFile that failed with the system error `error` means for the
// report: a full disk, a closed pipe or no handle loses the bytes and gives
// the reason the POSIX build gives; a failing device is a hard failure.
WriteOutcome writeFailure(unsigned long error);

}  // namespace voltally::platform
