// PosixReplacementFile: the new file is made by mkostemp beside the target
// (beside the file a symbolic link leads to, so that the link stays), written
// through PosixStandardOutput, fsync'ed and renamed over the target; it is
// given the target's owner and group, where the process may give them. Its name
// is kept where an ending signal's handler can remove it without memory; the
// ending signals (interrupts_posix.h) are held while it is made, until that
// name is there, and from the rename on: once the new file is in place they
// stay held for the rest of the process, which then ends as its run says, not
// by a signal that came after the report was put in place.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/replacement_file.h"
#include "platform/standard_output_posix.h"

namespace voltally::platform {

class PosixReplacementFile final : public ReplacementFile {
 public:
  // The new file for `target`, or null with `reason` set: the system's words
  // for why no new file can be made beside it, or why the target is none a
  // report may replace (a folder, a device).
  static std::unique_ptr<PosixReplacementFile> make(const std::string& target, std::string& reason);
  ~PosixReplacementFile() override;

  StandardOutput& output() override { return *output_; }
  std::string commit() override;
  void discard() override;

 private:
  // With `temporary`, the new file's name, a pattern for mkostemp until
  // adopt() takes the descriptor of the file made by that name.
  PosixReplacementFile(std::string target, std::string folder, std::string temporary);
  void adopt(int fd);

  std::string target_;
  std::string folder_;
  std::string temporary_;
  int fd_ = -1;
  std::optional<PosixStandardOutput> output_;
  bool done_ = true;  // nothing to remove before adopt()
};

// Removes the new file of a replacement not yet committed; safe in a signal
// handler. The ending signals' handlers call it.
void removeUnfinishedReplacement() noexcept;

}  // namespace voltally::platform
