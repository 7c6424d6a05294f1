#include "platform/wide_text_win32.h"

#include <windows.h>

#include <algorithm>

namespace voltally::platform {
namespace {

constexpr UINT kCodePage437 = 437;

std::wstring wideFrom(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), length);
  return wide;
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
  if (length <= 0 || used_default) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, text.data(), size, bytes.data(), length,
                        nullptr, &used_default);
  return bytes;
}

std::wstring apiPath(std::string_view host_path) {
  std::wstring path = wideFromCodePage437(host_path);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  if (path.size() >= 2 && path[1] == L':') return L"\\\\?\\" + path;
  return path;
}

std::optional<std::string> hostPathFromApi(std::wstring_view api_path) {
  std::wstring_view path = api_path;
  if (path.substr(0, 4) == L"\\\\?\\") path.remove_prefix(4);
  const bool drive_path =
      path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  if (!drive_path) return std::nullopt;
  std::optional<std::string> host = codePage437FromWide(path);
  if (!host) return std::nullopt;
  std::replace(host->begin(), host->end(), '\\', '/');
  if ((*host)[0] >= 'a') (*host)[0] = static_cast<char>((*host)[0] - 'a' + 'A');
  while (host->size() > 3 && host->back() == '/') host->pop_back();
  return host;
}

}  // namespace voltally::platform
