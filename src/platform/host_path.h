// The syntax of host paths (see FileSystem): "/" between folders and names,
// starting at the one root "/", a drive's root "X:/" or a network share's
// root "//server/share/". The platform, the drive map, the check and the
// test stand-ins take paths apart and put them together with these alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace voltally::platform {

// The length of the network share's root that `path` starts with
// ("//server/share/", its last slash counted even where the path ends
// before it), or 0 for a path that starts at no share.
std::size_t shareRootLength(std::string_view path);

// The length of the root `path` starts at, at most its own length: 1 for
// "/", 3 for "X:/", the share's root; 0 for a path relative to a folder.
std::size_t rootLength(std::string_view path);

// `folder` and `name` joined by one slash.
std::string joinHostPath(std::string_view folder, std::string_view name);

// The folder that holds `path`: a root is its own, kept whole ("/", "C:/",
// "//server/share/"); "." for a relative path of one name.
std::string parentFolder(std::string_view path);

}  // namespace voltally::platform
