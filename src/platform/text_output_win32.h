// Win32TextOutput writes UTF-8 text to standard output: a console gets it as
// UTF-16 with WriteConsoleW, which shows every character whatever the
// console's code page; a file or pipe gets the UTF-8 bytes unchanged, as
// Win32StandardOutput writes them. hostTextOutput() makes it; its test
// hands it a console screen buffer of its own.
#pragma once

#include <string_view>

#include "platform/standard_output_win32.h"

namespace voltally::platform {

class Win32TextOutput : public StandardOutput {
 public:
  // Two handles (HANDLE) of the caller's, which stay the caller's.
  Win32TextOutput(void* output, void* error);

  bool isConsole() const override { return bytes_.isConsole(); }
  WriteOutcome writeBytes(std::string_view text) override;
  void writeDiagnostic(std::string_view line) override { bytes_.writeDiagnostic(line); }

 private:
  Win32StandardOutput bytes_;
  void* output_;
};

}  // namespace voltally::platform
