#include "check/shown_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace voltally::check {
namespace {

// Whether `text` is UTF-8 of whole characters none of which is a C0 or C1
// control or DEL: nothing in it can start a control sequence on a terminal.
bool isQuietUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Continuation bytes and the leads C0h and C1h cannot begin a character; the length worked out
    // above means nothing for them.
    if (lead >= 0x80 && lead < 0xC2) return false;
    if (at + length > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Judged on the decoded character, as a C1 control hides in two bytes: C2h 9Bh is U+009B.
    if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return false;
    at += length;
  }
  return true;
}

TEST(ShownTextTest, EveryByteOfABoardsFileShowsAsAGlyphThatControlsNothing) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string shown = shownBytes(std::string(1, static_cast<char>(byte)));
    EXPECT_FALSE(shown.empty());
    EXPECT_TRUE(isQuietUtf8(shown)) << shown;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(shown, std::string(1, static_cast<char>(byte)));
    }
  }
  // The length 5 is given because the literal holds a 00h, at which a plain C string would end.
  EXPECT_EQ(shownBytes(std::string("A\0\n\x1b\xC4", 5)), "A\u2400\u25D9\u2190\u2500");
  EXPECT_EQ(quoted("DIR4"), "\"DIR4\"");
}

TEST(ShownTextTest, HostPathsKeepTheirOwnCharactersAndShowTheRestAsGlyphs) {
  struct Row {
    std::string path;
    bool code_page_437;
    std::string shown;
  };
  const Row kRows[] = {
      {"/srv/board/DIR1", false, "/srv/board/DIR1"},
      {"/srv/b\xC3\xA4r", false, "/srv/b\u00E4r"},  // UTF-8 stays
      {"/srv/\xE2\x98\xBA", false, "/srv/\u263A"},  // three bytes
      {"/srv/\xC2\x9B"
       "2J",
       false,
       "/srv/\u252C\u00A2"
       "2J"},                                         // CSI as a C1 control
      {"/srv/\xC0\xAF", false, "/srv/\u2514\u00BB"},  // overlong
      {"/srv/\xE4r", false, "/srv/\u03A3r"},          // a lone lead byte
      {"/srv/a\nb\x1b", false, "/srv/a\u25D9b\u2190"},
      // a host with drive letters: code page 437, written as its system does
      // clang-format off
      {"C:/BBS/B\x84R",             true,  "C:\\BBS\\B\u00E4R"},
      {"C:/BBS/\xC3\xA4",           true,  "C:\\BBS\\\u251C\u00F1"},
      {"C:/",                       true,  "C:\\"},
      {"//server/share/",           true,  "\\\\server\\share\\"},
      {"//server/share/PCB/DIR1",   true,  "\\\\server\\share\\PCB\\DIR1"},
      // a folder's characters outside code page 437 as themselves (01h and
      // the UTF-16 unit in four hex digits)
      {"C:/Users/\0010414\001043C/a", true, "C:\\Users\\\u0414\u043C\\a"},
      {"C:/\001D83D\001DE00",       true,  "C:\\\U0001F600"},  // a surrogate pair
      // what stands for no character that can be shown stays glyphs
      {"C:/\001D83D",               true,  "C:\\\u263AD83D"},  // a lone surrogate
      {"C:/\001DE00\001D83D",       true,  "C:\\\u263ADE00\u263AD83D"},
      {"C:/\0010001",               true,  "C:\\\u263A0001"},  // a control
      {"C:/\001009B",               true,  "C:\\\u263A009B"},
      {"C:/\001043c",               true,  "C:\\\u263A043c"},  // no capital hex digits
      {"C:/\00104",                 true,  "C:\\\u263A04"},
      // clang-format on
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(shownHostPath(row.path, row.code_page_437), row.shown);
  }
  std::mt19937 random(20261225);
  for (int i = 0; i < 20000; ++i) {
    std::string path(random() % 12, ' ');
    for (char& byte : path) byte = static_cast<char>(random());
    ASSERT_TRUE(isQuietUtf8(shownHostPath(path, i % 2 == 0))) << path;
  }
  // Every UTF-16 unit that an escape can carry, each before a low surrogate.
  for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
    char escapes[16];
    std::snprintf(escapes, sizeof escapes,
                  "\001%04X\001"
                  "DC00",
                  unit);
    ASSERT_TRUE(isQuietUtf8(shownHostPath(escapes, true))) << unit;
  }
}

TEST(ShownTextTest, Numbers) {
  EXPECT_EQ(withCommas(0), "0");
  EXPECT_EQ(withCommas(999), "999");
  EXPECT_EQ(withCommas(1000), "1,000");
  EXPECT_EQ(withCommas(-2147483648LL), "-2,147,483,648");
  // The lowest value, whose magnitude does not fit the signed type.
  EXPECT_EQ(withCommas(INT64_MIN), "-9,223,372,036,854,775,808");
  EXPECT_EQ(hexByte(0x1A), "1Ah");
  EXPECT_EQ(counted(1, "file", "files"), "1 file");
  EXPECT_EQ(counted(32768, "file", "files"), "32,768 files");
}

}  // namespace
}  // namespace voltally::check
