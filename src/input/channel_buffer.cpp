/*
 * Bytes move from the host into one buffer by refill, out of it singly by takeByteSlowly or in
 * runs by appendBuffered, and into the text of the current read. index_ and fill_ bound what is
 * still to be taken, and the host is read again only once they meet. Once end_of_data_ is set, it
 * stays set and no further host read is made.
 */
#include "input/channel_buffer.h"

#include <cstring>

#include "text/run_error.h"

namespace voltally {
namespace {

// The lock is tested first, so a locked device also gives kPermissionDenied.
ErrorCode readFailure(platform::HostError error, bool device) {
  if (error == platform::HostError::kLocked) return ErrorCode::kPermissionDenied;
  return device ? ErrorCode::kDeviceIoError : ErrorCode::kPathFileAccessError;
}

}  // namespace

ChannelBuffer::Buffers::Buffers(std::size_t capacity)
    : capacity(capacity), bytes(new char[capacity + LineBits::kPadding]), words(capacity) {}

// Members are set in the order of their declaration, which matters here: capacity_ needs device_,
// buffers_ needs capacity_, and line_bits_ and text_ refer into buffers_. Buffers of another
// capacity are freed and replaced.
ChannelBuffer::ChannelBuffer(platform::FileSystem& files, platform::FileHandle handle, bool device,
                             std::unique_ptr<Buffers> buffers)
    : files_(files),
      handle_(handle),
      device_(device),
      capacity_(device ? kDeviceBufferSize : kDiskBufferSize),
      buffers_(buffers && buffers->capacity == capacity_ ? std::move(buffers)
                                                         : std::make_unique<Buffers>(capacity_)),
      line_bits_(buffers_->bytes.get(), buffers_->words),
      text_(buffers_->text) {}

ChannelBuffer::~ChannelBuffer() {
  if (open_) files_.close(handle_);
}

void ChannelBuffer::close() {
  // Cleared before the host is asked, so that the destructor does not close the handle again after
  // a throw below.
  open_ = false;
  const platform::HostError error = files_.close(handle_);
  if (error == platform::HostError::kLocked) throw RunError(ErrorCode::kPermissionDenied);
  if (error != platform::HostError::kNone) throw RunError(ErrorCode::kPathFileAccessError);
}

void ChannelBuffer::refill() {
  const platform::ReadResult result = files_.read(handle_, buffers_->bytes.get(), capacity_);
  if (result.error != platform::HostError::kNone)
    throw RunError(readFailure(result.error, device_));
  // Reached only after a good read; on a failure index_ still equals fill_, and the next takeByte
  // tries the host again.
  index_ = 0;
  fill_ = static_cast<std::uint32_t>(result.count);
  line_bits_.startOver(fill_);
  if (fill_ == 0) end_of_data_ = true;
}

int ChannelBuffer::takeByteSlowly() {
  if (end_of_data_) return kEndOfData;
  if (index_ == fill_) {
    refill();
    if (end_of_data_) return kEndOfData;
  }
  const auto byte = static_cast<unsigned char>(bytes()[index_++]);
  if (byte == kCtrlZ && !device_) {
    // Nothing from here on is delivered; dropping the buffered rest keeps
    // the inline path of takeByte away from it.
    end_of_data_ = true;
    // The Ctrl-Z was already counted as taken: found at 7, it leaves both at 8.
    fill_ = index_;
    return kEndOfData;
  }
  return byte;
}

void ChannelBuffer::append(int byte) {
  if (length_ == kMaxReadLength) throw RunError(ErrorCode::kIllegalFunctionCall);
  text_[length_++] = static_cast<char>(byte);
}

// `stop` must lie between the next byte and the end of the buffered ones; an earlier one would
// turn the count into a huge number. A Ctrl-Z is not looked for here.
void ChannelBuffer::appendBuffered(const char* stop) {
  const char* const start = bytes() + index_;
  const auto count = static_cast<std::size_t>(stop - start);
  const std::size_t room = kMaxReadLength - length_;
  if (count > room) {
    // With 32760 bytes collected there is room for 6, so a run of 10 moves index_ on by 7 before
    // the error.
    index_ += static_cast<std::uint32_t>(room + 1);  // the byte that did not fit was taken
    throw RunError(ErrorCode::kIllegalFunctionCall);
  }
  std::memcpy(text_.data() + length_, start, count);
  length_ += count;
  index_ += static_cast<std::uint32_t>(count);
}

}  // namespace voltally
