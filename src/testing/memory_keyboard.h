// MemoryKeyboard is the in-memory stand-in for standard input that the tests
// share: it counts the waits for a key.
#pragma once

#include "platform/keyboard.h"

namespace voltally::platform {

class MemoryKeyboard : public Keyboard {
 public:
  explicit MemoryKeyboard(bool console = false) : console_(console) {}
  bool isConsole() const override { return console_; }
  void waitForKey() override { ++waits_; }
  int waits() const { return waits_; }

 private:
  bool console_;
  int waits_ = 0;
};

}  // namespace voltally::platform
