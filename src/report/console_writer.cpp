#include "report/console_writer.h"

#include "platform/standard_output.h"
#include "platform/terminal.h"
#include "text/run_error.h"

namespace voltally {
namespace {

constexpr int kUsualWidth = 80;
constexpr int kNarrowWidth = 40;
constexpr int kUsualRows = 25;

int displayWidth(bool redirected, const platform::Terminal* terminal) {
  if (!redirected && terminal != nullptr && terminal->columns() < kUsualWidth) return kNarrowWidth;
  return kUsualWidth;
}

int displayRows(const platform::Terminal* terminal) {
  return terminal != nullptr ? terminal->rows() : kUsualRows;
}

}  // namespace

ConsoleWriter::ConsoleWriter(platform::StandardOutput& output, platform::Terminal* display_terminal)
    : output_(output),
      terminal_(display_terminal),
      redirected_(!output.isConsole()),
      display_(displayRows(display_terminal), displayWidth(redirected_, display_terminal),
               display_terminal) {}

void ConsoleWriter::clearScreen() {
  display_.clear();
  display_.flush();
}

void ConsoleWriter::writeText(std::string_view text) {
  applyFitRule(text.size());
  writeBytes(text, OnHardFailure::kRaise);
  display_.flush();
}

void ConsoleWriter::writeLine(std::string_view text) {
  applyFitRule(text.size());
  writeBytes(text, OnHardFailure::kRaise);
  lineEnd(OnHardFailure::kRaise);
  display_.flush();
}

void ConsoleWriter::writeField(std::string_view text) {
  writeBytes(text, OnHardFailure::kRaise);
  display_.flush();
}

void ConsoleWriter::writeFinal(std::string_view text) {
  writeBytes(text, OnHardFailure::kLose);
  display_.flush();
}

void ConsoleWriter::lineEndFinal() {
  lineEnd(OnHardFailure::kLose);
  display_.flush();
}

int ConsoleWriter::endRun() {
  display_.flush();
  if (terminal_ != nullptr) terminal_->restore();
  if (!lost_bytes_) return 0;
  output_.writeDiagnostic("voltally: the report could not be written whole: " + first_loss_reason_);
  return 1;
}

// The characters already on the line; -1 once a redirected column of 255 has
// wrapped to 0.
int ConsoleWriter::currentColumn() const {
  return redirected_ ? output_column_ - 1 : display_.cursorColumn() - 1;
}

void ConsoleWriter::applyFitRule(std::size_t length) {
  const long room = lineWidth() - currentColumn();
  if (room >= static_cast<long>(length)) return;
  if (currentColumn() > 0) lineEnd(OnHardFailure::kRaise);
}

void ConsoleWriter::lineEnd(OnHardFailure on_failure) {
  if (!redirected_) {
    display_.lineAdvance();
    return;
  }
  emit('\r', on_failure);
  emit('\n', on_failure);
  output_column_ = 1;
}

void ConsoleWriter::writeBytes(std::string_view text, OnHardFailure on_failure) {
  for (char byte : text) {
    if (redirected_) {
      writeRedirected(static_cast<std::uint8_t>(byte), on_failure);
    } else {
      display_.writeByte(static_cast<std::uint8_t>(byte));
    }
  }
}

void ConsoleWriter::writeRedirected(std::uint8_t byte, OnHardFailure on_failure) {
  switch (byte) {
    case 0x00:
      return;
    case 0x09:
      emit('\t', on_failure);
      output_column_ = static_cast<std::uint8_t>((output_column_ + 8) / 8 * 8 + 1);
      return;
    case 0x0A:
    case 0x0D:
      lineEnd(on_failure);
      return;
    case 0x0B:
    case 0x0C:
      emit(static_cast<char>(byte), on_failure);
      output_column_ = 1;
      return;
    default:
      emit(static_cast<char>(byte), on_failure);
      ++output_column_;
      return;
  }
}

void ConsoleWriter::emit(char byte, OnHardFailure on_failure) {
  platform::WriteOutcome outcome = output_.writeByte(byte);
  if (outcome.kind == platform::WriteOutcome::Kind::kWritten) return;
  if (!lost_bytes_) first_loss_reason_ = outcome.reason;
  lost_bytes_ = true;
  if (outcome.kind == platform::WriteOutcome::Kind::kHardFailure &&
      on_failure == OnHardFailure::kRaise) {
    throw RunError(outcome.code);
  }
}

}  // namespace voltally
