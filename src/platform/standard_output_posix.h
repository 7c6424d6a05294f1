// PosixStandardOutput writes to file descriptor 1 with write(2), every text
// the moment it is written, as the report's unbuffered output asks; a short
// write is carried on from where the system stopped.
#pragma once

#include "platform/standard_output.h"

namespace voltally::platform {

class PosixStandardOutput : public StandardOutput {
 public:
  PosixStandardOutput();

  bool isConsole() const override { return console_; }
  WriteOutcome writeBytes(std::string_view bytes) override;
  void writeDiagnostic(std::string_view line) override;

 private:
  bool console_;
};

}  // namespace voltally::platform
