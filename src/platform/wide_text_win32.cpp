/*
 * Converts names and paths between code page 437 bytes and UTF-16. The two path functions mirror
 * each other: hostPathFromApi writes each UTF-16 unit as one byte or as an escape with hex digits,
 * and apiPath splits its input at those escapes and puts the units back. Both rest on the plain
 * conversions, which keep no state and can be called in any order.
 */
#include "platform/wide_text_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/file_system.h"

namespace voltally::platform {
namespace {

constexpr UINT kCodePage437 = 437;
constexpr char kEscape = kWideEscape;
constexpr std::size_t kEscapeLength = 1 + kWideEscapeDigits;

std::wstring wideFrom(UINT code_page, std::string_view bytes) {
  // The system call rejects a length of zero, so empty text is answered here.
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

// The UTF-16 unit that four hex digits of an escape stand for.
wchar_t unitOf(std::string_view digits) {
  unsigned unit = 0;
  for (const char digit : digits) {
    // Expects capital digits, as %04X in hostPathFromApi writes them: "263A" adds up to 0x263A.
    unit = unit * 16 + static_cast<unsigned>(digit <= '9' ? digit - '0' : digit - 'A' + 10);
  }
  return static_cast<wchar_t>(unit);
}

}  // namespace

std::wstring wideFromCodePage437(std::string_view bytes) { return wideFrom(kCodePage437, bytes); }

std::wstring wideFromUtf8(std::string_view text) { return wideFrom(CP_UTF8, text); }

std::optional<std::string> codePage437FromWide(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  BOOL used_default = FALSE;
  const int length = ::WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, text.data(), size,
                                           nullptr, 0, nullptr, &used_default);
  // used_default is set when some character has no byte in the code page, which rules out the
  // whole text.
  if (length <= 0 || used_default) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, text.data(), size, bytes.data(), length,
                        nullptr, &used_default);
  return bytes;
}

std::wstring apiPath(std::string_view host_path) {
  std::wstring path;
  while (!host_path.empty()) {
    const std::size_t escape = host_path.find(kEscape);
    path += wideFromCodePage437(host_path.substr(0, escape));
    // npos is tested first, because adding kEscapeLength to it would wrap round.
    if (escape == std::string_view::npos || host_path.size() < escape + kEscapeLength) break;
    path += unitOf(host_path.substr(escape + 1, kWideEscapeDigits));
    host_path.remove_prefix(escape + kEscapeLength);
  }
  std::replace(path.begin(), path.end(), L'/', L'\\');
  // "//server/share/a" has become "\\server\share\a" by now and leaves as
  // "\\?\UNC\server\share\a".
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  if (path.size() >= 2 && path[1] == L':') return L"\\\\?\\" + path;
  return path;
}

std::optional<std::string> hostPathFromApi(std::wstring_view api_path) {
  std::wstring_view path = api_path;
  bool share = false;
  // The longest prefix is tested first, since a "\\?\UNC\" path also begins with both shorter
  // ones.
  if (path.substr(0, 8) == L"\\\\?\\UNC\\") {
    path.remove_prefix(8);
    share = true;
  } else if (path.substr(0, 4) == L"\\\\?\\") {
    path.remove_prefix(4);
  } else if (path.substr(0, 2) == L"\\\\") {
    path.remove_prefix(2);
    share = true;
  }
  const bool drive_path =
      path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  if (share ? path.find(L'\\') == std::wstring_view::npos : !drive_path) return std::nullopt;
  std::string host = share ? "//" : "";
  for (const wchar_t character : path) {
    const std::optional<std::string> byte = codePage437FromWide(std::wstring_view(&character, 1));
    // The escape character is itself escaped, or apiPath would take it for the start of an escape.
    // A surrogate pair becomes two escapes, one for each half.
    if (byte && byte->size() == 1 && (*byte)[0] != kEscape) {
      host += *byte;
    } else {
      char escape[6];
      std::snprintf(escape, sizeof escape, "%c%04X", kEscape, static_cast<unsigned>(character));
      host += escape;
    }
  }
  std::replace(host.begin(), host.end(), '\\', '/');
  if (!share && host[0] >= 'a') host[0] = static_cast<char>(host[0] - 'a' + 'A');
  // The root keeps its slash: "C:/" stays whole, while "C:/a/" becomes "C:/a".
  const std::size_t root = share ? 2 : 3;
  while (host.size() > root && host.back() == '/') host.pop_back();
  return host;
}

}  // namespace voltally::platform
