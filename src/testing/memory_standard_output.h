// MemoryStandardOutput is the in-memory stand-in for standard output that the
// tests share: it collects the bytes, and can be told to lose or refuse bytes
// from a given one on.
#pragma once

#include <optional>
#include <string>

#include "platform/standard_output.h"

namespace voltally::platform {

class MemoryStandardOutput : public StandardOutput {
 public:
  explicit MemoryStandardOutput(bool console = false) : console_(console) {}

  bool isConsole() const override { return console_; }

  WriteOutcome writeBytes(std::string_view bytes) override {
    ++writes_;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::size_t number = offered_++;
      if ((fail_from_ && number >= *fail_from_) || (fail_only_ && number == *fail_only_)) {
        WriteOutcome failed = failure_;
        failed.written = i;
        return failed;
      }
      bytes_ += bytes[i];
    }
    return {};
  }

  void writeDiagnostic(std::string_view line) override {
    diagnostics_ += line;
    diagnostics_ += '\n';
  }

  // Room for `bytes` bytes, so that a test can run out of memory without
  // this stand-in being the one to fail.
  void reserve(std::size_t bytes) {
    bytes_.reserve(bytes);
    diagnostics_.reserve(1024);
  }

  // From the byte numbered `first` (counted from 0 over the bytes offered)
  // on, every write fails so.
  void failFrom(std::size_t first, WriteOutcome failure) {
    fail_from_ = first;
    failure_ = failure;
  }
  // Only the byte numbered `only` fails so, as on a device that recovers.
  void failOnly(std::size_t only, WriteOutcome failure) {
    fail_only_ = only;
    failure_ = failure;
  }

  const std::string& bytes() const { return bytes_; }
  const std::string& diagnostics() const { return diagnostics_; }
  // How many times bytes were handed over.
  std::size_t writes() const { return writes_; }

 private:
  bool console_;
  std::string bytes_;
  std::string diagnostics_;
  std::size_t writes_ = 0;
  std::size_t offered_ = 0;
  std::optional<std::size_t> fail_from_;
  std::optional<std::size_t> fail_only_;
  WriteOutcome failure_;
};

}  // namespace voltally::platform
