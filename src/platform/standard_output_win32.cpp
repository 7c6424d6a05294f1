#include "platform/standard_output_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace voltally::platform {

// GetConsoleMode needs read access; a console opened for writing only (CON,
// CONOUT$ with GENERIC_WRITE) still takes WriteConsoleW, and its input
// (CONIN$) WriteConsoleInputW, both of which a file, a pipe or NUL refuse.
// Either is the console device, as it was to MS-DOS.
bool isConsoleHandle(void* handle) {
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return true;
  if (::GetFileType(handle) != FILE_TYPE_CHAR) return false;
  DWORD written = 0;
  if (::WriteConsoleW(handle, L"", 0, &written, nullptr)) return true;
  INPUT_RECORD none{};
  return ::WriteConsoleInputW(handle, &none, 0, &written) != 0;
}

namespace {

// The system's words for the last failure: the run is single-threaded, and
// a reason is read before the next write.
char g_reason[256];

// The system's own words for an error, without the period and line end.
std::string_view systemReason(DWORD error) {
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  g_reason, sizeof g_reason, nullptr);
  while (length > 0 && (g_reason[length - 1] == '\n' || g_reason[length - 1] == '\r' ||
                        g_reason[length - 1] == ' ' || g_reason[length - 1] == '.')) {
    --length;
  }
  if (length == 0) {
    length = static_cast<DWORD>(std::snprintf(g_reason, sizeof g_reason, "system error %lu",
                                              static_cast<unsigned long>(error)));
  }
  return std::string_view(g_reason, length);
}

// The longest pause between two tries of a write that the handle took none
// of: a pipe in non-blocking mode whose reader has not caught up.
constexpr DWORD kLongestPause = 50;

// Writes all `size` bytes, as a blocking write would: a write that takes
// fewer is continued, and one that takes none (a full pipe that does not
// wait, PIPE_NOWAIT) is tried again after a pause that grows up to
// kLongestPause. Returns the system's error for a write that failed, with
// `done` the bytes written before it.
std::optional<DWORD> writeWhole(HANDLE handle, const char* bytes, std::size_t size,
                                std::size_t& done) {
  done = 0;
  DWORD pause = 1;
  while (done < size) {
    // A report's texts are short; the cap only keeps the count in a DWORD.
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(size - done, 0x10000000));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes + done, count, &written, nullptr)) return ::GetLastError();
    done += written;
    if (written > 0) {
      pause = 1;
    } else {
      ::Sleep(pause);
      pause = std::min(pause * 2, kLongestPause);
    }
  }
  return std::nullopt;
}

WriteOutcome outcome(WriteOutcome::Kind kind, HostError error, std::string_view reason) {
  WriteOutcome result;
  result.kind = kind;
  result.error = error;
  result.reason = reason;
  return result;
}

}  // namespace

WriteOutcome writeFailure(unsigned long error) {
  constexpr WriteOutcome::Kind kLost = WriteOutcome::Kind::kLost;
  constexpr WriteOutcome::Kind kHard = WriteOutcome::Kind::kHardFailure;
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return outcome(kLost, HostError::kFailure, "No space left on device");
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return outcome(kLost, HostError::kFailure, "Broken pipe");
    case ERROR_INVALID_HANDLE:
    case ERROR_ACCESS_DENIED:  // a handle without write access
      return outcome(kLost, HostError::kFailure, "Bad file descriptor");
    case ERROR_CRC:
    case ERROR_GEN_FAILURE:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
      return outcome(kHard, HostError::kFailure, systemReason(error));
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
      return outcome(kHard, HostError::kNoDevice, systemReason(error));
    case ERROR_WRITE_PROTECT:
      return outcome(kHard, HostError::kAccessDenied, systemReason(error));
    default:
      return outcome(kLost, HostError::kFailure, systemReason(error));
  }
}

Win32StandardOutput::Win32StandardOutput()
    : Win32StandardOutput(::GetStdHandle(STD_OUTPUT_HANDLE), ::GetStdHandle(STD_ERROR_HANDLE)) {}

Win32StandardOutput::Win32StandardOutput(void* output, void* error)
    : output_(output), error_(error), console_(isConsoleHandle(output)) {}

WriteOutcome Win32StandardOutput::writeBytes(std::string_view bytes) {
  std::size_t written = 0;
  const std::optional<DWORD> error = writeWhole(output_, bytes.data(), bytes.size(), written);
  if (!error) return {};
  WriteOutcome failed = writeFailure(*error);
  failed.written = written;
  return failed;
}

// A failure here has nowhere left to be told.
void Win32StandardOutput::writeDiagnostic(std::string_view line) {
  for (const std::string_view piece : {line, std::string_view("\n")}) {
    std::size_t written = 0;
    if (writeWhole(error_, piece.data(), piece.size(), written)) return;
  }
}

}  // namespace voltally::platform
