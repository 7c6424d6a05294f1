/*
 * Lets a report take a file's place only once it is whole. make() resolves the path, refuses
 * folders and devices, opens a new file in the same folder and arms its path; the bytes then go
 * through output(), and commit() or discard() closes the handle and disarms. The armed path is
 * shared with the console event handler's thread, and there is one such slot, so one replacement
 * can be pending at a time.
 */
#include "platform/replacement_file_win32.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>

#include "platform/wide_text_win32.h"

namespace voltally::platform {
namespace {

// The new file's path, for the console event handler's own thread: read only
// while armed, and armed only once it is whole.
wchar_t g_unfinished[32768];
std::atomic<bool> g_armed{false};

void arm(const std::wstring& path) {
  // Lowered first, so that a handler that looks during the copy finds nothing to delete. The one
  // extra unit copied is the terminating null.
  g_armed.store(false);
  std::wmemcpy(g_unfinished, path.c_str(), path.size() + 1);
  g_armed.store(true);
}

void disarm() { g_armed.store(false); }

std::string words(DWORD error) {
  char text[256];
  DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  // System messages end in a period and a line end: "Access is denied.\r\n" comes back as "Access
  // is denied". A code without a message gives length 0 and is told by its number.
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) {
    return "system error " + std::to_string(static_cast<unsigned long>(error));
  }
  return std::string(text, length);
}

// What lies at `path`: a disk file, a folder, nothing, or something else
// (a device such as NUL or CON), found without reading it.
enum class Found { kNothing, kFile, kFolder, kOther, kUnknown };

Found whatLiesAt(const std::wstring& path, DWORD& error) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Found::kNothing
                                                                          : Found::kUnknown;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Found::kFolder;
  // Asks for no access rights and shares everything, so the look needs no read permission and does
  // not collide with a program that has the file open.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Found::kFile;  // ReplaceFileW will say
  const DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  return type == FILE_TYPE_DISK ? Found::kFile : Found::kOther;
}

}  // namespace

void removeUnfinishedReplacement() noexcept {
  // The exchange lets a single caller through to the delete, however many arrive.
  if (!g_armed.exchange(false)) return;
  // The handle may still be open: the file goes when it is closed, as the
  // process ends.
  ::DeleteFileW(g_unfinished);
}

std::unique_ptr<Win32ReplacementFile> Win32ReplacementFile::make(const std::string& target,
                                                                 std::string& reason) {
  const std::wstring wide = wideFromUtf8(target);
  wchar_t full[32768];
  wchar_t* base = nullptr;
  const DWORD length = ::GetFullPathNameW(wide.c_str(), 32768, full, &base);
  // For a buffer too small the call returns the size it needs, hence the upper test. `base` is
  // null for a path that ends in a separator, and must not reach the subtraction below.
  if (length == 0 || length >= 32768 || base == nullptr) {
    reason = words(length == 0 ? ::GetLastError() : ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  const std::wstring path(full, length);
  const std::wstring folder(full, static_cast<std::size_t>(base - full));
  DWORD error = 0;
  switch (whatLiesAt(path, error)) {
    case Found::kFolder:
      reason = "it is a folder";
      return nullptr;
    case Found::kOther:
      reason = "it is not a regular file, which a report could replace (redirect to it instead)";
      return nullptr;
    case Found::kUnknown:
      reason = words(error);
      return nullptr;
    case Found::kNothing:
    case Found::kFile:
      break;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring temporary;
  const unsigned long seed = ::GetCurrentProcessId() ^ ::GetTickCount();
  // CREATE_NEW refuses a name already taken, and only that refusal earns another try: with seed
  // 0x10 the suffixes run .00000010, then .00001eff. Other errors end the loop at once.
  for (unsigned long attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    wchar_t suffix[16];
    std::swprintf(suffix, 16, L".%08lx", (seed + attempt * 7919) & 0xFFFFFFFFul);
    temporary = folder + L"." + std::wstring(base) + suffix;
    // Shared for deleting, so that the console event handler can remove it
    // while it is open: it goes once the ending process closes the handle.
    handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    std::string shown_folder;
    for (wchar_t unit : folder) shown_folder += unit < 0x80 ? static_cast<char>(unit) : '?';
    reason = "no new file can be made in " + shown_folder + ": " + words(::GetLastError());
    return nullptr;
  }
  arm(temporary);
  // `temporary` may already have been moved from when something throws, so the cleanup deletes by
  // the armed copy of the path.
  try {
    return std::unique_ptr<Win32ReplacementFile>(
        new Win32ReplacementFile(path, std::move(temporary), handle));
  } catch (...) {
    ::CloseHandle(handle);
    ::DeleteFileW(g_unfinished);
    disarm();
    throw;
  }
}

// `output_` borrows the handle; closing it is left to commit() and discard().
Win32ReplacementFile::Win32ReplacementFile(std::wstring target, std::wstring temporary,
                                           void* handle)
    : target_(std::move(target)),
      temporary_(std::move(temporary)),
      handle_(handle),
      output_(handle, ::GetStdHandle(STD_ERROR_HANDLE)) {}

Win32ReplacementFile::~Win32ReplacementFile() {
  if (!done_) discard();
}

std::string Win32ReplacementFile::commit() {
  // Set before anything can fail: commit() removes the new file itself on failure, so the
  // destructor need not discard again.
  done_ = true;
  DWORD error = 0;
  if (!::FlushFileBuffers(handle_)) error = ::GetLastError();
  ::CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (error == 0) {
    // MoveFileExW is not told to replace, so a target that appears after the check makes the
    // commit fail and is not overwritten.
    const bool replaced =
        ::GetFileAttributesW(target_.c_str()) != INVALID_FILE_ATTRIBUTES
            ? ::ReplaceFileW(target_.c_str(), temporary_.c_str(), nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
            : ::MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) error = ::GetLastError();
  }
  if (error != 0) {
    ::DeleteFileW(temporary_.c_str());
    disarm();
    return words(error);
  }
  disarm();
  return "";
}

void Win32ReplacementFile::discard() {
  done_ = true;
  if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  ::DeleteFileW(temporary_.c_str());
  disarm();
}

}  // namespace voltally::platform
