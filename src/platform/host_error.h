// Why the host refused or failed a request, in the few kinds the layers
// above tell apart; each implementation maps its own failures onto these.
#pragma once

#include <cstdint>

namespace voltally::platform {

enum class HostError : std::uint8_t {
  kNone,
  kFileNotFound,    // the entry does not exist, its folder does
  kFolderNotFound,  // a folder on the way is missing or is not a folder
  kNotAFile,        // a folder, FIFO, socket: neither a file nor a character device
  kAccessDenied,    // refused by permissions
  kLocked,          // refused by another program's lock
  kNoHandle,        // no free file handle
  kBadName,         // the host cannot take the path (too long, a loop of links)
  kNoDevice,        // the device does not exist for this process
  kFailure,         // an input/output failure or anything else
};

}  // namespace voltally::platform
