/*
 * Turns an error code into its fixed message and throws the error that carries it. A RunError
 * stores only the code; its message() searches the constant table here on each call. The views
 * handed out point at string literals, so they outlive the exception.
 */
#include "text/run_error.h"

#include <array>
#include <utility>

namespace voltally {
namespace {

// The size must follow the rows: one row too many fails to compile, while one too few leaves a
// last entry with code 0 and an empty message.
constexpr std::array<std::pair<ErrorCode, std::string_view>, 22> kErrorMessages = {{
    {ErrorCode::kIllegalFunctionCall, "Illegal function call"},
    {ErrorCode::kOverflow, "Overflow"},
    {ErrorCode::kOutOfMemory, "Out of memory"},
    {ErrorCode::kTypeMismatch, "Type mismatch"},
    {ErrorCode::kOutOfStringSpace, "Out of string space"},
    {ErrorCode::kDeviceTimeout, "Device timeout"},
    {ErrorCode::kDeviceFault, "Device fault"},
    {ErrorCode::kOutOfPaper, "Out of paper"},
    {ErrorCode::kBadFileNameOrNumber, "Bad file name or number"},
    {ErrorCode::kFileNotFound, "File not found"},
    {ErrorCode::kBadFileMode, "Bad file mode"},
    {ErrorCode::kFileAlreadyOpen, "File already open"},
    {ErrorCode::kDeviceIoError, "Device I/O error"},
    {ErrorCode::kInputPastEndOfFile, "Input past end of file"},
    {ErrorCode::kBadFileName, "Bad file name"},
    {ErrorCode::kDeviceUnavailable, "Device unavailable"},
    {ErrorCode::kPermissionDenied, "Permission denied"},
    {ErrorCode::kDiskNotReady, "Disk not ready"},
    {ErrorCode::kDiskMediaError, "Disk-media error"},
    {ErrorCode::kAdvancedFeatureUnavailable, "Advanced feature unavailable"},
    {ErrorCode::kPathFileAccessError, "Path/File access error"},
    {ErrorCode::kPathNotFound, "Path not found"},
}};

}  // namespace

std::string_view errorMessage(ErrorCode code) {
  for (const auto& [row_code, message] : kErrorMessages) {
    if (row_code == code) return message;
  }
  return "Unprintable error";  // unreachable: the enum is closed
}

// Never returns, so makeText and repeatChar can end a catch block with it and need no return value
// there.
void raiseRunError(ErrorCode code) { throw RunError(code); }

}  // namespace voltally
