// Conversions between voltally's texts and the UTF-16 of the Windows API: host
// names are code page 437 bytes with "/" between folders in voltally, and
// UTF-16 with backslashes there. The Win32 platform files use them; their
// tests run under Windows or Wine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace voltally::platform {

// Code page 437 bytes as UTF-16, by the system's own table for 437.
std::wstring wideFromCodePage437(std::string_view bytes);

// UTF-16 as code page 437 bytes; nothing when a character has no byte there
// (no best-fit guesses: such a name cannot be reached by an MS-DOS name).
std::optional<std::string> codePage437FromWide(std::wstring_view text);

// UTF-8 text, such as a display glyph, as UTF-16.
std::wstring wideFromUtf8(std::string_view text);

// A host path ("C:/a/b", "//server/share/a") as the Windows API takes it:
// backslashes and the "\\?\" prefix, so that every name is taken as it is
// written (CON or NUL is a file name, trailing dots and blanks stay) and no
// 260-character limit applies. An escape of hostPathFromApi is its character
// again.
std::wstring apiPath(std::string_view host_path);

// A path the Windows API gave ("C:\a\b", "\\?\C:\a", "\\server\share\a")
// as a host path ("C:/a/b", "//server/share/a"), its drive letter in
// capitals; nothing for a path on no drive or share. A character without a
// code page 437 byte becomes the escape kWideEscape (file_system.h).
std::optional<std::string> hostPathFromApi(std::wstring_view api_path);

}  // namespace voltally::platform
