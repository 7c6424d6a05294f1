// Terminal is the real terminal on which the model of the PC text display is
// drawn: a grid of cells addressed from row 1, column 1, each showing one
// glyph. The real one is PosixTerminal; tests use MemoryTerminal.
#pragma once

#include <string_view>

namespace voltally::platform {

class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual int rows() const = 0;
  virtual int columns() const = 0;

  // Takes the terminal over: no automatic wrapping, light grey on black.
  virtual void start() = 0;

  // Shows `glyph` (UTF-8 text of one character) in a cell; cells beyond the
  // terminal's own size are not shown.
  virtual void putGlyph(int row, int column, std::string_view glyph) = 0;
  virtual void placeCursor(int row, int column) = 0;
  virtual void ringBell() = 0;

  // Sends what the calls above produced.
  virtual void flush() = 0;

  // Gives the terminal back its wrapping, attributes and cursor shape.
  virtual void restore() = 0;
};

}  // namespace voltally::platform
