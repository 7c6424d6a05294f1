/*
 * Writes a text by one of two routes, chosen at each call: to a file or pipe as the bytes given,
 * to a console as UTF-16 converted once and then written in pieces.
 */
#include "platform/text_output_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/text_output.h"
#include "platform/wide_text_win32.h"

namespace voltally::platform {

Win32TextOutput::Win32TextOutput(void* output, void* error)
    : bytes_(output, error), output_(output) {}

WriteOutcome Win32TextOutput::writeBytes(std::string_view text) {
  if (!isConsole()) return bytes_.writeBytes(text);
  const std::wstring wide = wideFromUtf8(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    // A console takes a few kilobytes a call.
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 4096));
    DWORD written = 0;
    // Success with nothing taken counts as a failure too, since done would not move and the loop
    // would never end.
    if (!::WriteConsoleW(output_, wide.data() + done, count, &written, nullptr) || written == 0) {
      WriteOutcome failed = writeFailure(::GetLastError());
      failed.written = 0;  // counted in characters, not bytes: say none
      return failed;
    }
    // The console may take fewer units than offered, so the next piece starts where this one
    // stopped.
    done += written;
  }
  return {};
}

std::unique_ptr<StandardOutput> hostTextOutput() {
  return std::make_unique<Win32TextOutput>(::GetStdHandle(STD_OUTPUT_HANDLE),
                                           ::GetStdHandle(STD_ERROR_HANDLE));
}

}  // namespace voltally::platform
