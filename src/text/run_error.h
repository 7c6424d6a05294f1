// RunError is the program's one error signal: an ErrorCode and its fixed
// message. The operation that fails throws it, so that its destination keeps
// its old value. It is caught in few places, each named: the report run's
// step loop (run/step_loop.h), which routes it to the current stage handler;
// the check, which takes it as a value through signalOf (check/
// check_context.h); and the read-ahead hint of InputChannels::expect, which
// passes over a name that the open would refuse anyway.
#pragma once

#include <cstdint>
#include <string_view>

namespace voltally {

// The closed set of codes the program can raise. The numbers are the host's
// own and appear nowhere else; each message is looked up in run_error.cpp.
enum class ErrorCode : std::uint8_t {
  kIllegalFunctionCall = 5,          // bad argument; a text past 32,766 bytes
  kOverflow = 6,                     // a number that does not fit
  kOutOfMemory = 7,                  // no memory for a channel
  kTypeMismatch = 13,                // a type character the number cannot take
  kOutOfStringSpace = 14,            // no storage for a new text
  kDeviceTimeout = 24,               // a device not ready
  kDeviceFault = 25,                 // write fault
  kOutOfPaper = 27,                  // printer out of paper
  kBadFileNameOrNumber = 52,         // empty name, bad or free channel number
  kFileNotFound = 53,                // the open was refused
  kBadFileMode = 54,                 // a device that cannot be read
  kFileAlreadyOpen = 55,             // the channel number is in use
  kDeviceIoError = 57,               // any other device failure
  kInputPastEndOfFile = 62,          // a read found the end of the data
  kBadFileName = 64,                 // a name that breaks the naming rules
  kDeviceUnavailable = 68,           // no such drive or device
  kPermissionDenied = 70,            // refused by a lock or a protected medium
  kDiskNotReady = 71,                // a disk not ready
  kDiskMediaError = 72,              // a medium the driver does not know
  kAdvancedFeatureUnavailable = 73,  // no shared opens on this system
  kPathFileAccessError = 75,         // an open or read refused for another reason
  kPathNotFound = 76,                // a folder of the path does not exist
};

// The fixed message text of a code, exactly as the report shows it.
std::string_view errorMessage(ErrorCode code);

class RunError {
 public:
  explicit RunError(ErrorCode code) : code_(code) {}

  ErrorCode code() const { return code_; }
  int number() const { return static_cast<int>(code_); }
  std::string_view message() const { return errorMessage(code_); }

 private:
  ErrorCode code_;
};

// Throws RunError(code): for a function that raises in several places, where
// the throw would crowd its branches. Not the C library's raise().
[[noreturn]] void raiseRunError(ErrorCode code);

}  // namespace voltally
