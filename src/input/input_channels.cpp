/*
 * Turns MS-DOS names and channel numbers into open channels, and host errors into numbered
 * RunErrors. An open resolves the name through the DriveMap, gets a handle from the host, wraps it
 * in an InputChannel and stores that last, so a refusal leaves the table as it was. Reads and
 * closes then find the stored channel by its number. The DriveMap from the first open serves later
 * opens and hints, and the buffers of a channel ended by close pass to the next open.
 */
#include "input/input_channels.h"

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "input/dos_name.h"
#include "input/drive_map.h"
#include "input/input_channel.h"
#include "platform/file_system.h"
#include "text/run_error.h"

namespace voltally {
namespace {

using platform::HostError;

// Guards the index into channels_, which has 256 slots: 0 would fit but is no channel, while -1 or
// 256 would fall outside the array.
bool isChannelNumber(std::int16_t channel) {
  return channel >= InputChannels::kFirstChannel && channel <= InputChannels::kLastChannel;
}

// Expects a real error: kNone would come out as 53 too, like the errors that have no closer code,
// such as kNoHandle.
ErrorCode openRefusal(HostError error) {
  switch (error) {
    case HostError::kFolderNotFound:
      return ErrorCode::kPathNotFound;
    case HostError::kNotAFile:
    case HostError::kAccessDenied:
      return ErrorCode::kPathFileAccessError;
    case HostError::kLocked:
      return ErrorCode::kPermissionDenied;
    case HostError::kBadName:
      return ErrorCode::kBadFileName;
    case HostError::kNoDevice:
      return ErrorCode::kDeviceUnavailable;
    case HostError::kNone:
    case HostError::kFileNotFound:
    case HostError::kNoHandle:
    case HostError::kFailure:
      break;
  }
  return ErrorCode::kFileNotFound;
}

// Only the keyboard reaches the host. The other devices throw before a handle exists, so there is
// none to give back.
platform::OpenedFile openDevice(platform::FileSystem& files, DosDevice device) {
  switch (device) {
    case DosDevice::kKeyboard:
      return files.openKeyboard();
    case DosDevice::kScreen:
    case DosDevice::kConsole:
    case DosDevice::kLpt1:
    case DosDevice::kLpt2:
    case DosDevice::kLpt3:
      throw RunError(ErrorCode::kBadFileMode);  // output devices
    case DosDevice::kNone:
    case DosDevice::kCom1:
    case DosDevice::kCom2:
    case DosDevice::kPipe:
      break;
  }
  throw RunError(ErrorCode::kDeviceUnavailable);  // no serial ports or pipes on this host
}

}  // namespace

InputChannels::InputChannels(platform::FileSystem& files) : files_(files) {}

// Defined here, where DriveMap is a complete type, as the unique_ptr to it needs that to delete
// it. The file system must still be alive.
InputChannels::~InputChannels() { closeAll(); }

void InputChannels::openForReading(std::string_view name, std::int16_t channel) {
  // Kept even when this open is refused further down, so expect can work from then on.
  if (!drives_) drives_ = std::make_unique<DriveMap>(files_);
  const DosName resolved = resolveDosName(name, drives_->context());
  if (!isChannelNumber(channel)) throw RunError(ErrorCode::kBadFileNameOrNumber);
  if (channels_[channel]) throw RunError(ErrorCode::kFileAlreadyOpen);
  // The host, like MS-DOS, takes such a name as its folder, so no file lies there.
  if (resolved.names_folder) throw RunError(ErrorCode::kFileNotFound);

  const platform::OpenedFile opened = resolved.device == DosDevice::kNone
                                          ? drives_->openReadOnly(resolved)
                                          : openDevice(files_, resolved.device);
  if (opened.error != HostError::kNone) throw RunError(openRefusal(opened.error));
  std::unique_ptr<InputChannel> open_channel;
  // Nothing owns the handle until the channel is built, so a failed allocation has to close it
  // here.
  try {
    open_channel = std::make_unique<InputChannel>(files_, opened.handle,
                                                  opened.kind != platform::FileKind::kRegularFile,
                                                  std::move(spare_buffers_));
  } catch (const std::bad_alloc&) {
    files_.close(opened.handle);
    throw RunError(ErrorCode::kOutOfMemory);
  }
  // On a refusal the channel's destructor gives the handle back.
  if (opened.kind == platform::FileKind::kTerminal &&
      files_.enterRawMode(opened.handle) != HostError::kNone) {
    throw RunError(ErrorCode::kDeviceIoError);
  }
  // Stored only after the last step that can throw; otherwise a terminal that refuses raw mode
  // would leave the number taken.
  channels_[channel] = std::move(open_channel);
}

// Only a name that resolves without a folder's listing is passed on: the
// hint must read nothing that the open would not. A name that the open would
// refuse gets no hint; a shortage of memory is told as anywhere else.
void InputChannels::expect(std::string_view name) {
  // Also false before the first open, when drives_ is still null; the code below uses drives_
  // without a check.
  if (!readsAhead()) return;
  std::optional<std::string> path;
  try {
    const DosName resolved = resolveDosName(name, drives_->context());
    if (resolved.device != DosDevice::kNone || resolved.names_folder) return;
    path = drives_->likelyPath(resolved);
  } catch (const RunError& refusal) {
    if (refusal.code() == ErrorCode::kOutOfMemory) throw;
    return;
  }
  if (path) files_.expectRead(*path);
}

InputChannel& InputChannels::openChannel(std::int16_t channel) {
  if (!isChannelNumber(channel) || !channels_[channel]) {
    throw RunError(ErrorCode::kBadFileNameOrNumber);
  }
  return *channels_[channel];
}

std::string_view InputChannels::readItem(std::int16_t channel) {
  return openChannel(channel).readItem();
}

void InputChannels::close(std::int16_t channel) {
  if (!isChannelNumber(channel) || !channels_[channel]) return;
  // Taken out of the table first, so the number is free even when the host's close throws.
  const std::unique_ptr<InputChannel> closing = std::move(channels_[channel]);
  closing->close();
  spare_buffers_ = std::move(*closing).takeBuffers();
}

void InputChannels::release(std::int16_t channel) {
  if (isChannelNumber(channel)) channels_[channel].reset();
}

void InputChannels::closeAll() {
  // Uses reset, not close, because the destructor comes through here and an exception leaving it
  // would end the program.
  for (std::unique_ptr<InputChannel>& channel : channels_) channel.reset();
}

}  // namespace voltally
