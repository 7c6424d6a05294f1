/*
 * Runs Win32StandardOutput against real handles: plain files, a pipe without a reader, a named
 * pipe that does not wait and a file opened for reading only. A table then checks how
 * writeFailure() sorts system errors. The output object only borrows its handles, so the helpers
 * that own them are declared before it and outlive it. Standard error is played by a second file,
 * read back to see which diagnostics came out.
 */
#include "platform/standard_output_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "platform/wide_text_win32.h"
#include "report/console_writer.h"
#include "testing/temporary_folder.h"

namespace voltally::platform {
namespace {

// A file of the test's own, open for writing and read back whole.
class OutputFile {
 public:
  // Sharing for reading lets bytes() open the file a second time while this handle is still
  // writing. CREATE_ALWAYS empties a file left under the same name.
  explicit OutputFile(const std::string& path)
      : path_(apiPath(path)),
        handle_(::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OutputFile() { ::CloseHandle(handle_); }
  // A copy would close the same handle twice.
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  HANDLE handle() const { return handle_; }
  std::string bytes() const {
    // Must share for writing, since `handle_` is still open with write access; without that the
    // open fails with a sharing violation.
    const HANDLE reader =
        ::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string all;
    char buffer[4096];
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with 0 bytes, so the count ends the loop as well as a
    // failure.
    while (::ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0)
      all.append(buffer, got);
    ::CloseHandle(reader);
    return all;
  }

 private:
  // Declared before `handle_`, whose initializer reads it: members are initialized in order of
  // declaration.
  std::wstring path_;
  HANDLE handle_;
};

// A pipe whose reading end is closed before anything is written.
class ClosedPipe {
 public:
  ClosedPipe() {
    HANDLE reader = nullptr;
    // If no pipe can be made, `writer_` stays null, which the test asserts against before using
    // it.
    if (::CreatePipe(&reader, &writer_, nullptr, 0)) ::CloseHandle(reader);
  }
  ~ClosedPipe() { ::CloseHandle(writer_); }
  ClosedPipe(const ClosedPipe&) = delete;
  ClosedPipe& operator=(const ClosedPipe&) = delete;
  HANDLE writer() const { return writer_; }

 private:
  HANDLE writer_ = nullptr;
};

TEST(Win32StandardOutputTest, AFileGetsEveryByteUntranslated) {
  TemporaryFolder folder;
  OutputFile out(folder.pathOf("STATS.TXT"));
  OutputFile errors(folder.pathOf("errors"));
  Win32StandardOutput output(out.handle(), errors.handle());
  EXPECT_FALSE(output.isConsole());
  std::string all;
  // Covers the values that text mode would treat specially: 10, 13 and 26. The counter is an int
  // because a byte could not reach 256 to end the loop.
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  ASSERT_EQ(output.writeBytes(all).kind, WriteOutcome::Kind::kWritten);
  EXPECT_EQ(out.bytes(), all);  // LF stays LF, Ctrl-Z ends nothing
  output.writeDiagnostic("voltally: a line");
  EXPECT_EQ(errors.bytes(), "voltally: a line\n");
}

TEST(Win32StandardOutputTest, AClosedPipeEndsTheRunWithOneLineAndStatusOne) {
  TemporaryFolder folder;
  ClosedPipe pipe;
  ASSERT_NE(pipe.writer(), nullptr);
  OutputFile errors(folder.pathOf("errors"));
  Win32StandardOutput output(pipe.writer(), errors.handle());
  EXPECT_FALSE(output.isConsole());
  const WriteOutcome lost = output.writeBytes("x");
  EXPECT_EQ(lost.kind, WriteOutcome::Kind::kLost);
  EXPECT_EQ(lost.reason, "Broken pipe");

  // The direct write above put nothing in `errors`, as writeBytes() only returns its failure. The
  // line checked below therefore comes from the writer alone, once, although two report lines were
  // lost.
  ConsoleWriter console(output, nullptr);
  console.writeLine("1) Communications");
  console.writeLine("2) Games");
  EXPECT_EQ(console.endRun(), 1);
  EXPECT_EQ(errors.bytes(), "voltally: the report could not be written whole: Broken pipe\n");
}

// A handle opened for reading only loses the report as a closed one does.
// A pipe whose writing end does not wait (PIPE_NOWAIT) and whose reader
// starts late: each write takes what fits, or nothing, and the report is
// waited for as on a pipe that blocks.
TEST(Win32StandardOutputTest, APipeThatDoesNotWaitGetsTheWholeReport) {
  // The process id keeps test runs going on at the same time from meeting on one pipe name.
  const std::wstring name =
      L"\\\\.\\pipe\\voltally-test-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE reader = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1,
                                           4096, 4096, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const HANDLE writer =
      ::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // Only the writing end stops waiting; the reading end was made without PIPE_NOWAIT, so its
  // ReadFile blocks until data comes or the writer closes.
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  ASSERT_TRUE(::SetNamedPipeHandleState(writer, &mode, nullptr, nullptr));
  std::string report;
  // More than five times the 4096 bytes asked for as the pipe's buffer, so the report should not
  // fit in one go.
  for (int line = 0; report.size() < 23600; ++line) {
    report += " " + std::to_string(line) + ") Communications Programs      1,234,567\r\n";
  }
  std::string received;
  // The late start is meant to leave the writer facing a full pipe. Its pauses of 1, 2, 4, 8, 16
  // and 32 ms and then 50 ms each pass the 200 ms at the ninth, after 213 ms.
  std::thread late_reader([&] {
    ::Sleep(200);
    char buffer[1000];
    DWORD got = 0;
    while (::ReadFile(reader, buffer, sizeof buffer, &got, nullptr)) received.append(buffer, got);
  });
  TemporaryFolder folder;
  OutputFile errors(folder.pathOf("errors"));
  Win32StandardOutput output(writer, errors.handle());
  const WriteOutcome outcome = output.writeBytes(report);
  ::CloseHandle(writer);
  // The reader's loop ends when ReadFile fails, which happens once the writer is closed and the
  // pipe drained. Joining before that close would wait forever. `received` is read only after the
  // join, when no other thread touches it.
  late_reader.join();
  ::CloseHandle(reader);
  EXPECT_EQ(outcome.kind, WriteOutcome::Kind::kWritten) << outcome.reason;
  EXPECT_EQ(received.size(), report.size());
  EXPECT_TRUE(received == report);
}

TEST(Win32StandardOutputTest, AHandleWithoutWriteAccessIsABadFileDescriptor) {
  TemporaryFolder folder;
  // The file has to exist already, because OPEN_EXISTING below does not make one.
  folder.writeFile("STATS.TXT", "");
  const HANDLE read_only =
      ::CreateFileW(apiPath(folder.pathOf("STATS.TXT")).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(read_only, INVALID_HANDLE_VALUE);
  OutputFile errors(folder.pathOf("errors"));
  Win32StandardOutput output(read_only, errors.handle());
  EXPECT_FALSE(output.isConsole());
  // WriteFile refuses this handle with ERROR_ACCESS_DENIED, which writeFailure() tells in the same
  // words as an invalid handle.
  const WriteOutcome lost = output.writeBytes("x");
  EXPECT_EQ(lost.kind, WriteOutcome::Kind::kLost);
  EXPECT_EQ(lost.reason, "Bad file descriptor");
  ::CloseHandle(read_only);
}

TEST(Win32StandardOutputTest, WriteFailuresAsThePosixBuildTellsThem) {
  struct Row {
    DWORD error;
    WriteOutcome::Kind kind;
    HostError host;      // for a hard failure
    const char* reason;  // "" for the system's own words
  };
  constexpr WriteOutcome::Kind kLost = WriteOutcome::Kind::kLost;
  constexpr WriteOutcome::Kind kHard = WriteOutcome::Kind::kHardFailure;
  // clang-format off
  const Row kRows[] = {
      // error                    outcome  host                      reason
      {ERROR_DISK_FULL,           kLost,   HostError::kFailure,      "No space left on device"},
      {ERROR_HANDLE_DISK_FULL,    kLost,   HostError::kFailure,      "No space left on device"},
      {ERROR_NO_DATA,             kLost,   HostError::kFailure,      "Broken pipe"},
      {ERROR_BROKEN_PIPE,         kLost,   HostError::kFailure,      "Broken pipe"},
      {ERROR_INVALID_HANDLE,      kLost,   HostError::kFailure,      "Bad file descriptor"},
      {ERROR_ACCESS_DENIED,       kLost,   HostError::kFailure,      "Bad file descriptor"},
      {ERROR_CRC,                 kHard,   HostError::kFailure,      ""},
      {ERROR_NOT_READY,           kHard,   HostError::kNoDevice,     ""},
      {ERROR_WRITE_PROTECT,       kHard,   HostError::kAccessDenied, ""},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.error);
    const WriteOutcome outcome = writeFailure(row.error);
    EXPECT_EQ(outcome.kind, row.kind);
    // For a loss, `error` carries no meaning of its own, so the host error is compared for hard
    // failures alone.
    if (row.kind == kHard) {
      EXPECT_EQ(outcome.error, row.host);
    }
    if (*row.reason != '\0') {
      EXPECT_EQ(outcome.reason, row.reason);
    } else {
      // The system's wording depends on its language, so only its shape is checked: not empty, and
      // the line end trimmed. The check stays within the row because the next system message
      // overwrites the buffer `reason` points into.
      EXPECT_FALSE(outcome.reason.empty());
      EXPECT_NE(outcome.reason.back(), '\n');
    }
  }
}

}  // namespace
}  // namespace voltally::platform
