// FileSystem is the host's file service as the input layer sees it: the
// working directory and drives, folder listings, read-only opens that never
// block, reads, closes and raw mode for terminals, all on host paths. The real
// ones are PosixFileSystem and Win32FileSystem; tests use MemoryFileSystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_error.h"

namespace voltally::platform {

// On a host whose paths are code page 437, a character of a folder's name
// that code page 437 has no byte for stands in a host path as this byte and
// the character's UTF-16 unit in four capital hex digits ("\x01" "0414" for
// U+0414). No MS-DOS name holds the byte, so only the working directory's own
// folders, which are used as they are, can hold one.
inline constexpr char kWideEscape = '\x01';
inline constexpr std::size_t kWideEscapeDigits = 4;

enum class FileKind : std::uint8_t {
  kRegularFile,
  kCharacterDevice,  // a character device that is not a terminal
  kTerminal,         // a character device that is a terminal (a console)
};

// An open file as the host names it, a descriptor or a handle, in an integer
// that can hold either.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFileHandle = -1;

struct OpenedFile {
  HostError error = HostError::kNone;  // when not kNone, the other fields mean nothing
  FileHandle handle = kNoFileHandle;
  FileKind kind = FileKind::kRegularFile;
};

// What lies at a path, as inspect() finds it without opening it.
enum class EntryType : std::uint8_t {
  kMissing,  // nothing, or nothing the host lets us see: `error` says which
  kFile,     // a regular file
  kFolder,
  kDevice,  // a character device, a terminal among them
  kOther,   // a FIFO, a socket, a block device: none that the report opens
};

struct EntryStatus {
  EntryType type = EntryType::kMissing;
  HostError error = HostError::kNone;  // for kMissing, as openReadOnly would give it
  std::uint64_t size = 0;              // the bytes of a file
};

// What lies at a path, and that very entry opened when it is a regular file.
struct FileAtPath {
  EntryStatus status;  // as inspect() finds it
  // For kFile as openReadOnly opens it; otherwise refused: kNotAFile, or for
  // kMissing the status's error.
  OpenedFile opened;
};

struct ReadResult {
  HostError error = HostError::kNone;
  std::size_t count = 0;  // 0 with kNone: the end of the data
};

// Host paths are absolute, with "/" between folders and names as bytes. On a
// host without drive letters they start at the one root "/" ("/", "/a/b"); on
// a host with them, at the root of a drive ("C:/", "C:/a/b") or of a network
// share ("//server/share/", "//server/share/a").
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The working directory as a host path, without a trailing slash but for a
  // root; nothing when the host cannot report it.
  virtual std::optional<std::string> workingDirectory() = 0;

  // The letters of the host's own drives in capitals ("CDZ"), each one's
  // root being "X:/"; empty on a host without drive letters.
  virtual std::string hostDrives() = 0;

  // The current folder of the host's drive `letter` (one of hostDrives()) as
  // a host path: a host with drive letters keeps one for each drive, which
  // a name such as "D:DIR1" continues. Nothing when the host cannot report
  // it, or keeps none.
  virtual std::optional<std::string> driveDirectory(char letter) = 0;

  // Replaces `names` with the entries of the folder `path` ("." and ".."
  // left out), in the host's order.
  virtual HostError listFolder(const std::string& path, std::vector<std::string>& names) = 0;

  // Opens an existing regular file or character device for reading only,
  // without blocking and without taking a lock; anything else is refused
  // with kNotAFile. Reads from the handle then wait for data as usual.
  virtual OpenedFile openReadOnly(const std::string& path) = 0;

  // Opens the keyboard: the process's controlling terminal or console
  // (kNoDevice when it has none).
  virtual OpenedFile openKeyboard() = 0;

  // Whether openKeyboard would find a keyboard, asked without reading it or
  // changing its mode: the check tells from it what a run here would do with
  // a KYBD: name.
  virtual bool hasKeyboard() = 0;

  // Puts an open terminal into raw mode: bytes arrive one by one as typed,
  // unechoed and with no line editing; Ctrl-C still interrupts the process,
  // so that a run reading the keyboard can be ended. close() gives the
  // terminal its earlier mode back.
  virtual HostError enterRawMode(FileHandle handle) = 0;

  // One read of up to `capacity` bytes; a read interrupted by a signal is
  // retried.
  virtual ReadResult read(FileHandle handle, char* buffer, std::size_t capacity) = 0;

  // Releases the handle, also when the host reports a failure.
  virtual HostError close(FileHandle handle) = 0;

  // What lies at `path`, a symbolic link followed, found without opening
  // it: the check of a board opens nothing it has not seen to be a file.
  virtual EntryStatus inspect(const std::string& path) = 0;

  // Where the symbolic link at `path` leads, as the link says it; nothing
  // when no link lies there (a host without links has none). The check
  // tells a drive or a listing behind a link so.
  virtual std::optional<std::string> linkTarget(const std::string& path) {
    static_cast<void>(path);
    return std::nullopt;
  }

  // What lies at `path`, as inspect() finds it, and when it is a regular
  // file that very file opened for reading. The look and the open are one
  // step: an entry replaced in between, by a link to a device say, is never
  // opened, not even for a moment.
  virtual FileAtPath openIfFile(const std::string& path) = 0;

  // A hint, and nothing more: the file at `path` is likely the next to be
  // opened and read from its start, so the host may begin to read it.
  virtual void expectRead(const std::string& path) { static_cast<void>(path); }
  // Whether expectRead is heard now: when not, a caller may spare the work
  // of a hint.
  virtual bool readsAhead() const { return false; }
};

}  // namespace voltally::platform
