// ReferenceReader is the plain definition of InputChannel's two reads: one
// byte at a time from the whole data, with a state flag instead of the
// channel's inner loops. The channel's tests and the input reader's fuzz
// harness check the channel against it; the program itself never uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/input_channel.h"

namespace voltally {

enum class ReadKind : std::uint8_t { kItem, kLine };

class ReferenceReader {
 public:
  // `data` is the whole file (or device stream); a disk file ends at its
  // first Ctrl-Z, a device does not.
  ReferenceReader(std::string data, bool device) : data_(std::move(data)), device_(device) {}

  // "[text]" for a delivered text, "E" and the code for a signal: the form in
  // which the channel's outcomes are compared with these.
  std::string read(ReadKind kind) {
    try {
      return "[" + (kind == ReadKind::kItem ? readItem() : readLine()) + "]";
    } catch (int code) {
      return "E" + std::to_string(code);
    }
  }

  // The lines up to the first that holds one of `keys`, as readLineHolding
  // reads them; the same form.
  std::string readLineHolding(const std::vector<std::string_view>& keys) {
    for (;;) {
      std::string line = read(ReadKind::kLine);
      if (line[0] == 'E') return line;
      for (std::string_view key : keys) {
        if (line.find(key) != std::string::npos) return line;
      }
    }
  }

 private:
  static constexpr int kEnd = -1;
  static constexpr std::size_t kMaxText = InputChannel::kMaxReadLength;

  int take() {
    if (ended_ || position_ == data_.size()) {
      ended_ = true;
      return kEnd;
    }
    const auto byte = static_cast<unsigned char>(data_[position_++]);
    if (byte == 0x1A && !device_) {
      ended_ = true;
      return kEnd;
    }
    return byte;
  }

  static void append(std::string& text, int byte) {
    if (text.size() == kMaxText) throw 5;
    text += static_cast<char>(byte);
  }

  void afterCarriageReturn() {
    const int byte = take();
    if (byte != kEnd && byte != '\n') --position_;
  }

  std::string readLine() {
    std::string line;
    bool after_line_feeds = false;
    int byte = take();
    if (byte == kEnd) throw 62;
    for (;; byte = take()) {
      if (byte == kEnd) return line;
      if (after_line_feeds) {
        after_line_feeds = byte == '\n';
        if (byte == '\n' || byte == '\r') {
          append(line, byte);
          continue;
        }
      }
      if (byte == '\r') {
        afterCarriageReturn();
        return line;
      }
      if (byte == '\n') after_line_feeds = true;
      if (byte != 0) append(line, byte);
    }
  }

  std::string readItem() {
    int byte = take();
    while (byte == ' ') byte = take();
    if (byte == kEnd) throw 62;
    std::string raw;
    if (byte == '"') {
      raw = "\"";
      for (byte = take(); byte != kEnd && byte != '"'; byte = take()) {
        if (byte != 0) append(raw, byte);
      }
      do {
        byte = take();
      } while (byte == ' ');
      if (byte == '\r') {
        afterCarriageReturn();
      } else if (byte != ',' && byte != kEnd) {
        --position_;
      }
    } else {
      bool after_line_feeds = false;
      for (;; byte = take()) {
        if (after_line_feeds) {
          after_line_feeds = byte == '\n';
          if (byte == '\n' || byte == '\r') continue;
        }
        if (byte == kEnd || byte == ',') break;
        if (byte == '\r') {
          afterCarriageReturn();
          break;
        }
        if (byte == '\n') {
          after_line_feeds = true;
        } else if (byte != 0) {
          append(raw, byte);
        }
      }
    }
    const std::size_t start = raw.find_first_not_of(" \t\n");
    if (start == std::string::npos) return "";
    if (raw[start] == '"') {
      const std::size_t close = raw.find('"', start + 1);
      return raw.substr(start + 1, close == std::string::npos ? close : close - start - 1);
    }
    const std::size_t last = raw.find_last_not_of(' ');
    return raw.substr(start, last + 1 - start);
  }

  std::string data_;
  bool device_;
  std::size_t position_ = 0;
  bool ended_ = false;
};

}  // namespace voltally
