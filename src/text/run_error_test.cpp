/*
 * Checks that an error built from a code gives back the expected number and message. The expected
 * values are written out a second time here, apart from the enum and the lookup table, so a change
 * to either that is not repeated here fails the test.
 */
#include "text/run_error.h"

#include <gtest/gtest.h>

namespace voltally {
namespace {

// The loop walks these rows, not the enum, so a new code is tested only once it has a row here.
TEST(RunErrorTest, EveryCodeHasItsOwnMessage) {
  struct Row {
    ErrorCode code;
    int number;
    std::string_view message;
  };
  // clang-format off
  const Row kRows[] = {
      // code                                     number  message
      {ErrorCode::kIllegalFunctionCall,           5,      "Illegal function call"},
      {ErrorCode::kOverflow,                      6,      "Overflow"},
      {ErrorCode::kOutOfMemory,                   7,      "Out of memory"},
      {ErrorCode::kTypeMismatch,                  13,     "Type mismatch"},
      {ErrorCode::kOutOfStringSpace,              14,     "Out of string space"},
      {ErrorCode::kDeviceTimeout,                 24,     "Device timeout"},
      {ErrorCode::kDeviceFault,                   25,     "Device fault"},
      {ErrorCode::kOutOfPaper,                    27,     "Out of paper"},
      {ErrorCode::kBadFileNameOrNumber,           52,     "Bad file name or number"},
      {ErrorCode::kFileNotFound,                  53,     "File not found"},
      {ErrorCode::kBadFileMode,                   54,     "Bad file mode"},
      {ErrorCode::kFileAlreadyOpen,               55,     "File already open"},
      {ErrorCode::kDeviceIoError,                 57,     "Device I/O error"},
      {ErrorCode::kInputPastEndOfFile,            62,     "Input past end of file"},
      {ErrorCode::kBadFileName,                   64,     "Bad file name"},
      {ErrorCode::kDeviceUnavailable,             68,     "Device unavailable"},
      {ErrorCode::kPermissionDenied,              70,     "Permission denied"},
      {ErrorCode::kDiskNotReady,                  71,     "Disk not ready"},
      {ErrorCode::kDiskMediaError,                72,     "Disk-media error"},
      {ErrorCode::kAdvancedFeatureUnavailable,    73,     "Advanced feature unavailable"},
      {ErrorCode::kPathFileAccessError,           75,     "Path/File access error"},
      {ErrorCode::kPathNotFound,                  76,     "Path not found"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    // Names the row in a failure message by its number; the expectations do not stop the loop, so
    // several rows can fail in one run.
    SCOPED_TRACE(row.number);
    RunError error(row.code);
    EXPECT_EQ(error.number(), row.number);
    // Goes through the lookup in errorMessage: a code with no row there would give "Unprintable
    // error" and fail here.
    EXPECT_EQ(error.message(), row.message);
  }
}

}  // namespace
}  // namespace voltally
