#include "input/input_channel.h"

#include <algorithm>
#include <array>
#include <bit>

#include "text/byte_scan.h"
#include "text/run_error.h"
#include "text/zero_bytes.h"

namespace voltally {
namespace {

constexpr int kNul = 0x00;
constexpr int kLineFeed = 0x0A;
constexpr int kCarriageReturn = 0x0D;
constexpr int kBlank = 0x20;
constexpr int kQuote = 0x22;
constexpr int kComma = 0x2C;
constexpr int kTab = 0x09;

// Byte classes for the scans of items: a byte whose class meets the scan's
// mask stops it and goes through the byte-by-byte handling. Ctrl-Z stops every
// scan, and takeByte decides whether it ends the data. Lines have a scan of
// their own.
constexpr std::uint8_t kStopsUnquotedItem = 2;
constexpr std::uint8_t kStopsQuotedItem = 4;

constexpr std::array<std::uint8_t, 256> makeByteClasses() {
  std::array<std::uint8_t, 256> classes{};
  classes[kNul] = kStopsUnquotedItem | kStopsQuotedItem;
  classes[0x1A] = kStopsUnquotedItem | kStopsQuotedItem;
  classes[kLineFeed] = kStopsUnquotedItem;
  classes[kCarriageReturn] = kStopsUnquotedItem;
  classes[kComma] = kStopsUnquotedItem;
  classes[kQuote] = kStopsQuotedItem;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClasses = makeByteClasses();

// Of eight bytes, the offset of the first that might stop a scan: a byte
// below 0x20 (NUL, line feed, carriage return, Ctrl-Z and the harmless tab), a
// comma or a quote; 8 when there is none. The byte classes then say whether it
// stops. Each test below flags the first such byte exactly (a false flag can
// only follow a true one), and the word holds the first byte lowest on either
// byte order, so the lowest flag is exact.
int firstMaybeStop(const unsigned char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto word = loadLittleEndian<std::uint64_t>(reinterpret_cast<const char*>(bytes));
  const auto has_zero_byte = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  const std::uint64_t below_blank = (word - kOnes * 0x20) & ~word & kHighs;
  const std::uint64_t flags =
      below_blank | has_zero_byte(word ^ (kOnes * kComma)) | has_zero_byte(word ^ (kOnes * kQuote));
  return std::countr_zero(flags) / 8;
}

}  // namespace

// Appends the buffered bytes from the read index up to the first one whose
// class meets `stops`.
void InputChannel::appendRun(std::uint8_t stops) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(buffer_.bytes());
  const auto* const end = bytes + buffer_.fill();
  const auto* stop = bytes + buffer_.index();
  // Eight at a time up to a byte that might stop the scan, then one at a
  // time in the last few of the buffer.
  while (end - stop >= 8) {
    const int offset = firstMaybeStop(stop);
    stop += offset;
    if (offset < 8) {
      if ((kByteClasses[*stop] & stops) != 0) break;
      ++stop;  // a tab, or a comma or quote that this scan keeps
    }
  }
  while (stop != end && (kByteClasses[*stop] & stops) == 0) ++stop;
  buffer_.appendBuffered(reinterpret_cast<const char*>(stop));
}

// Appends the buffered bytes from the read index up to the first one that
// ends a line or changes it, passing over the NUL bytes that a line drops, a
// whole run of them at a time.
void InputChannel::appendLineRun() {
  const char* const bytes = buffer_.bytes();
  const char* const end = bytes + buffer_.fill();
  for (;;) {
    const char* const stop = scan::findLineStop(bytes + buffer_.index(), end);
    buffer_.appendBuffered(stop);
    if (stop == end || *stop != kNul) return;
    buffer_.skipTo(static_cast<std::uint32_t>(scan::skipNulBytes(stop, end) - bytes));
  }
}

// After the carriage return that ended an item or a line.
void InputChannel::skipLineFeed() {
  const int byte = buffer_.takeByte();
  if (byte != kLineFeed && byte != kEndOfData) buffer_.pushBack();
}

void InputChannel::raiseEndOfData() { throw RunError(ErrorCode::kInputPastEndOfFile); }

// The line does not end within the line bits known, or not with a carriage
// return and a buffered byte after it. A line that lies in the buffer is
// scanned to its end; one that takes a refill or holds a byte that changes it
// is assembled.
std::string_view InputChannel::lineBeyondKnownEnds() {
  const char* const start = buffer_.bytes() + buffer_.index();
  const char* const end = buffer_.bytes() + buffer_.fill();
  const char* const stop = scan::findLineStop(start, end);
  if (end - stop < 2 || *stop != kCarriageReturn ||
      static_cast<std::size_t>(stop - start) > kMaxReadLength) {
    return assembleLine();
  }
  const std::string_view line = takeLineTo(static_cast<std::uint32_t>(stop - buffer_.bytes()));
  // The line bits reach past the next line's start, for it and those after it.
  buffer_.lineBits().knowTo(buffer_.index() / 64 + 2);
  return line;
}

// Lines are read one by one while they hold keys now and then, as a
// listing's do; a run of lines without any is passed over in bulk.
std::optional<std::string_view> InputChannel::readLineHolding(const scan::ExtensionSet& keys) {
  int without = 0;
  for (;;) {
    if (without == kLinesBeforeBulk) {
      passOverLinesWithout(keys);
      without = 0;
    }
    const std::string_view line = lineOrEnd();
    if (line.data() == nullptr) return std::nullopt;
    if (keys.foundIn(line)) return line;
    ++without;
  }
}

// Passes over the whole lines from the read index on that the buffer shows
// plainly and that hold none of the keys: up to the line of the first key or
// of the first odd byte, and short of the last buffered byte, after which a
// line feed may yet come. Each such line reads as its bytes, so it holds a key
// exactly where its bytes do, and none of them do. A line longer than a text
// can hold is left to readLine, which raises for it.
void InputChannel::passOverLinesWithout(const scan::ExtensionSet& keys) {
  const std::uint32_t index = buffer_.index();
  const std::uint32_t fill = buffer_.fill();
  // A line feed at the read index is the first byte of a line, whatever
  // stands before it (see readLine).
  if (buffer_.device() || index + 1 >= fill || buffer_.bytes()[index] == kLineFeed) return;
  LineBits& bits = buffer_.lineBits();
  const std::uint32_t limit = std::min(bits.firstKeyFrom(index, keys), fill - 1);
  if (limit <= index) return;
  bits.knowTo((limit - 1) / 64);
  std::uint32_t last_end = bits.lastEnd(index, limit);
  if (last_end == limit) return;  // the line at the read index holds the key
  const std::uint32_t odd = bits.firstOdd(index, last_end);
  if (odd < last_end) {
    last_end = bits.lastEnd(index, odd);
    if (last_end == odd) return;
  }
  if (last_end - index > kMaxReadLength) {
    last_end = bits.lastEndBeforeLongLine(index, last_end, kMaxReadLength);
    if (last_end == index) return;
  }
  buffer_.skipTo(bits.afterEnd(last_end));
}

// A view without data when the data has ended.
std::string_view InputChannel::assembleLine() {
  buffer_.startText();
  int byte = buffer_.takeByte();
  if (byte == kEndOfData) return {};
  for (;;) {
    switch (byte) {
      case kEndOfData:
        return buffer_.text();
      case kNul:
        break;
      case kCarriageReturn:
        skipLineFeed();
        return buffer_.text();
      case kLineFeed:
        buffer_.append(kLineFeed);
        while ((byte = buffer_.takeByte()) == kLineFeed) buffer_.append(kLineFeed);
        if (byte != kCarriageReturn) continue;  // handle that byte like any other
        buffer_.append(kCarriageReturn);
        break;
      default:
        buffer_.append(byte);
    }
    appendLineRun();
    byte = buffer_.takeByte();
  }
}

std::string_view InputChannel::readItem() {
  buffer_.startText();
  line_feed_at_ = kNoLineFeed;
  ran_lines_together_ = false;
  int byte;
  do {
    byte = buffer_.takeByte();
  } while (byte == kBlank);
  if (byte == kEndOfData) throw RunError(ErrorCode::kInputPastEndOfFile);
  if (byte == kQuote) {
    collectQuoted();
  } else {
    collectUnquoted(byte);
  }
  if (line_feed_at_ != kNoLineFeed) {
    const std::string_view after = buffer_.text().substr(line_feed_at_);
    ran_lines_together_ = after.find_first_not_of(static_cast<char>(kBlank)) != after.npos;
  }
  return itemValue();
}

// From after the opening quote to the end of the item, and past the blanks
// and the comma or line end that follow it.
void InputChannel::collectQuoted() {
  buffer_.append(kQuote);
  for (;;) {
    appendRun(kStopsQuotedItem);
    const int byte = buffer_.takeByte();
    if (byte == kEndOfData || byte == kQuote) break;
    if (byte != kNul) buffer_.append(byte);
  }
  int byte;
  do {
    byte = buffer_.takeByte();
  } while (byte == kBlank);
  if (byte == kCarriageReturn) {
    skipLineFeed();
  } else if (byte != kComma && byte != kEndOfData) {
    buffer_.pushBack();  // the next item begins with it
  }
}

void InputChannel::collectUnquoted(int first) {
  int byte = first;
  for (;;) {
    switch (byte) {
      case kEndOfData:
      case kComma:
        return;
      case kCarriageReturn:
        skipLineFeed();
        return;
      case kNul:
        break;
      case kLineFeed:
        noteDroppedLineFeed();
        while ((byte = buffer_.takeByte()) == kLineFeed) {
        }
        if (byte != kCarriageReturn) continue;  // handle that byte like any other
        break;                                  // the carriage return is dropped too
      default:
        buffer_.append(byte);
    }
    appendRun(kStopsUnquotedItem);
    byte = buffer_.takeByte();
  }
}

// Only the first line feed after the item's start counts: whatever follows
// any later one follows this one too.
void InputChannel::noteDroppedLineFeed() {
  if (line_feed_at_ != kNoLineFeed) return;
  const std::string_view before = buffer_.text();
  if (before.find_first_not_of(" \t") != before.npos) line_feed_at_ = buffer_.textLength();
}

std::string_view InputChannel::itemValue() const {
  std::string_view raw = buffer_.text();
  std::size_t start = 0;
  while (start < raw.size() &&
         (raw[start] == kBlank || raw[start] == kTab || raw[start] == kLineFeed)) {
    ++start;
  }
  raw.remove_prefix(start);
  if (!raw.empty() && raw.front() == kQuote) {
    raw.remove_prefix(1);
    return raw.substr(0, raw.find(static_cast<char>(kQuote)));
  }
  std::size_t end = raw.size();
  while (end > 0 && raw[end - 1] == kBlank) --end;
  return raw.substr(0, end);
}

}  // namespace voltally
