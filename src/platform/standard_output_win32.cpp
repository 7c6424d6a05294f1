#include "platform/standard_output_win32.h"

#include <windows.h>

namespace voltally::platform {
namespace {

bool isConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// The system's own words for an error, without the period and line end.
std::string systemReason(DWORD error) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
      nullptr);
  std::string reason = length > 0 ? std::string(text, length) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "system error " + std::to_string(error) : reason;
}

WriteOutcome outcome(WriteOutcome::Kind kind, ErrorCode code, std::string reason) {
  WriteOutcome result;
  result.kind = kind;
  result.code = code;
  result.reason = std::move(reason);
  return result;
}

}  // namespace

WriteOutcome writeFailure(unsigned long error) {
  constexpr WriteOutcome::Kind kLost = WriteOutcome::Kind::kLost;
  constexpr WriteOutcome::Kind kHard = WriteOutcome::Kind::kHardFailure;
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return outcome(kLost, ErrorCode::kDeviceIoError, "No space left on device");
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return outcome(kLost, ErrorCode::kDeviceIoError, "Broken pipe");
    case ERROR_INVALID_HANDLE:
      return outcome(kLost, ErrorCode::kDeviceIoError, "Bad file descriptor");
    case ERROR_CRC:
    case ERROR_GEN_FAILURE:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
      return outcome(kHard, ErrorCode::kDeviceIoError, systemReason(error));
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
      return outcome(kHard, ErrorCode::kDeviceUnavailable, systemReason(error));
    case ERROR_WRITE_PROTECT:
      return outcome(kHard, ErrorCode::kPermissionDenied, systemReason(error));
    default:
      return outcome(kLost, ErrorCode::kDeviceIoError, systemReason(error));
  }
}

Win32StandardOutput::Win32StandardOutput()
    : Win32StandardOutput(::GetStdHandle(STD_OUTPUT_HANDLE), ::GetStdHandle(STD_ERROR_HANDLE)) {}

Win32StandardOutput::Win32StandardOutput(void* output, void* error)
    : output_(output), error_(error), console_(isConsoleHandle(output)) {}

WriteOutcome Win32StandardOutput::writeBytes(std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // A report's texts are short; the cap only keeps the count in a DWORD.
    const DWORD count = static_cast<DWORD>(left < 0x10000000 ? left : 0x10000000);
    DWORD written = 0;
    const BOOL done = ::WriteFile(output_, next, count, &written, nullptr);
    if (!done || written == 0) {
      WriteOutcome failed =
          done ? outcome(WriteOutcome::Kind::kLost, ErrorCode::kDeviceIoError, "short write")
               : writeFailure(::GetLastError());
      failed.written = bytes.size() - left;
      return failed;
    }
    next += written;
    left -= written;
  }
  return {};
}

void Win32StandardOutput::writeDiagnostic(std::string_view line) {
  std::string text(line);
  text += '\n';
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    if (!::WriteFile(error_, next, static_cast<DWORD>(left), &written, nullptr) || written == 0) {
      return;  // nowhere left to complain to
    }
    next += written;
    left -= written;
  }
}

}  // namespace voltally::platform
