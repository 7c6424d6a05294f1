// What a host open gave, as a short text that a test compares whole: the
// kind of what opened ("file", "device", "terminal") or why it was refused
// ("file not found", "locked", ...); and what inspect() found. Tests only.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace voltally::platform {

inline std::string describe(const OpenedFile& opened) {
  switch (opened.error) {
    case HostError::kNone:
      break;
    case HostError::kFileNotFound:
      return "file not found";
    case HostError::kFolderNotFound:
      return "folder not found";
    case HostError::kNotAFile:
      return "not a file";
    case HostError::kAccessDenied:
      return "access denied";
    case HostError::kLocked:
      return "locked";
    case HostError::kNoHandle:
      return "no handle";
    case HostError::kBadName:
      return "bad name";
    case HostError::kNoDevice:
      return "no device";
    case HostError::kFailure:
      return "failure";
  }
  switch (opened.kind) {
    case FileKind::kRegularFile:
      return "file";
    case FileKind::kCharacterDevice:
      return "device";
    case FileKind::kTerminal:
      return "terminal";
  }
  return "?";
}

// What inspect() found, in the same words: "file of 3", "folder",
// "device", "other", or "missing: " and the refusal.
inline std::string describe(const EntryStatus& status) {
  switch (status.type) {
    case EntryType::kFile:
      return "file of " + std::to_string(status.size);
    case EntryType::kFolder:
      return "folder";
    case EntryType::kDevice:
      return "device";
    case EntryType::kOther:
      return "other";
    case EntryType::kMissing:
      break;
  }
  OpenedFile refused;
  refused.error = status.error;
  return "missing: " + describe(refused);
}

}  // namespace voltally::platform
