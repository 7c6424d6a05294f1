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
  put('\r');
  put('\n');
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
      put('\t');
      output_column_ = static_cast<std::uint8_t>((output_column_ + 8) / 8 * 8 + 1);
      return;
    case 0x0A:
    case 0x0D:
      lineEnd();
      return;
    case 0x0B:
    case 0x0C:
      put(static_cast<char>(byte));
      output_column_ = 1;
      return;
    default:
      put(static_cast<char>(byte));
      ++output_column_;
      return;
  }
}

void ConsoleWriter::put(char byte) {
  columns_before_ += static_cast<char>(output_column_);
  pending_ += byte;
}

// Every call that writes ends here, so no byte waits for a later call: the
// display shows what it holds and redirected bytes go to the system in one
// write, which costs one system call a text instead of one a byte. A failure
// is taken as for the byte the system did not take, as if each byte went by
// itself: a byte refused is lost and the next one is tried, and a device that
// fails outright stops the write with the column where that byte stood.
void ConsoleWriter::handOver(OnHardFailure on_failure) {
  display_.flush();
  std::size_t from = 0;
  while (from < pending_.size()) {
    const platform::WriteOutcome outcome =
        output_.writeBytes(std::string_view(pending_).substr(from));
    if (outcome.kind == platform::WriteOutcome::Kind::kWritten) break;
    if (!lost_bytes_) first_loss_reason_ = outcome.reason;
    lost_bytes_ = true;
    const std::size_t failed = from + outcome.written;
    if (outcome.kind == platform::WriteOutcome::Kind::kHardFailure &&
        on_failure == OnHardFailure::kRaise) {
      output_column_ = static_cast<std::uint8_t>(columns_before_[failed]);
      pending_.clear();
      columns_before_.clear();
      throw RunError(outcome.code);
    }
    from = failed + 1;
  }
  pending_.clear();
  columns_before_.clear();
}

}  // namespace voltally
