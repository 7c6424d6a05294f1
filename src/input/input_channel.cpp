#include "input/input_channel.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
  const auto hasZeroByte = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  const std::uint64_t below_blank = (word - kOnes * 0x20) & ~word & kHighs;
  const std::uint64_t flags =
      below_blank | hasZeroByte(word ^ (kOnes * kComma)) | hasZeroByte(word ^ (kOnes * kQuote));
  return std::countr_zero(flags) / 8;
}

ErrorCode readFailure(platform::HostError error, bool device) {
  if (error == platform::HostError::kLocked) return ErrorCode::kPermissionDenied;
  return device ? ErrorCode::kDeviceIoError : ErrorCode::kPathFileAccessError;
}

}  // namespace

InputChannel::Buffers::Buffers(std::size_t capacity)
    : capacity(capacity),
      bytes(new char[capacity + 64]),
      ends(new std::uint64_t[(capacity + 63) / 64 + 1]),
      stops(new std::uint64_t[(capacity + 63) / 64 + 1]),
      dots(new std::uint64_t[(capacity + 63) / 64 + 1]) {}

InputChannel::InputChannel(platform::FileSystem& files, platform::FileHandle handle, bool device,
                           std::unique_ptr<Buffers> buffers)
    : files_(files),
      handle_(handle),
      device_(device),
      capacity_(device ? kDeviceBufferSize : kDiskBufferSize),
      buffers_(buffers && buffers->capacity == capacity_ ? std::move(buffers)
                                                         : std::make_unique<Buffers>(capacity_)),
      buffer_(buffers_->bytes.get()),
      ends_(buffers_->ends.get()),
      stops_(buffers_->stops.get()),
      dots_(buffers_->dots.get()),
      text_(buffers_->text) {}

InputChannel::~InputChannel() {
  if (open_) files_.close(handle_);
}

void InputChannel::close() {
  open_ = false;
  const platform::HostError error = files_.close(handle_);
  if (error == platform::HostError::kLocked) throw RunError(ErrorCode::kPermissionDenied);
  if (error != platform::HostError::kNone) throw RunError(ErrorCode::kPathFileAccessError);
}

void InputChannel::refill() {
  const platform::ReadResult result = files_.read(handle_, buffer_, capacity_);
  if (result.error != platform::HostError::kNone)
    throw RunError(readFailure(result.error, device_));
  index_ = 0;
  fill_ = static_cast<std::uint32_t>(result.count);
  std::memset(buffer_ + fill_, 0, 64);
  filled_words_ = (fill_ + 63) / 64;
  ends_[filled_words_] = 0;
  stops_[filled_words_] = ~std::uint64_t{0};
  dots_[filled_words_] = 0;
  known_words_ = 0;
  cr_before_unknown_ = false;
  key_at_ = 0;
  if (fill_ == 0) end_of_data_ = true;
}

int InputChannel::takeByteSlowly() {
  if (end_of_data_) return kEndOfData;
  if (index_ == fill_) {
    refill();
    if (end_of_data_) return kEndOfData;
  }
  const auto byte = static_cast<unsigned char>(buffer_[index_++]);
  if (byte == kCtrlZ && !device_) {
    // Nothing from here on is delivered; dropping the buffered rest keeps
    // the inline path of takeByte away from it.
    end_of_data_ = true;
    fill_ = index_;
    return kEndOfData;
  }
  return byte;
}

void InputChannel::append(int byte) {
  if (length_ == kMaxReadLength) throw RunError(ErrorCode::kIllegalFunctionCall);
  text_[length_++] = static_cast<char>(byte);
}

// Appends the buffered bytes from the read index up to `stop` and takes
// them, all at once; the same as taking and appending them one by one,
// including where the text overflows.
void InputChannel::appendBuffered(const char* stop) {
  const char* const start = buffer_ + index_;
  const auto count = static_cast<std::size_t>(stop - start);
  const std::size_t room = kMaxReadLength - length_;
  if (count > room) {
    index_ += static_cast<std::uint32_t>(room + 1);  // the byte that did not fit was taken
    throw RunError(ErrorCode::kIllegalFunctionCall);
  }
  std::memcpy(text_.data() + length_, start, count);
  length_ += count;
  index_ += static_cast<std::uint32_t>(count);
}

// Appends the buffered bytes from the read index up to the first one whose
// class meets `stops`.
void InputChannel::appendRun(std::uint8_t stops) {
  const auto* const end = reinterpret_cast<const unsigned char*>(buffer_ + fill_);
  const auto* stop = reinterpret_cast<const unsigned char*>(buffer_ + index_);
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
  appendBuffered(reinterpret_cast<const char*>(stop));
}

// Appends the buffered bytes from the read index up to the first one that
// ends a line or changes it, passing over the NUL bytes that a line drops, a
// whole run of them at a time.
void InputChannel::appendLineRun() {
  const char* const end = buffer_ + fill_;
  for (;;) {
    const char* const stop = scan::findLineStop(buffer_ + index_, end);
    appendBuffered(stop);
    if (stop == end || *stop != kNul) return;
    index_ = static_cast<std::uint32_t>(scan::skipNulBytes(stop, end) - buffer_);
  }
}

// After the carriage return that ended an item or a line.
void InputChannel::skipLineFeed() {
  const int byte = takeByte();
  if (byte != kLineFeed && byte != kEndOfData) pushBack();
}

// Finds the line bits of the next stretch of the buffer; once all are known,
// the word of stops only after them is known too.
void InputChannel::findMoreLineWords() {
  const std::uint32_t count = std::min(kLineWordsAtATime, filled_words_ - known_words_);
  cr_before_unknown_ =
      scan::findLineWords(buffer_ + std::size_t{known_words_} * 64, count, ends_ + known_words_,
                          stops_ + known_words_, dots_ + known_words_, cr_before_unknown_);
  known_words_ += count;
  if (known_words_ == filled_words_) ++known_words_;
}

void InputChannel::knowLineWordsTo(std::uint32_t word) {
  while (known_words_ <= word && known_words_ <= filled_words_) findMoreLineWords();
}

void InputChannel::raiseEndOfData() { throw RunError(ErrorCode::kInputPastEndOfFile); }

// The line does not end within the line bits known, or not with a carriage
// return and a buffered byte after it. A line that lies in the buffer is
// scanned to its end; one that takes a refill or holds a byte that changes it
// is assembled.
std::string_view InputChannel::lineBeyondKnownEnds() {
  const char* const start = buffer_ + index_;
  const char* const end = buffer_ + fill_;
  const char* const stop = scan::findLineStop(start, end);
  if (end - stop < 2 || *stop != kCarriageReturn ||
      static_cast<std::size_t>(stop - start) > kMaxReadLength) {
    return assembleLine();
  }
  const std::string_view line = takeLineTo(static_cast<std::uint32_t>(stop - buffer_));
  // The line bits reach past the next line's start, for it and those after it.
  knowLineWordsTo(index_ / 64 + 2);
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

// The first odd byte (see scan::findLineWords) in [from, to), or `to`.
std::uint32_t InputChannel::firstOdd(std::uint32_t from, std::uint32_t to) {
  for (std::uint32_t word = from / 64; word * 64 < to; ++word) {
    knowLineWordsTo(word);
    std::uint64_t bits = stops_[word] & ~ends_[word];
    if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
    if (bits != 0)
      return std::min(to, word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits)));
  }
  return to;
}

// The last carriage return in [from, to), or `to` when there is none. The
// line bits of the words up to `to` are known.
std::uint32_t InputChannel::lastEnd(std::uint32_t from, std::uint32_t to) {
  if (to <= from) return to;
  for (std::uint32_t word = (to - 1) / 64 + 1; word-- > from / 64;) {
    std::uint64_t bits = ends_[word];
    if (word == (to - 1) / 64 && to % 64 != 0) bits &= (std::uint64_t{1} << (to % 64)) - 1;
    if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
    if (bits != 0) return word * 64 + 63 - static_cast<std::uint32_t>(std::countl_zero(bits));
  }
  return to;
}

// Of the lines from `from` to the one that `last_end` ends, the carriage
// return that ends the last one before a line longer than a text can hold, or
// `last_end` when none is; `from` itself when the first line is that long.
std::uint32_t InputChannel::lastEndBeforeLongLine(std::uint32_t from, std::uint32_t last_end) {
  // Such a line holds at least kLongLineWords whole words without an end;
  // where no run of them is, every line fits.
  constexpr std::uint32_t kLongLineWords = (kMaxReadLength + 1 - 63) / 64;
  std::uint32_t run = 0;
  for (std::uint32_t word = from / 64; word <= last_end / 64 && run < kLongLineWords; ++word) {
    run = ends_[word] == 0 ? run + 1 : 0;
  }
  if (run < kLongLineWords) return last_end;
  std::uint32_t start = from;   // of the current line
  std::uint32_t passed = from;  // the end of the line before it, or `from`
  for (std::uint32_t word = from / 64; word <= last_end / 64; ++word) {
    std::uint64_t bits = ends_[word];
    if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
    while (bits != 0) {
      const std::uint32_t end = word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
      if (end > last_end) return last_end;
      if (end - start > kMaxReadLength) return passed;
      passed = end;
      start = afterEnd(end);
      bits &= bits - 1;
    }
  }
  return last_end;
}

// Passes over the whole lines from the read index on that the buffer shows
// plainly and that hold none of the keys: up to the line of the first key or
// of the first odd byte, and short of the last buffered byte, after which a
// line feed may yet come. Each such line reads as its bytes, so it holds a key
// exactly where its bytes do, and none of them do. A line longer than a text
// can hold is left to readLine, which raises for it.
void InputChannel::passOverLinesWithout(const scan::ExtensionSet& keys) {
  // A line feed at the read index is the first byte of a line, whatever
  // stands before it (see readLine).
  if (device_ || index_ + 1 >= fill_ || buffer_[index_] == kLineFeed) return;
  if (key_at_ <= index_) {
    key_at_ = static_cast<std::uint32_t>(keys.findIn(buffer_ + index_, buffer_ + fill_) - buffer_);
  }
  const std::uint32_t limit = std::min(key_at_, fill_ - 1);
  if (limit <= index_) return;
  knowLineWordsTo((limit - 1) / 64);
  std::uint32_t last_end = lastEnd(index_, limit);
  if (last_end == limit) return;  // the line at the read index holds the key
  const std::uint32_t odd = firstOdd(index_, last_end);
  if (odd < last_end) {
    last_end = lastEnd(index_, odd);
    if (last_end == odd) return;
  }
  if (last_end - index_ > kMaxReadLength) {
    last_end = lastEndBeforeLongLine(index_, last_end);
    if (last_end == index_) return;
  }
  index_ = afterEnd(last_end);
}

// A view without data when the data has ended.
std::string_view InputChannel::assembleLine() {
  length_ = 0;
  int byte = takeByte();
  if (byte == kEndOfData) return {};
  for (;;) {
    switch (byte) {
      case kEndOfData:
        return text();
      case kNul:
        break;
      case kCarriageReturn:
        skipLineFeed();
        return text();
      case kLineFeed:
        append(kLineFeed);
        while ((byte = takeByte()) == kLineFeed) append(kLineFeed);
        if (byte != kCarriageReturn) continue;  // handle that byte like any other
        append(kCarriageReturn);
        break;
      default:
        append(byte);
    }
    appendLineRun();
    byte = takeByte();
  }
}

std::string_view InputChannel::readItem() {
  length_ = 0;
  line_feed_at_ = kNoLineFeed;
  ran_lines_together_ = false;
  int byte;
  do {
    byte = takeByte();
  } while (byte == kBlank);
  if (byte == kEndOfData) throw RunError(ErrorCode::kInputPastEndOfFile);
  if (byte == kQuote) {
    collectQuoted();
  } else {
    collectUnquoted(byte);
  }
  if (line_feed_at_ != kNoLineFeed) {
    const std::string_view after = text().substr(line_feed_at_);
    ran_lines_together_ = after.find_first_not_of(static_cast<char>(kBlank)) != after.npos;
  }
  return itemValue();
}

// From after the opening quote to the end of the item, and past the blanks
// and the comma or line end that follow it.
void InputChannel::collectQuoted() {
  append(kQuote);
  for (;;) {
    appendRun(kStopsQuotedItem);
    const int byte = takeByte();
    if (byte == kEndOfData || byte == kQuote) break;
    if (byte != kNul) append(byte);
  }
  int byte;
  do {
    byte = takeByte();
  } while (byte == kBlank);
  if (byte == kCarriageReturn) {
    skipLineFeed();
  } else if (byte != kComma && byte != kEndOfData) {
    pushBack();  // the next item begins with it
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
        while ((byte = takeByte()) == kLineFeed) {
        }
        if (byte != kCarriageReturn) continue;  // handle that byte like any other
        break;                                  // the carriage return is dropped too
      default:
        append(byte);
    }
    appendRun(kStopsUnquotedItem);
    byte = takeByte();
  }
}

// Only the first line feed after the item's start counts: whatever follows
// any later one follows this one too.
void InputChannel::noteDroppedLineFeed() {
  if (line_feed_at_ != kNoLineFeed) return;
  const std::string_view before = text();
  if (before.find_first_not_of(" \t") != before.npos) line_feed_at_ = length_;
}

std::string_view InputChannel::itemValue() const {
  std::string_view raw = text();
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
