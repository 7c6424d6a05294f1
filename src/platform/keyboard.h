// Keyboard is standard input as the run sees it at an unhandled error: whether
// it is the console, and a wait for one key. The real one is PosixKeyboard;
// tests use MemoryKeyboard.
#pragma once

namespace voltally::platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // True when standard input is a terminal, which stands in for the console.
  virtual bool isConsole() const = 0;

  // Throws away keys pressed so far, then waits for one more.
  virtual void waitForKey() = 0;
};

}  // namespace voltally::platform
