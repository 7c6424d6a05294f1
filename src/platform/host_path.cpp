/*
 * Works on the text of a path alone and asks the host nothing. parentFolder cuts where rootLength
 * allows, and rootLength tries shareRootLength first, since a share also begins with "/".
 */
#include "platform/host_path.h"

#include <algorithm>

namespace voltally::platform {

std::size_t shareRootLength(std::string_view path) {
  if (path.substr(0, 2) != "//") return 0;
  const std::size_t server_end = path.find('/', 2);
  const std::size_t share_end = server_end == std::string_view::npos
                                    ? std::string_view::npos
                                    : path.find('/', server_end + 1);
  // "//server" has 8 characters and no share end, so this gives 9, one past the path; rootLength
  // caps it.
  return share_end == std::string_view::npos ? path.size() + 1 : share_end + 1;
}

std::size_t rootLength(std::string_view path) {
  if (const std::size_t share = shareRootLength(path); share > 0) {
    return std::min(share, path.size());
  }
  if (path.size() >= 3 && path[1] == ':' && path[2] == '/') return 3;
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

std::string joinHostPath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (joined.empty() || joined.back() != '/') joined += '/';
  return joined.append(name);
}

std::string parentFolder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  const std::size_t root = rootLength(path);
  // The last slash of "C:/PCB", at 2, lies inside the root of 3, so "C:/" stays whole; "/pcb/dir1"
  // is cut at 4.
  return std::string(slash < root ? path.substr(0, root) : path.substr(0, slash));
}

}  // namespace voltally::platform
