/*
 * Carries whole buffers out through write(2), whose calls may take part, be interrupted or be
 * refused for the moment. Both write methods loop over what is left, retry after EINTR and wait in
 * poll when a non-blocking descriptor is full. On other failures writeBytes() returns an outcome,
 * while writeDiagnostic() gives up silently.
 */
#include "platform/standard_output_posix.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace voltally::platform {
namespace {

constexpr int kStandardError = 2;

// Failures of the device itself are raised; everything else (a full disk, a
// pipe whose reader left, a closed descriptor) only loses the bytes.
WriteOutcome failureOutcome(int error_number) {
  WriteOutcome outcome;
  // Points into strerror's own storage, which a later strerror call may overwrite.
  outcome.reason = std::strerror(error_number);
  switch (error_number) {
    case EIO:
      outcome.kind = WriteOutcome::Kind::kHardFailure;
      outcome.error = HostError::kFailure;
      break;
    case ENXIO:
    case ENODEV:
      outcome.kind = WriteOutcome::Kind::kHardFailure;
      outcome.error = HostError::kNoDevice;
      break;
    case EROFS:
      outcome.kind = WriteOutcome::Kind::kHardFailure;
      outcome.error = HostError::kAccessDenied;
      break;
    default:
      outcome.kind = WriteOutcome::Kind::kLost;
      break;
  }
  return outcome;
}

void waitUntilWritable(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  // Waits without a time limit. An error or hang-up on the descriptor also ends the poll, and the
  // next write then reports it.
  while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

PosixStandardOutput::PosixStandardOutput(int descriptor)
    : fd_(descriptor), console_(isatty(descriptor) == 1) {}

WriteOutcome PosixStandardOutput::writeBytes(std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = write(fd_, next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<std::size_t>(written);
      continue;
    }
    WriteOutcome failed;
    // A write of 0 sets no errno, so the reason is a fixed text.
    if (written == 0) {
      failed = {WriteOutcome::Kind::kLost, HostError::kFailure, "short write"};
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitUntilWritable(fd_);
      continue;
    } else {
      failed = failureOutcome(errno);
    }
    // Of 10 bytes, 4 taken and then a full disk leave `left` at 6 and `written` at 4.
    failed.written = bytes.size() - left;
    return failed;
  }
  return {};
}

void PosixStandardOutput::writeDiagnostic(std::string_view line) {
  // The line feed goes out as a piece of its own, which spares building a joined string.
  for (const std::string_view piece : {line, std::string_view("\n")}) {
    const char* next = piece.data();
    std::size_t left = piece.size();
    while (left > 0) {
      const ssize_t written = write(kStandardError, next, left);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        waitUntilWritable(kStandardError);
        continue;
      }
      if (written <= 0) return;  // nowhere left to complain to
      next += written;
      left -= static_cast<std::size_t>(written);
    }
  }
}

}  // namespace voltally::platform
