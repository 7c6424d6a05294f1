// PosixStandardOutput writes to file descriptor 1 (or another the caller
// names, such as the new file of --output) with write(2), every text the
// moment it is written, as the report's unbuffered output asks; a short write
// is carried on from where the system stopped. Diagnostics go to descriptor 2.
#pragma once

#include "platform/standard_output.h"

namespace voltally::platform {

class PosixStandardOutput : public StandardOutput {
 public:
  PosixStandardOutput() : PosixStandardOutput(1) {}
  // Writes to `descriptor`, which stays the caller's.
  explicit PosixStandardOutput(int descriptor);

  bool isConsole() const override { return console_; }
  WriteOutcome writeBytes(std::string_view bytes) override;
  void writeDiagnostic(std::string_view line) override;

 private:
  int fd_;
  bool console_;
};

}  // namespace voltally::platform
