// ConsoleWriter is the only way the program writes: every line of the report
// and every message goes through it, either to redirected standard output (a
// file, a pipe; the report's product) or to the model of the PC text display.
// It applies the fit rule, keeps the output column, and ends the run. Tests
// give it a MemoryStandardOutput and, for the display, a MemoryTerminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/text_display.h"

namespace voltally {

namespace platform {
class StandardOutput;
class Terminal;
}  // namespace platform

class ConsoleWriter {
 public:
  // Decides once whether standard output is redirected, and takes the line
  // width W: 40 when the display is shown on a terminal narrower than 80
  // columns and output is not redirected, 80 otherwise (so a redirected report
  // never depends on the window it was started from). R is the terminal's row
  // count, 25 without one. `display_terminal` may be null. Redirected, a
  // display that cannot get its memory is not drawn, and the report is
  // written as without a terminal; otherwise std::bad_alloc.
  ConsoleWriter(platform::StandardOutput& output, platform::Terminal* display_terminal);

  bool redirected() const { return redirected_; }
  int lineWidth() const { return display_.columns(); }

  // Blanks the display and homes its cursor; writes nothing to standard
  // output, also when redirected.
  void clearScreen();

  // The fit rule, then the bytes: before a text of L bytes at current column
  // c, a line end comes first when W - c < L and c > 0. The line stays open.
  void writeText(std::string_view text);
  // writeText, then a line end.
  void writeLine(std::string_view text);
  // A number field: the bytes at the current position, no fit rule.
  void writeField(std::string_view text);

  // For the last lines of a run that an unhandled signal ends: no fit rule,
  // a failing device loses the bytes instead of raising again, and what is
  // pending goes out at once, as a wait for a key may follow.
  void writeFinal(std::string_view text);
  void lineEndFinal();

  // Memory ran out during the run: endRun says so and returns 1.
  void noteOutOfMemory() { out_of_memory_ = true; }

  // Gives the display terminal back its state. Returns the exit status: 0, or
  // 1 after a line on standard error when any byte of the report was lost
  // (refused by redirected output, or not shown on a display terminal that
  // could not be written), and one when memory ran out.
  // Makes no allocation, as running out of memory may be what ended the run.
  int endRun();

 private:
  enum class OnHardFailure { kRaise, kLose };

  int currentColumn() const;
  void applyFitRule(std::size_t length);
  void lineEnd();
  void writeBytes(std::string_view text);
  void writeRedirected(std::uint8_t byte);
  void put(char byte) {
    if (pending_length_ == pending_.size()) handOver(on_failure_);
    pending_[pending_length_++] = byte;
    // The second byte of every line end: the line goes out, and what follows
    // counts its columns from 1.
    if (byte == '\n') {
      output_column_ = 1;
      handOver(on_failure_);
    }
  }
  void handOver(OnHardFailure on_failure);
  std::uint8_t columnBefore(std::size_t pending_byte) const;
  void noteLoss(std::string_view reason);

  platform::StandardOutput& output_;
  platform::Terminal* terminal_;
  bool redirected_;
  TextDisplay display_;
  // Held in 8 bits, as the column of a redirected line counts modulo 256.
  std::uint8_t output_column_ = 1;
  // The redirected bytes of the line not yet handed over, as they will go
  // out, and the output column before the first of them. Fixed in size, so
  // that writing needs no memory of its own; a longer line goes out in
  // several writes.
  std::array<char, 4096> pending_;
  std::size_t pending_length_ = 0;
  std::uint8_t column_before_pending_ = 1;
  // How the call being written takes a device failure.
  OnHardFailure on_failure_ = OnHardFailure::kRaise;
  bool lost_bytes_ = false;
  bool out_of_memory_ = false;
  std::array<char, 160> first_loss_reason_;
  std::size_t first_loss_reason_length_ = 0;
};

}  // namespace voltally
