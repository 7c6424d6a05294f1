/*
 * Checks the byte-to-glyph mapping of glyphUtf8 from three sides. One sweep over the 256 byte
 * values decodes each result strictly and rejects control characters, another looks for two bytes
 * sharing a glyph, and a table pins chosen bytes to exact code points. The sweeps alone would miss
 * two swapped glyphs; the table catches that for the bytes it lists.
 */
#include "report/code_page_437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>

namespace voltally {
namespace {

// Decodes `text` as exactly one well-formed UTF-8 code point: shortest form,
// no surrogate, nothing left over. Empty when it is anything else.
std::optional<char32_t> decodeOne(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t code_point = 0;
  // The least value that needs this many bytes; anything below it was encoded longer than
  // necessary.
  char32_t smallest = 0;
  if (lead < 0x80) {
    length = 1, code_point = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    // For C3 87 the lead leaves 3, and the loop makes (3 << 6) | 7 = 0xC7.
    length = 2, code_point = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  // Must precede the loop: it keeps text[i] in range for a cut-off sequence and also turns away
  // trailing bytes.
  if (text.size() != length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // C0 80 decodes to 0, below 0x80, and is refused; F4 90 80 80 gives 0x110000, past the last code
  // point.
  if (code_point < smallest || code_point > 0x10FFFF) return std::nullopt;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return std::nullopt;
  return code_point;
}

TEST(CodePage437Test, EveryByteIsOnePrintableCodePoint) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(testing::Message() << "byte " << std::hex << byte);
    const std::optional<char32_t> decoded = decodeOne(glyphUtf8(static_cast<std::uint8_t>(byte)));
    // ASSERT rather than EXPECT, as the next line dereferences the optional.
    ASSERT_TRUE(decoded.has_value());
    const auto code_point = static_cast<std::uint32_t>(*decoded);
    EXPECT_FALSE(code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) << code_point;
    if (byte >= 0x20 && byte <= 0x7E) {
      EXPECT_EQ(code_point, static_cast<std::uint32_t>(byte));
    }
  }
}

TEST(CodePage437Test, GlyphsAreDistinctApartFromBlanks) {
  // 00h and FFh show blank like 20h; every other byte has a glyph of its own.
  std::map<std::string_view, int> first_byte_of;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 0x00 || byte == 0xFF) continue;
    // The map holds views, so the glyph bytes must outlive the loop. A failed emplace leaves the
    // earlier entry, whose byte the message names.
    const auto [it, inserted] =
        first_byte_of.emplace(glyphUtf8(static_cast<std::uint8_t>(byte)), byte);
    EXPECT_TRUE(inserted) << std::hex << byte << " repeats " << it->second;
  }
}

TEST(CodePage437Test, KnownGlyphs) {
  struct Row {
    std::uint8_t byte;
    std::string_view glyph;
  };
  const Row kRows[] = {
      // clang-format off
      // byte  glyph
      {0x00,   " "},
      {0x01,   "\u263A"},  // ☺
      {0x0F,   "\u263C"},  // ☼
      {0x1B,   "\u2190"},  // ←
      {0x1F,   "\u25BC"},  // ▼
      {0x7F,   "\u2302"},  // ⌂
      {0x80,   "\u00C7"},  // Ç
      {0x9E,   "\u20A7"},  // ₧
      {0xA9,   "\u2310"},  // ⌐
      {0xB3,   "\u2502"},  // │
      {0xC4,   "\u2500"},  // ─
      {0xCD,   "\u2550"},  // ═
      {0xDB,   "\u2588"},  // █
      {0xE1,   "\u00DF"},  // ß
      {0xF9,   "\u2219"},  // ∙
      {0xFA,   "\u00B7"},  // ·
      {0xFE,   "\u25A0"},  // ■
      {0xFF,   "\u00A0"},  // no-break space
      // clang-format on
  };
  for (const Row& row : kRows) {
    // Widened to int, since a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "byte " << std::hex << int{row.byte});
    EXPECT_EQ(glyphUtf8(row.byte), row.glyph);
  }
}

}  // namespace
}  // namespace voltally
