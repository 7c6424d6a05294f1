// ReplacementFile is where --output writes the report: a new file in the
// folder of the file it is to replace (its target), so that putting it in the
// target's place never crosses a file system. commit() flushes it to the disk
// and puts it there in one step, so that a reader of the target sees the old
// bytes or the new ones, never neither; discard() removes it and leaves the
// target as it was, and so do the destructor, when neither was called, and
// every signal that ends the process. makeReplacementFile (host.h) makes the
// real one; tests use MemoryReplacementFile.
#pragma once

#include <string>

#include "platform/standard_output.h"

namespace voltally::platform {

class ReplacementFile {
 public:
  virtual ~ReplacementFile() = default;

  // The new file as standard output: never the console; its diagnostics go
  // to standard error.
  virtual StandardOutput& output() = 0;

  // Puts the new file, flushed to the disk, in the target's place. A target
  // that existed keeps its mode; a new one is made readable by everyone,
  // less the process's umask. Empty on success; otherwise the system's words
  // for what failed, the new file is removed and the target keeps its bytes.
  virtual std::string commit() = 0;

  // Removes the new file; the target stays as it was.
  virtual void discard() = 0;
};

}  // namespace voltally::platform
