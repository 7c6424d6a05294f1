// PosixKeyboard reads one key from standard input in non-canonical mode.
#pragma once

#include "platform/keyboard.h"

namespace voltally::platform {

class PosixKeyboard : public Keyboard {
 public:
  PosixKeyboard();
  bool isConsole() const override { return console_; }
  void waitForKey() override;

 private:
  bool console_;
};

}  // namespace voltally::platform
