// The host's file formats as the report reads them: the eight extensions
// that count a listing line as a file, the columns of its size, and the
// directory list file's records. The stages read them, and so does the check,
// which never retypes them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace voltally {

// The configuration, in the current directory.
inline constexpr std::string_view kConfigurationName = "VOLTALLY.CFG";

// Searched in this order; a line counts once, for the first one found.
inline constexpr std::array<std::string_view, 8> kCountedExtensions = {
    ".ZIP", ".EXE", ".LZH", ".GIF", ".ARC", ".COM", ".PAK", ".PCX"};

// A counted line's size: columns 16 to 21, from 1.
inline constexpr std::size_t kSizeColumn = 16;
inline constexpr std::size_t kSizeWidth = 6;
inline constexpr std::size_t kSizeLastColumn = kSizeColumn + kSizeWidth - 1;

// A record of the directory list file, its bytes counted from 1: the
// listing's name, a field the run does not read, the description, and the
// check byte last.
inline constexpr int kRecordLength = 96;
inline constexpr int kRecordNameAt = 1;
inline constexpr int kRecordNameLength = 30;
inline constexpr int kRecordUnreadAt = 31;
inline constexpr int kRecordUnreadLength = 30;
inline constexpr int kRecordDescriptionAt = 61;
inline constexpr int kRecordDescriptionLength = 35;
inline constexpr int kRecordCheckByteAt = 96;
// A check byte of a code above this moves the cutting one byte to the left;
// the host writes a directory's sort order, 1 to 6, there.
inline constexpr int kLargestCheckCode = 6;

}  // namespace voltally
