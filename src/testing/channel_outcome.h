// The outcome of one InputChannels call as a short text that a test compares
// whole: "open", "closed", "[value]" for what a read gave, or "E53" for the
// code it raised. Tests only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/input_channels.h"
#include "text/run_error.h"

namespace voltally::testing {

inline std::string failure(const RunError& error) { return "E" + std::to_string(error.number()); }

inline std::string opening(InputChannels& channels, std::string_view name, std::int16_t channel) {
  try {
    channels.openForReading(name, channel);
    return "open";
  } catch (const RunError& error) {
    return failure(error);
  }
}

inline std::string item(InputChannels& channels, std::int16_t channel) {
  try {
    return "[" + std::string(channels.readItem(channel)) + "]";
  } catch (const RunError& error) {
    return failure(error);
  }
}

inline std::string line(InputChannels& channels, std::int16_t channel) {
  try {
    return "[" + std::string(channels.readLine(channel)) + "]";
  } catch (const RunError& error) {
    return failure(error);
  }
}

inline std::string closing(InputChannels& channels, std::int16_t channel) {
  try {
    channels.close(channel);
    return "closed";
  } catch (const RunError& error) {
    return failure(error);
  }
}

}  // namespace voltally::testing
