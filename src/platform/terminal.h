// Terminal is the real terminal on which the model of the PC text display is
// drawn: a grid of cells addressed from row 1, column 1, each showing one
// glyph. Each implementation keeps what it shows, so that it sends only the
// cells that change and can draw it all again. The real ones are
// PosixTerminal and Win32Terminal; tests use MemoryTerminal.
#pragma once

#include <string_view>

namespace voltally::platform {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // The terminal's size as it was made, from which the display takes its own.
  virtual int rows() const = 0;
  virtual int columns() const = 0;

  // Takes the terminal over for a display of `rows` x `columns` cells: no
  // automatic wrapping, light grey on black. What it keeps of the cells is
  // bounded by that size and its own. Throws std::bad_alloc, before anything
  // is sent, when it cannot get the memory for them.
  virtual void start(int rows, int columns) = 0;

  // Every cell blank.
  virtual void clear() = 0;

  // Shows `glyph` (UTF-8 text of one character) in a cell; cells beyond the
  // terminal's own size are not shown.
  virtual void putGlyph(int row, int column, std::string_view glyph) = 0;

  // Every row moves up by one: the top row leaves the screen, into the
  // terminal's scrollback where it has one, and a blank row comes in at the
  // bottom.
  virtual void scrollUp() = 0;

  virtual void placeCursor(int row, int column) = 0;
  virtual void ringBell() = 0;

  // Sends what the calls above produced.
  virtual void flush() = 0;

  // Gives the terminal back its wrapping, attributes and cursor shape.
  virtual void restore() = 0;

  // Why the terminal could not be drawn on, in the system's words; empty
  // while everything sent reached it.
  virtual std::string_view failure() const = 0;
};

}  // namespace voltally::platform
