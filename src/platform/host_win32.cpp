#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/file_system_win32.h"
#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/keyboard_win32.h"
#include "platform/replacement_file_win32.h"
#include "platform/standard_output_win32.h"
#include "platform/terminal_win32.h"

namespace voltally::platform {

StandardOutput& hostStandardOutput() {
  static Win32StandardOutput output;
  return output;
}

void prepareHost() {
  // A drive without its medium answers the open; it opens no dialog box.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  installInterruptHandlers();
}

std::unique_ptr<Terminal> hostDisplayTerminal(bool standard_output_is_console) {
  const HANDLE standard = ::GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO standard_info{};
  if (standard_output_is_console && ::GetConsoleScreenBufferInfo(standard, &standard_info)) {
    return std::make_unique<Win32Terminal>(standard, false);
  }
  // The console the process runs in, also where standard output is a console
  // opened for writing only: its size takes read access.
  const HANDLE console =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (console == INVALID_HANDLE_VALUE) return nullptr;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(console, &info)) {
    ::CloseHandle(console);
    return nullptr;
  }
  return std::make_unique<Win32Terminal>(console, true);
}

std::unique_ptr<Keyboard> hostKeyboard() { return std::make_unique<Win32Keyboard>(); }

std::unique_ptr<FileSystem> hostFileSystem() { return std::make_unique<Win32FileSystem>(); }

std::vector<std::string> commandLineArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(length > 0 ? static_cast<std::size_t>(length - 1) : 0, '\0');
    if (length > 1) {
      ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), length, nullptr, nullptr);
    }
    arguments.push_back(std::move(argument));
  }
  ::LocalFree(wide);
  return arguments;
}

bool slashAsksForHelp() { return true; }

std::unique_ptr<ReplacementFile> makeReplacementFile(const std::string& target,
                                                     std::string& reason) {
  return Win32ReplacementFile::make(target, reason);
}

// No manual page on Windows: the zip brings the README and the manual as text.
std::string_view manualReference() {
  return "See README.txt and voltally-manual.txt, which come with voltally.exe\nin its zip.";
}

}  // namespace voltally::platform
