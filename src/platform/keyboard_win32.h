// Win32Keyboard waits for one key on the console that is standard input, in
// raw console input; hostKeyboard() makes it. The console's input mode is
// recorded where restoreConsoleMode can reach it from the interrupt handler.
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

  // Gives the console the input mode it had before a wait that an interrupt
  // cut short; safe from the interrupt handler's thread.
  static void restoreConsoleMode() noexcept;

 private:
  bool console_;
};

}  // namespace voltally::platform
