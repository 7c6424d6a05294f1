/*
 * Turns raw bytes, host paths and numbers into UTF-8 text for display. shownBytes maps byte by
 * byte to glyphs and is the last resort of both path forms: shownHostPath first tries to keep a
 * character as it is, and shownCodePage437Path first turns slashes and decodes escapes. Their
 * helpers give a length of 0 for what must not be shown as a character, and the loops then pass a
 * single byte to shownBytes, so they move on at every turn.
 */
#include "check/shown_text.h"

#include <optional>
#include <utility>

#include "platform/file_system.h"
#include "report/code_page_437.h"

namespace voltally::check {
namespace {

constexpr std::string_view kShownNul = "\u2400";

// The length of the UTF-8 character at `at` if it is a whole, shortest-form
// one from U+00A0 on (no C1 control, no surrogate); 0 otherwise.
std::size_t printableUtf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // C0h and C1h could only start overlong forms, and leads from F5h on would pass U+10FFFF, so
  // both fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  // The mask keeps the lead's data bits: 1Fh, 0Fh or 07h for 2, 3 or 4 bytes. C3h A4h gives 3,
  // then 3 << 6 | 24h = E4h, U+00E4.
  std::uint32_t code_point = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = code_point << 6 | (byte(i) & 0x3F);
  }
  // Indexed by length: the lowest code point that needs that many bytes. Anything lower is an
  // overlong form.
  constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kShortest[length] || code_point < 0xA0 || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return length;
}

// Checks nothing itself: escapedCharacter has already ruled out controls and surrogates. U+0414
// becomes D0h 94h.
void appendUtf8(std::uint32_t code_point, std::string& text) {
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    text += static_cast<char>(0xC0 | code_point >> 6);
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    text += static_cast<char>(0xE0 | code_point >> 12);
    text += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | code_point >> 18);
    text += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// The UTF-16 unit of a whole escape (platform::kWideEscape) at `at`, or
// nothing.
std::optional<std::uint32_t> escapedUnit(std::string_view path, std::size_t at) {
  // The length is tested first because escapedCharacter also asks about the place after an escape,
  // which may be the end of the path.
  if (at + 1 + platform::kWideEscapeDigits > path.size() || path[at] != platform::kWideEscape) {
    return std::nullopt;
  }
  std::uint32_t unit = 0;
  for (const char digit : path.substr(at + 1, platform::kWideEscapeDigits)) {
    const bool decimal = digit >= '0' && digit <= '9';
    // Only capital hex digits make an escape; with "043c" the bytes are shown one by one.
    if (!decimal && !(digit >= 'A' && digit <= 'F')) return std::nullopt;
    unit = unit << 4 | static_cast<std::uint32_t>(decimal ? digit - '0' : digit - 'A' + 10);
  }
  return unit;
}

// The character that the escape at `at` stands for, a surrogate pair taken
// from two escapes, and the bytes it takes up; 0 bytes where it stands for
// nothing that can be shown (a control, a lone surrogate).
std::pair<std::uint32_t, std::size_t> escapedCharacter(std::string_view path, std::size_t at) {
  constexpr std::size_t kLength = 1 + platform::kWideEscapeDigits;
  const std::optional<std::uint32_t> unit = escapedUnit(path, at);
  if (!unit || *unit < 0xA0 || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return {0, 0};
  if (*unit < 0xD800 || *unit > 0xDBFF) return {*unit, kLength};
  const std::optional<std::uint32_t> low = escapedUnit(path, at + kLength);
  if (!low || *low < 0xDC00 || *low > 0xDFFF) return {0, 0};
  // Each half carries 10 bits: D83Dh and DE00h give 3Dh << 10 | 200h = F600h, and with 10000h
  // added U+1F600.
  return {0x10000 + ((*unit - 0xD800) << 10 | (*low - 0xDC00)), 2 * kLength};
}

// A host path of a host that spells its names in code page 437, as its own
// system writes it: backslashes, and its folders' other characters as
// themselves.
std::string shownCodePage437Path(std::string_view path) {
  std::string shown;
  shown.reserve(path.size());
  for (std::size_t at = 0; at < path.size();) {
    if (path[at] == '/') {
      shown += '\\';
      ++at;
    } else if (const auto [character, length] = escapedCharacter(path, at); length > 0) {
      appendUtf8(character, shown);
      at += length;
    } else {
      // When an escape is refused, only its first byte is shown as a glyph here; its digits follow
      // as ordinary bytes.
      shown += shownBytes(path.substr(at++, 1));
    }
  }
  return shown;
}

}  // namespace

std::string shownBytes(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    shown += byte == 0 ? kShownNul : glyphUtf8(byte);
  }
  return shown;
}

std::string quoted(std::string_view bytes) { return "\"" + shownBytes(bytes) + "\""; }

std::string shownHostPath(std::string_view path, bool code_page_437) {
  if (code_page_437) return shownCodePage437Path(path);
  std::string shown;
  for (std::size_t at = 0; at < path.size();) {
    const auto byte = static_cast<unsigned char>(path[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += path[at++];
    } else if (const std::size_t length = printableUtf8Length(path, at); length > 0) {
      shown += path.substr(at, length);
      at += length;
    } else {
      // Skipping just one byte lets the next be judged afresh: in E4h "r" the lone lead becomes a
      // glyph and the "r" stays.
      shown += shownBytes(path.substr(at++, 1));
    }
  }
  return shown;
}

std::string crLfRemedy(std::string_view what, std::string_view shown_path) {
  return "write " + std::string(what) + " with CR LF line ends (unix2dos " +
         std::string(shown_path) + ", of the package dos2unix)";
}

std::string withCommas(std::int64_t value) {
  const bool negative = value < 0;
  // Negating as unsigned also holds for INT64_MIN, whose magnitude, 9,223,372,036,854,775,808,
  // does not fit in an int64_t.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : value;
  std::string digits;
  int in_group = 0;
  // The body runs once even for 0, which gives "0".
  do {
    // The comma waits until a fourth digit is due, so 999 gets none and 1000 becomes "1,000".
    if (in_group == 3) {
      digits.insert(digits.begin(), ',');
      in_group = 0;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
    ++in_group;
  } while (magnitude != 0);
  return negative ? "-" + digits : digits;
}

std::string hexByte(std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[byte >> 4], kDigits[byte & 0x0F], 'h'};
}

std::string counted(std::int64_t count, std::string_view singular, std::string_view plural) {
  // Only exactly 1 takes the singular; 0 and negative counts take the plural.
  return withCommas(count) + " " + std::string(count == 1 ? singular : plural);
}

}  // namespace voltally::check
