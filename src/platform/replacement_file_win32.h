// Win32ReplacementFile: the new file is made beside the target with
// CreateFileW (CREATE_NEW, a name of its own), written through
// Win32StandardOutput, flushed with FlushFileBuffers and put in the target's
// place by ReplaceFileW (MoveFileExW for a target that does not exist yet),
// which keeps the target's attributes and security. Its name is kept where
// the console event handler can remove it.
#pragma once

#include <memory>
#include <string>

#include "platform/replacement_file.h"
#include "platform/standard_output_win32.h"

namespace voltally::platform {

class Win32ReplacementFile final : public ReplacementFile {
 public:
  // The new file for `target` (UTF-8), or null with `reason` set.
  static std::unique_ptr<Win32ReplacementFile> make(const std::string& target, std::string& reason);
  ~Win32ReplacementFile() override;

  StandardOutput& output() override { return output_; }
  std::string commit() override;
  void discard() override;

 private:
  Win32ReplacementFile(std::wstring target, std::wstring temporary, void* handle);

  std::wstring target_;
  std::wstring temporary_;
  void* handle_;
  Win32StandardOutput output_;
  bool done_ = false;
};

// Removes the new file of a replacement not yet committed, for the console
// event handler (tidyUpBeforeTheEnd). Safe from any thread.
void removeUnfinishedReplacement() noexcept;

}  // namespace voltally::platform
