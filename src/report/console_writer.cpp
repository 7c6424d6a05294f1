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
  writeBytes(text);
  handOver(OnHardFailure::kRaise);
}

void ConsoleWriter::writeLine(std::string_view text) {
  applyFitRule(text.size());
  writeBytes(text);
  lineEnd();
  handOver(OnHardFailure::kRaise);
}

void ConsoleWriter::writeField(std::string_view text) {
  writeBytes(text);
  handOver(OnHardFailure::kRaise);
}

void ConsoleWriter::writeFinal(std::string_view text) {
  writeBytes(text);
  handOver(OnHardFailure::kLose);
}

void ConsoleWriter::lineEndFinal() {
  lineEnd();
  handOver(OnHardFailure::kLose);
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
  if (currentColumn() > 0) lineEnd();
}

void ConsoleWriter::lineEnd() {
  if (!redirected_) {
    display_.lineAdvance();
    return;
  }
  pending_ += "\r\n";
  output_column_ = 1;
}

void ConsoleWriter::writeBytes(std::string_view text) {
  for (char byte : text) {
    if (redirected_) {
      writeRedirected(static_cast<std::uint8_t>(byte));
    } else {
      display_.writeByte(static_cast<std::uint8_t>(byte));
    }
  }
}

void ConsoleWriter::writeRedirected(std::uint8_t byte) {
  switch (byte) {
    case 0x00:
      return;
    case 0x09:
      pending_ += '\t';
      output_column_ = static_cast<std::uint8_t>((output_column_ + 8) / 8 * 8 + 1);
      return;
    case 0x0A:
    case 0x0D:
      lineEnd();
      return;
    case 0x0B:
    case 0x0C:
      pending_ += static_cast<char>(byte);
      output_column_ = 1;
      return;
    default:
      pending_ += static_cast<char>(byte);
      ++output_column_;
      return;
  }
}

// Every call that writes ends here, so no byte waits for a later call: the
// display shows what it holds and redirected bytes go to the system in one
// write, which costs one system call a text instead of one a byte.
void ConsoleWriter::handOver(OnHardFailure on_failure) {
  display_.flush();
  if (pending_.empty()) return;
  platform::WriteOutcome outcome = output_.writeBytes(pending_);
  pending_.clear();
  if (outcome.kind == platform::WriteOutcome::Kind::kWritten) return;
  if (!lost_bytes_) first_loss_reason_ = outcome.reason;
  lost_bytes_ = true;
  if (outcome.kind == platform::WriteOutcome::Kind::kHardFailure &&
      on_failure == OnHardFailure::kRaise) {
    throw RunError(outcome.code);
  }
}

}  // namespace voltally
