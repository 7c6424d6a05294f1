// PosixStandardOutput writes to file descriptor 1 with one write(2) a byte,
// as the report's unbuffered output asks.
#pragma once

#include "platform/standard_output.h"

namespace voltally::platform {

class PosixStandardOutput : public StandardOutput {
 public:
  PosixStandardOutput();

  bool isConsole() const override { return console_; }
  WriteOutcome writeByte(char byte) override;
  void writeDiagnostic(std::string_view line) override;

 private:
  bool console_;
};

}  // namespace voltally::platform
