// The report's fixed texts that more than one part writes or quotes: the
// report writer and the run driver write them, and the check quotes them in
// its findings, so that a finding never says another text than the report.
#pragma once

#include <string>
#include <string_view>

namespace voltally {

inline constexpr std::string_view kConfigurationMissingText =
    "VOLTALLY.CFG File was not found in current directory.";
// After the list file's name, its trailing blank kept.
inline constexpr std::string_view kFileNotFoundText = " file was not found ";
// After the message of the signal that ended the run, before the step.
inline constexpr std::string_view kUnhandledLocationText = " in module VOLTALLY at step ";
inline constexpr std::string_view kKeyPromptText = "Hit any key to return to system";

// The message line of a list file that cannot be used.
inline std::string listMissingLine(std::string_view list_file_name) {
  return std::string(list_file_name) + std::string(kFileNotFoundText);
}

// The unhandled-error line of a signal with `message`, raised in step `step`.
inline std::string unhandledLine(std::string_view message, int step) {
  return std::string(message) + std::string(kUnhandledLocationText) + std::to_string(step);
}

}  // namespace voltally
