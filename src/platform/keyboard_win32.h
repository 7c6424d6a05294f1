// Win32Keyboard waits for one key on the console that is standard input, in
// raw console input taken through the terminal guard; hostKeyboard() makes
// it.
#pragma once

#include "platform/keyboard.h"

namespace voltally::platform {

class Win32Keyboard : public Keyboard {
 public:
  Win32Keyboard();
  // True when standard input is a console.
  bool isConsole() const override { return console_; }
  // Any key but Shift, Ctrl, Alt and the lock keys alone; Ctrl-C still
  // interrupts, as it does on a terminal.
  void waitForKey() override;

 private:
  bool console_;
};

}  // namespace voltally::platform
