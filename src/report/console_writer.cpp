#include "report/console_writer.h"

#include <algorithm>
#include <new>
#include <tuple>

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

// Every byte but NUL, TAB, LF, VT, FF and CR.
bool goesOutAsItIs(std::uint8_t byte) {
  constexpr std::uint32_t kActing =
      1u << 0x00 | 1u << 0x09 | 1u << 0x0A | 1u << 0x0B | 1u << 0x0C | 1u << 0x0D;
  return byte > 0x0D || (kActing >> byte & 1u) == 0;
}

// The error a device's own failure raises.
ErrorCode deviceErrorCode(platform::HostError error) {
  switch (error) {
    case platform::HostError::kNoDevice:
      return ErrorCode::kDeviceUnavailable;
    case platform::HostError::kAccessDenied:
      return ErrorCode::kPermissionDenied;
    default:
      return ErrorCode::kDeviceIoError;
  }
}

int displayRows(const platform::Terminal* terminal) {
  return terminal != nullptr ? terminal->rows() : kUsualRows;
}

// Beside a redirected report the display is only shown: one that cannot get
// its memory is left out, and `terminal` with it, so that the report goes on
// whole. Shown on the display, the report has no other way out.
TextDisplay displayFor(platform::Terminal*& terminal, bool redirected) {
  if (redirected && terminal != nullptr) {
    try {
      return TextDisplay(displayRows(terminal), displayWidth(redirected, terminal), terminal);
    } catch (const std::bad_alloc&) {
      terminal = nullptr;
    }
  }
  return TextDisplay(displayRows(terminal), displayWidth(redirected, terminal), terminal);
}

}  // namespace

ConsoleWriter::ConsoleWriter(platform::StandardOutput& output, platform::Terminal* display_terminal)
    : output_(output),
      terminal_(display_terminal),
      redirected_(!output.isConsole()),
      display_(displayFor(terminal_, redirected_)) {}

void ConsoleWriter::clearScreen() {
  display_.clear();
  display_.flush();
}

void ConsoleWriter::writeText(std::string_view text) {
  on_failure_ = OnHardFailure::kRaise;
  applyFitRule(text.size());
  writeBytes(text);
  display_.flush();
}

void ConsoleWriter::writeLine(std::string_view text) {
  on_failure_ = OnHardFailure::kRaise;
  applyFitRule(text.size());
  writeBytes(text);
  lineEnd();
  display_.flush();
}

void ConsoleWriter::writeField(std::string_view text) {
  on_failure_ = OnHardFailure::kRaise;
  writeBytes(text);
  display_.flush();
}

void ConsoleWriter::writeFinal(std::string_view text) {
  on_failure_ = OnHardFailure::kLose;
  writeBytes(text);
  handOver(on_failure_);
}

void ConsoleWriter::lineEndFinal() {
  on_failure_ = OnHardFailure::kLose;
  lineEnd();
  handOver(on_failure_);
}

int ConsoleWriter::endRun() {
  on_failure_ = OnHardFailure::kLose;
  handOver(on_failure_);
  if (terminal_ != nullptr) {
    terminal_->restore();
    // Shown on the display, the report is lost with it.
    if (!redirected_ && !terminal_->failure().empty()) noteLoss(terminal_->failure());
  }
  if (lost_bytes_) {
    constexpr std::string_view kPrefix = "voltally: the report could not be written whole: ";
    std::array<char, kPrefix.size() + std::tuple_size_v<decltype(first_loss_reason_)>> line;
    std::copy(kPrefix.begin(), kPrefix.end(), line.begin());
    std::copy_n(first_loss_reason_.begin(), first_loss_reason_length_,
                line.begin() + kPrefix.size());
    output_.writeDiagnostic(
        std::string_view(line.data(), kPrefix.size() + first_loss_reason_length_));
  }
  if (out_of_memory_) output_.writeDiagnostic("voltally: out of memory");
  return lost_bytes_ || out_of_memory_ ? 1 : 0;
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
  if (!redirected_) {
    for (char byte : text) display_.writeByte(static_cast<std::uint8_t>(byte));
    return;
  }
  while (!text.empty()) {
    // A run of bytes that go out as they are, each moving the column by one,
    // is copied whole: most texts are nothing else.
    std::size_t plain = 0;
    while (plain < text.size() && goesOutAsItIs(static_cast<std::uint8_t>(text[plain]))) ++plain;
    if (plain == 0) {
      writeRedirected(static_cast<std::uint8_t>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    while (plain > 0) {
      if (pending_length_ == pending_.size()) handOver(on_failure_);
      const std::size_t taken = std::min(plain, pending_.size() - pending_length_);
      std::copy_n(text.data(), taken, pending_.data() + pending_length_);
      pending_length_ += taken;
      output_column_ = static_cast<std::uint8_t>(output_column_ + taken);
      text.remove_prefix(taken);
      plain -= taken;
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

// Redirected bytes go to the system a line at a time: everything up to a
// line end in one write, and what is pending before the last lines of a run
// and at its end. No byte waits past the end of its line, and a line costs
// one system call. A failure is taken as for the byte the system did not
// take, as if each byte went by itself: a byte refused is lost and the next
// one is tried, and a device that fails outright stops the write with the
// column where that byte stood. Every line of the report is written within
// one step, so the signal reaches the handler the byte's own write would
// have reached.
void ConsoleWriter::handOver(OnHardFailure on_failure) {
  display_.flush();
  if (!redirected_) return;
  std::size_t from = 0;
  while (from < pending_length_) {
    const platform::WriteOutcome outcome =
        output_.writeBytes(std::string_view(pending_.data() + from, pending_length_ - from));
    if (outcome.kind == platform::WriteOutcome::Kind::kWritten) break;
    noteLoss(outcome.reason);
    const std::size_t failed = from + outcome.written;
    if (outcome.kind == platform::WriteOutcome::Kind::kHardFailure &&
        on_failure == OnHardFailure::kRaise) {
      output_column_ = columnBefore(failed);
      pending_length_ = 0;
      column_before_pending_ = output_column_;
      throw RunError(deviceErrorCode(outcome.error));
    }
    from = failed + 1;
  }
  pending_length_ = 0;
  column_before_pending_ = output_column_;
}

// The output column before a pending byte, from the bytes before it: a line
// end's two bytes both stand where the line ended.
std::uint8_t ConsoleWriter::columnBefore(std::size_t pending_byte) const {
  std::uint8_t column = column_before_pending_;
  for (std::size_t i = 0; i < pending_byte; ++i) {
    switch (pending_[i]) {
      case '\r':
        break;
      case '\t':
        column = static_cast<std::uint8_t>((column + 8) / 8 * 8 + 1);
        break;
      case '\n':
      case '\x0B':
      case '\x0C':
        column = 1;
        break;
      default:
        ++column;
        break;
    }
  }
  return column;
}

void ConsoleWriter::noteLoss(std::string_view reason) {
  if (lost_bytes_) return;
  lost_bytes_ = true;
  first_loss_reason_length_ = std::min(reason.size(), first_loss_reason_.size());
  std::copy_n(reason.begin(), first_loss_reason_length_, first_loss_reason_.begin());
}

}  // namespace voltally
