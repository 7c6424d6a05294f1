// The host's file formats as the report reads them: the eight extensions
// that count a listing line as a file, the columns of its size, and the
// directory list file's records. The stages read them, and so does the check,
// which never retypes them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace voltally {

// Searched in this order; a line counts once, for the first one found.
inline constexpr std::array<std::string_view, 8> kCountedExtensions = {
    ".ZIP", ".EXE", ".LZH", ".GIF", ".ARC", ".COM", ".PAK", ".PCX"};

// A counted line's size: columns 16 to 21, from 1.
inline constexpr std::size_t kSizeColumn = 16;
inline constexpr std::size_t kSizeWidth = 6;
inline constexpr std::size_t kSizeLastColumn = kSizeColumn + kSizeWidth - 1;

}  // namespace voltally
