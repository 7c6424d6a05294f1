// PseudoTerminal is a terminal pair for the tests of raw mode: a test opens
// its slave side as a device, types into its master side and watches the
// slave's mode through a handle of its own. Tests only.
#pragma once

#include <string>
#include <string_view>

namespace voltally::platform {

class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // "/dev/pts/N".
  const std::string& slavePath() const { return slave_path_; }

  // Bytes as if typed on the keyboard.
  void type(std::string_view bytes);

  // Whether the slave side is in the raw mode that FileSystem::enterRawMode
  // sets: no line editing, no echo, no CR translation, signal keys kept.
  bool isRaw() const;
  // Whether it has its usual line-editing mode.
  bool isCanonical() const;

 private:
  int master_ = -1;
  int watcher_ = -1;
  std::string slave_path_;
};

}  // namespace voltally::platform
