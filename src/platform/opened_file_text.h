// What a host open gave, as a short text that a test compares whole: the
// kind of what opened ("file", "device", "terminal") or why it was refused
// ("file not found", "locked", ...). Tests only.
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

}  // namespace voltally::platform
