#include "platform/file_system_win32.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_guard.h"
#include "platform/wide_text_win32.h"

namespace voltally::platform {
namespace {

// The console handles open, so that reads of files need no console check.
std::mutex g_consoles_lock;
std::vector<FileHandle> g_consoles;

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle fileOf(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

bool isOpenConsole(FileHandle file) {
  const std::lock_guard<std::mutex> hold(g_consoles_lock);
  return std::find(g_consoles.begin(), g_consoles.end(), file) != g_consoles.end();
}

void forgetConsole(FileHandle file) {
  const std::lock_guard<std::mutex> hold(g_consoles_lock);
  g_consoles.erase(std::remove(g_consoles.begin(), g_consoles.end(), file), g_consoles.end());
}

bool isFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(apiPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HostError openRefusal(DWORD error, const std::string& path) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return HostError::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return HostError::kFolderNotFound;
    case ERROR_ACCESS_DENIED:
      // Without backup semantics a folder refuses to open this way.
      return isFolder(path) ? HostError::kNotAFile : HostError::kAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return HostError::kLocked;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostError::kNoHandle;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME:
      return HostError::kBadName;
    default:
      return HostError::kFailure;
  }
}

HostError listingRefusal(DWORD error, const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(apiPath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return HostError::kFolderNotFound;  // a file, which the system may call a bad name
  }
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NOT_READY:  // a drive without its medium
      return HostError::kFolderNotFound;
    default:
      return openRefusal(error, path);
  }
}

std::wstring_view lastName(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L'\\');
  return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

// Whether the folder's entry that `requested` finds has that name, in any
// letter case, rather than being found by the 8.3 alias that the system also
// finds it by; nothing where the folder shows no entry. The folder's entry
// is asked, not the file opened: through a symbolic link the file is the
// link's target, whose name is another.
std::optional<bool> listedByItsName(std::wstring_view requested) {
  const std::wstring path(requested);
  WIN32_FIND_DATAW entry{};
  const HANDLE found =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(found);
  const std::wstring_view own = entry.cFileName;
  const std::wstring_view asked = lastName(requested);
  return ::CompareStringOrdinal(own.data(), static_cast<int>(own.size()), asked.data(),
                                static_cast<int>(asked.size()), TRUE) == CSTR_EQUAL;
}

// Takes the kind of a freshly opened handle: files and character devices
// stay open.
OpenedFile finishOpen(HANDLE handle, std::wstring_view requested) {
  OpenedFile opened;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
      opened.kind = FileKind::kRegularFile;
      // Where the folder shows no entry, the host cannot tell.
      if (!listedByItsName(requested).value_or(true)) opened.error = HostError::kFileNotFound;
      break;
    case FILE_TYPE_CHAR:
      opened.kind = isConsole(handle) ? FileKind::kTerminal : FileKind::kCharacterDevice;
      break;
    default:
      opened.error = HostError::kNotAFile;
      break;
  }
  if (opened.error != HostError::kNone) {
    ::CloseHandle(handle);
    return opened;
  }
  opened.handle = fileOf(handle);
  if (opened.kind == FileKind::kTerminal) {
    const std::lock_guard<std::mutex> hold(g_consoles_lock);
    g_consoles.push_back(opened.handle);
  }
  return opened;
}

// The next typed character that code page 437 has: raw input, so keys arrive
// one by one, Ctrl-C among them.
ReadResult readConsoleCharacter(HANDLE handle, char* buffer, std::size_t capacity) {
  ReadResult result;
  if (capacity == 0) return result;
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!::ReadConsoleInputW(handle, &record, 1, &got)) {
      result.error = HostError::kFailure;
      return result;
    }
    if (got == 0 || record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (!key.bKeyDown || key.uChar.UnicodeChar == 0) continue;
    const wchar_t typed = key.uChar.UnicodeChar;
    const std::optional<std::string> byte = codePage437FromWide(std::wstring_view(&typed, 1));
    if (!byte || byte->size() != 1) continue;
    buffer[0] = (*byte)[0];
    result.count = 1;
    return result;
  }
}

}  // namespace

std::optional<std::string> Win32FileSystem::workingDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return hostPathFromApi(path);
    }
    path.resize(length);
  }
}

std::string Win32FileSystem::hostDrives() {
  const DWORD present = ::GetLogicalDrives();
  std::string letters;
  for (int i = 0; i < 26; ++i) {
    if ((present & (DWORD{1} << i)) != 0) letters += static_cast<char>('A' + i);
  }
  return letters;
}

std::optional<std::string> Win32FileSystem::driveDirectory(char letter) {
  const wchar_t drive[] = {static_cast<wchar_t>(letter), L':', L'\0'};
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(drive, static_cast<DWORD>(path.size()), path.data(), nullptr);
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return hostPathFromApi(path);
    }
    path.resize(length);
  }
}

HostError Win32FileSystem::listFolder(const std::string& path, std::vector<std::string>& names) {
  std::wstring pattern = apiPath(path);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // Only the root of an empty drive has not even "." in it.
    if (error == ERROR_FILE_NOT_FOUND && isFolder(path)) {
      names.clear();
      return HostError::kNone;
    }
    return listingRefusal(error, path);
  }
  names.clear();
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (std::optional<std::string> narrow = codePage437FromWide(name)) {
      names.push_back(std::move(*narrow));
    }
  } while (::FindNextFileW(search, &found));
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  return error == ERROR_NO_MORE_FILES ? HostError::kNone : HostError::kFailure;
}

OpenedFile Win32FileSystem::openReadOnly(const std::string& path) {
  const std::wstring api_path = apiPath(path);
  const HANDLE handle = ::CreateFileW(api_path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    OpenedFile refused;
    refused.error = openRefusal(::GetLastError(), path);
    return refused;
  }
  return finishOpen(handle, api_path);
}

OpenedFile Win32FileSystem::openKeyboard() {
  // Write access too, which a change of the console's input mode needs.
  const HANDLE handle =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE || !isConsole(handle)) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    OpenedFile refused;
    refused.error = HostError::kNoDevice;
    return refused;
  }
  return finishOpen(handle, L"CONIN$");
}

// Opened for no read, and its mode left as it is.
bool Win32FileSystem::hasKeyboard() {
  const HANDLE handle = ::CreateFileW(L"CONIN$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool console = isConsole(handle);
  ::CloseHandle(handle);
  return console;
}

HostError Win32FileSystem::enterRawMode(FileHandle file) {
  return terminal_guard::takeRawChannel(file) ? HostError::kNone : HostError::kFailure;
}

ReadResult Win32FileSystem::read(FileHandle file, char* buffer, std::size_t capacity) {
  const HANDLE handle = handleOf(file);
  if (isOpenConsole(file)) return readConsoleCharacter(handle, buffer, capacity);
  ReadResult result;
  DWORD count = 0;
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
  if (!::ReadFile(handle, buffer, asked, &count, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return result;  // the end
    result.error = error == ERROR_LOCK_VIOLATION ? HostError::kLocked : HostError::kFailure;
    return result;
  }
  result.count = count;
  return result;
}

HostError Win32FileSystem::close(FileHandle file) {
  terminal_guard::giveBackRawChannel(file);
  forgetConsole(file);
  return ::CloseHandle(handleOf(file)) ? HostError::kNone : HostError::kFailure;
}

// A path names no device by its name here: apiPath's prefix takes CON or
// NUL as a file. As for an open, a file is found only by its own name, not
// by its 8.3 alias.
EntryStatus Win32FileSystem::inspect(const std::string& path) {
  EntryStatus status;
  const std::wstring api_path = apiPath(path);
  WIN32_FILE_ATTRIBUTE_DATA found{};
  if (!::GetFileAttributesExW(api_path.c_str(), GetFileExInfoStandard, &found)) {
    // An entry that its folder lists but whose attributes the system cannot
    // tell is a device: Wine answers so for a device file of its host (a
    // link to /dev/zero), which opens as a character device. (And for a
    // FIFO, which the open then refuses.)
    const DWORD error = ::GetLastError();
    if (error == ERROR_INVALID_PARAMETER && listedByItsName(api_path).value_or(false)) {
      status.type = EntryType::kDevice;
      return status;
    }
    status.error = openRefusal(error, path);
    return status;
  }
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.type = EntryType::kFolder;
    return status;
  }
  if (!listedByItsName(api_path).value_or(true)) {
    status.error = HostError::kFileNotFound;
    return status;
  }
  status.type = EntryType::kFile;
  status.size = std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
  return status;
}

// The path is opened with no access at all, which reads nothing and asks no
// device anything; the handle's type is looked at, and only a regular file is
// opened again for reading, through that same handle, so that nothing put
// at the path meanwhile takes its place.
FileAtPath Win32FileSystem::openIfFile(const std::string& path) {
  FileAtPath found;
  const std::wstring api_path = apiPath(path);
  const HANDLE place =
      ::CreateFileW(api_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (place == INVALID_HANDLE_VALUE) {
    found.status.error = openRefusal(::GetLastError(), path);
    found.opened.error = found.status.error;
    return found;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  switch (::GetFileType(place)) {
    case FILE_TYPE_DISK:
      if (!::GetFileInformationByHandle(place, &information)) {
        found.status.error = HostError::kFailure;
      } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        found.status.type = EntryType::kFolder;
      } else if (!listedByItsName(api_path).value_or(true)) {
        found.status.error = HostError::kFileNotFound;
      } else {
        found.status.type = EntryType::kFile;
        found.status.size =
            std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
      }
      break;
    case FILE_TYPE_CHAR:
      found.status.type = EntryType::kDevice;
      break;
    default:
      found.status.type = EntryType::kOther;
      break;
  }
  if (found.status.type == EntryType::kFile) {
    const HANDLE handle = ::ReOpenFile(place, GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (handle == INVALID_HANDLE_VALUE) {
      found.opened.error = openRefusal(::GetLastError(), path);
    } else {
      found.opened.handle = fileOf(handle);
      found.opened.kind = FileKind::kRegularFile;
    }
  } else {
    found.opened.error =
        found.status.type == EntryType::kMissing ? found.status.error : HostError::kNotAFile;
  }
  ::CloseHandle(place);
  return found;
}

}  // namespace voltally::platform
