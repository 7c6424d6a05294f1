#include "input/input_channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "testing/memory_file_system.h"
#include "testing/reference_reader.h"
#include "text/byte_scan.h"
#include "text/run_error.h"

namespace voltally {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using platform::HostError;

constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);
constexpr std::size_t kMaxText = InputChannel::kMaxReadLength;

using Reader = ReadKind;

// A channel over one file or device of a MemoryFileSystem at "/F".
struct ChannelFixture {
  explicit ChannelFixture(std::string_view bytes, bool device = false,
                          std::size_t largest_read = kUnlimited) {
    if (device) {
      files.addDevice("/F", std::string(bytes), false);
    } else {
      files.addFile("/F", std::string(bytes));
    }
    files.limitReads("/F", largest_read);
    const platform::OpenedFile opened = files.openReadOnly("/F");
    channel = std::make_unique<InputChannel>(files, opened.handle, device);
  }

  platform::MemoryFileSystem files;
  std::unique_ptr<InputChannel> channel;
};

// "[text]" for a delivered text, "E" and the code for a RunError.
std::string outcome(InputChannel& channel, Reader reader) {
  try {
    const std::string_view text = reader == Reader::kItem ? channel.readItem() : channel.readLine();
    return "[" + std::string(text) + "]";
  } catch (const RunError& error) {
    return "E" + std::to_string(error.number());
  }
}

// Every outcome up to the first error, and one read after it.
std::string readToEnd(InputChannel& channel, Reader reader) {
  std::string dump;
  for (int reads = 0; reads < 100; ++reads) {
    const std::string next = outcome(channel, reader);
    dump += next + " ";
    if (next[0] == 'E') break;
  }
  return dump + outcome(channel, reader);
}

struct EdgeRow {
  std::string_view bytes;
  std::string_view expected;
};

// Each row is also read through host reads of one and of two bytes, so that
// every byte pair meets a refill boundary.
void expectReads(const EdgeRow& row, Reader reader) {
  for (std::size_t largest_read : {kUnlimited, std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(testing::Message() << "bytes \"" << row.bytes << "\", reads of " << largest_read);
    ChannelFixture fixture(row.bytes, false, largest_read);
    EXPECT_EQ(readToEnd(*fixture.channel, reader), row.expected);
  }
}

TEST(InputChannelTest, ReadItemTable) {
  // clang-format off
  const EdgeRow kRows[] = {
      // bytes                          items, then the read after the first error
      {""sv,                            "E62 E62"},
      {"\x1a" "abc"sv,                  "E62 E62"},
      {"a\x1a" "b\r\n"sv,               "[a] E62 E62"},
      {"\"ab\x1a" "cd\""sv,             "[ab] E62 E62"},
      {"A\r\nB\r\n"sv,                  "[A] [B] E62 E62"},
      {"abc"sv,                         "[abc] E62 E62"},
      {"  abc  ,  def\r\n"sv,           "[abc] [def] E62 E62"},
      {",abc\r\n"sv,                    "[] [abc] E62 E62"},
      {"a,,b"sv,                        "[a] [] [b] E62 E62"},
      {"a,"sv,                          "[a] E62 E62"},
      {"\r\n"sv,                        "[] E62 E62"},
      {"   \r\n"sv,                     "[] E62 E62"},
      {"a\r\n\r\nb"sv,                  "[a] [] [b] E62 E62"},
      {"   "sv,                         "E62 E62"},
      // quoted items
      {"\"a, b\"  ,c"sv,                "[a, b] [c] E62 E62"},
      {"\"abc\"def\r\n"sv,              "[abc] [def] E62 E62"},
      {"\"a\r\nb\"\r\nc"sv,             "[a\r\nb] [c] E62 E62"},
      {"\"a\0b\""sv,                    "[ab] E62 E62"},
      {"\"abc"sv,                       "[abc] E62 E62"},
      {"\"\""sv,                        "[] E62 E62"},
      {"\"a\"\"b\""sv,                  "[a] [b] E62 E62"},
      {"\"ab\"  x"sv,                   "[ab] [x] E62 E62"},
      {"\"ab\" \rx"sv,                  "[ab] [x] E62 E62"},
      {"\"ab\" \r\n\r\n"sv,             "[ab] [] E62 E62"},
      {"\t\"abc\" x\r\n"sv,             "[abc] E62 E62"},
      {"a\"b\"c,d"sv,                   "[a\"b\"c] [d] E62 E62"},
      // line feeds, carriage returns and NUL bytes
      {"a\nb\r\n"sv,                    "[ab] E62 E62"},
      {"a\n\rb\r\n"sv,                  "[ab] E62 E62"},
      {"a\n\n\n\rb,c"sv,                "[ab] [c] E62 E62"},
      {"a\n\r\rb"sv,                    "[a] [b] E62 E62"},
      {"a\rb"sv,                        "[a] [b] E62 E62"},
      {"a\r\rb"sv,                      "[a] [] [b] E62 E62"},
      {"a\0b\r\n"sv,                    "[ab] E62 E62"},
      {"\0\r\n"sv,                      "[] E62 E62"},
      // leading blanks, tabs and line feeds go; trailing blanks go, tabs stay
      {"\tabc\t\r\n"sv,                 "[abc\t] E62 E62"},
      {"a  \t  ,b"sv,                   "[a  \t] [b] E62 E62"},
      {"\t\n\t x"sv,                    "[x] E62 E62"},
  };
  // clang-format on
  for (const EdgeRow& row : kRows) expectReads(row, Reader::kItem);
}

TEST(InputChannelTest, ReadLineTable) {
  // clang-format off
  const EdgeRow kRows[] = {
      // bytes                          lines, then the read after the first error
      {""sv,                            "E62 E62"},
      {"\x1a" "abc"sv,                  "E62 E62"},
      {"a\x1a" "b\r\n"sv,               "[a] E62 E62"},
      {"a\r\n\x1a" "junk\r\n"sv,        "[a] E62 E62"},
      {"A\r\nB\r\n"sv,                  "[A] [B] E62 E62"},
      {"abc"sv,                         "[abc] E62 E62"},
      {"  abc  ,  def\r\n"sv,           "[  abc  ,  def] E62 E62"},
      {"\"a,b\"\r\n"sv,                 "[\"a,b\"] E62 E62"},
      {"\r\n"sv,                        "[] E62 E62"},
      {"\r"sv,                          "[] E62 E62"},
      {"   \r\n"sv,                     "[   ] E62 E62"},
      {"   "sv,                         "[   ] E62 E62"},
      {"\tabc\t\r\n"sv,                 "[\tabc\t] E62 E62"},
      // line feeds, carriage returns and NUL bytes
      {"a\nb\r\n"sv,                    "[a\nb] E62 E62"},
      {"a\n\rb\r\n"sv,                  "[a\n\rb] E62 E62"},
      {"a\n\n\r\rb"sv,                  "[a\n\n\r] [b] E62 E62"},
      {"a\n\r\nb"sv,                    "[a\n\r\nb] E62 E62"},
      {"\n"sv,                          "[\n] E62 E62"},
      {"a\rb"sv,                        "[a] [b] E62 E62"},
      {"a\r\r\n"sv,                     "[a] [] E62 E62"},
      {"a\0b\r\n"sv,                    "[ab] E62 E62"},
      {"\0"sv,                          "[] E62 E62"},
  };
  // clang-format on
  for (const EdgeRow& row : kRows) expectReads(row, Reader::kLine);
}

// Each item read, and "+" after those that ran lines together.
TEST(InputChannelTest, ItemsThatRunLinesTogether) {
  struct Row {
    std::string_view bytes;
    std::string items;
  };
  // clang-format off
  const Row kRows[] = {
      // bytes                              items, "+" where lines ran together
      {"DIR.LST\r\nDIR4\r\n"sv,             "[DIR.LST] [DIR4] "},
      {"DIR.LST\nDIR4\n"sv,                 "[DIR.LSTDIR4]+ "},
      {"DIR.LST \n  DIR4"sv,                "[DIR.LST   DIR4]+ "},
      {"DIR.LST\n"sv,                       "[DIR.LST] "},
      {"DIR.LST\n  \n"sv,                   "[DIR.LST] "},
      {"\nDIR.LST\r\n"sv,                   "[DIR.LST] "},
      {" \t\nDIR.LST\r\n"sv,                "[DIR.LST] "},
      {"A\n,B\r\n"sv,                       "[A] [B] "},
      {"A\r\n\nB\r\n"sv,                    "[A] [B] "},
      {"A\n\n\r\nB"sv,                      "[AB]+ "},
      {"\"C:\\LIST\"\nDIR4\r\n"sv,          "[C:\\LIST] [DIR4] "},
      {"\"A\nB\"\r\n"sv,                    "[A\nB] "},
      {"A\nB\r\nC\r\n"sv,                   "[AB]+ [C] "},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.bytes));
    ChannelFixture fixture(row.bytes);
    std::string items;
    try {
      for (;;) {
        items += "[" + std::string(fixture.channel->readItem()) + "]";
        items += fixture.channel->itemRanLinesTogether() ? "+ " : " ";
      }
    } catch (const RunError& signal) {
      EXPECT_EQ(signal.code(), ErrorCode::kInputPastEndOfFile);
    }
    EXPECT_EQ(items, row.items);
  }
}

TEST(InputChannelTest, ItemsAndLinesContinueWhereTheOtherStopped) {
  ChannelFixture fixture("a, b ,c\r\nnext line\r\n\"q\"  rest\r\n"sv);
  InputChannel& channel = *fixture.channel;
  EXPECT_EQ(outcome(channel, Reader::kItem), "[a]");
  EXPECT_EQ(outcome(channel, Reader::kLine), "[ b ,c]");
  EXPECT_EQ(outcome(channel, Reader::kItem), "[next line]");
  EXPECT_EQ(outcome(channel, Reader::kItem), "[q]");
  EXPECT_EQ(outcome(channel, Reader::kLine), "[rest]");
  EXPECT_EQ(outcome(channel, Reader::kLine), "E62");
}

TEST(InputChannelTest, TextsOfMoreThan32766BytesRaise5) {
  const std::string full(kMaxText, 'x');
  struct Row {
    std::string name;
    std::string bytes;
    Reader reader;
    std::string expected;
  };
  // clang-format off
  const Row kRows[] = {
      // name                     bytes                                   reader        outcomes
      {"longest line",            full + "\r\nz",                         Reader::kLine, "[" + full + "] [z] E62 E62"},
      {"NUL bytes do not count",  "\0"s + full + "\0\r\nz"s,              Reader::kLine, "[" + full + "] [z] E62 E62"},
      {"one byte over",           full + "yz\r\nw",                       Reader::kLine, "E5 [z]"},
      {"a line feed over",        full + "\n\r\nw",                       Reader::kLine, "E5 []"},
      {"longest item",            full + "\r\nz",                         Reader::kItem, "[" + full + "] [z] E62 E62"},
      {"item one byte over",      full + "yz,w",                          Reader::kItem, "E5 [z]"},
      {"quote counts",            "\"" + full.substr(1) + "\",z",         Reader::kItem, "[" + full.substr(1) + "] [z] E62 E62"},
      {"quote and one over",      "\"" + full + "\"z,w",                  Reader::kItem, "E5 [z,w]"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    for (std::size_t largest_read : {kUnlimited, std::size_t{1}, std::size_t{300}}) {
      SCOPED_TRACE(largest_read);
      ChannelFixture fixture(row.bytes, false, largest_read);
      EXPECT_EQ(readToEnd(*fixture.channel, row.reader), row.expected);
    }
  }
}

TEST(InputChannelTest, ADiskFileTakesOneHostReadOfTheBufferSizePerRefill) {
  std::string bytes;
  while (bytes.size() < 2 * InputChannel::kDiskBufferSize + 1000) bytes += "line\r\n";
  ChannelFixture fixture(bytes);
  std::size_t lines = 0;
  while (outcome(*fixture.channel, Reader::kLine) == "[line]") ++lines;
  EXPECT_EQ(lines, bytes.size() / 6);
  EXPECT_EQ(outcome(*fixture.channel, Reader::kLine), "E62");
  EXPECT_EQ(outcome(*fixture.channel, Reader::kItem), "E62");
  // Two full buffers, the rest, and the read that found the end; none after.
  EXPECT_EQ(fixture.files.readRequests("/F"),
            std::vector<std::size_t>(4, InputChannel::kDiskBufferSize));
}

TEST(InputChannelTest, ADeviceReadsOneByteAtATimeAndKeepsCtrlZ) {
  ChannelFixture fixture(
      "a\x1a"
      "b\r\nc"sv,
      true);
  EXPECT_EQ(readToEnd(*fixture.channel, Reader::kLine),
            "[a\x1a"
            "b] [c] E62 E62");
  EXPECT_EQ(fixture.files.readRequests("/F"), std::vector<std::size_t>(7, 1));
}

TEST(InputChannelTest, EachRefillSeesWhatTheFileHoldsThen) {
  ChannelFixture fixture("one\r\n"sv);
  InputChannel& channel = *fixture.channel;
  EXPECT_EQ(outcome(channel, Reader::kLine), "[one]");
  fixture.files.bytes("/F") += "two\r\n";  // the host writes on
  EXPECT_EQ(outcome(channel, Reader::kLine), "[two]");
  fixture.files.bytes("/F") += "th";
  EXPECT_EQ(outcome(channel, Reader::kLine), "[th]");
  fixture.files.bytes("/F") += "ree\r\n";  // too late: the end-of-data mark stays
  EXPECT_EQ(outcome(channel, Reader::kLine), "E62");
  EXPECT_EQ(outcome(channel, Reader::kItem), "E62");
}

TEST(InputChannelTest, AFileThatShrinksReadsToItsNewEnd) {
  std::string bytes(1000, 'a');
  bytes[600] = '\r';
  ChannelFixture fixture(bytes);
  InputChannel& channel = *fixture.channel;
  EXPECT_EQ(outcome(channel, Reader::kLine), "[" + std::string(600, 'a') + "]");
  fixture.files.bytes("/F").resize(100);
  // What the buffer held is delivered, then the data ends.
  EXPECT_EQ(readToEnd(channel, Reader::kLine), "[" + std::string(1000 - 601, 'a') + "] E62 E62");
}

TEST(InputChannelTest, ReadFailuresRaiseAndLeaveThePosition) {
  struct Row {
    bool device;
    HostError error;
    std::string_view expected;
  };
  // clang-format off
  const Row kRows[] = {
      // device  host error               outcome
      {false,    HostError::kFailure,      "E75"},
      {false,    HostError::kAccessDenied, "E75"},
      {false,    HostError::kLocked,       "E70"},
      {true,     HostError::kFailure,      "E57"},
      {true,     HostError::kLocked,       "E70"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.device << " " << static_cast<int>(row.error));
    ChannelFixture fixture("ab\r\ncd\r\n"sv, row.device, 4);
    InputChannel& channel = *fixture.channel;
    EXPECT_EQ(outcome(channel, Reader::kItem), "[ab]");
    fixture.files.failReads("/F", row.error);
    EXPECT_EQ(outcome(channel, Reader::kLine), row.expected);
    fixture.files.failReads("/F", HostError::kNone);
    EXPECT_EQ(readToEnd(channel, Reader::kLine), "[cd] E62 E62");
  }
}

TEST(InputChannelTest, CloseReleasesTheHandleAlsoWhenTheHostFails) {
  struct Row {
    HostError error;
    std::string_view expected;
  };
  // clang-format off
  const Row kRows[] = {
      // host error               outcome
      {HostError::kNone,          "closed"},
      {HostError::kFailure,       "E75"},
      {HostError::kLocked,        "E70"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(static_cast<int>(row.error));
    ChannelFixture fixture("abc"sv);
    fixture.files.failClose("/F", row.error);
    std::string result = "closed";
    try {
      fixture.channel->close();
    } catch (const RunError& error) {
      result = "E" + std::to_string(error.number());
    }
    EXPECT_EQ(result, row.expected);
    EXPECT_EQ(fixture.files.openHandles(), 0u);
    fixture.channel.reset();  // must not close the handle a second time
    EXPECT_EQ(fixture.files.strayCloses(), 0u);
  }
  ChannelFixture unclosed("abc"sv);
  unclosed.channel.reset();
  EXPECT_EQ(unclosed.files.openHandles(), 0u);
}

// Random data from the bytes the reads treat specially, with now and then a
// run of ordinary bytes or a quoted item near the 32,766-byte limit. Some data
// spaces the special bytes out by runs of ordinary ones, as text has them, so
// that the scans' stretches of eight bytes at a time begin and end everywhere.
std::string randomData(std::mt19937& random) {
  static constexpr std::string_view kAlphabet = "aaaabbbbxy      \t\t,,,\"\"\r\r\r\n\n\n\0\0\x1a"sv;
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  const bool keep_ctrl_z = percent(random) < 30;
  const bool spaced_out = percent(random) < 40;
  const std::size_t size = percent(random) < 70 ? random() % 2000 : random() % 20000;
  std::string data;
  while (data.size() < size) {
    if (spaced_out) data.append(random() % 40, "xyz AB.9"[random() % 8]);
    const char byte = kAlphabet[pick(random)];
    if (byte != '\x1a' || keep_ctrl_z) data += byte;
  }
  if (percent(random) < 15) {
    std::string run = random() % 2 == 0 ? "\"" : "";
    const std::size_t length = kMaxText - 4 + random() % 8;
    const char* const ordinary = random() % 2 == 0 ? "xy \t" : "xyz ";
    for (std::size_t i = 0; i < length; ++i) run += ordinary[random() % 4];
    if (random() % 2 == 0) run.insert(random() % run.size(), 1, '\0');
    data.insert(data.empty() ? 0 : random() % data.size(), run);
  }
  return data;
}

TEST(InputChannelTest, TheScanMatchesTheByteByByteReading) {
  const std::size_t kLargestReads[] = {kUnlimited, 1, 2, 7, 100, 511, 513};
  const scan::Level level_before = scan::currentLevel();
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    // Every scan level in turn, as the seeds go.
    const auto levels = scan::availableLevels();
    scan::useLevel(levels[seed % levels.size()]);
    std::mt19937 random(seed);
    const std::string data = randomData(random);
    const bool device = random() % 8 == 0;
    const std::size_t largest_read = kLargestReads[random() % std::size(kLargestReads)];
    ChannelFixture fixture(data, device, largest_read);
    ReferenceReader reference(data, device);
    int ends = 0;
    for (int reads = 0; ends < 3 && reads < 100000; ++reads) {
      const Reader reader = random() % 2 == 0 ? Reader::kItem : Reader::kLine;
      const std::string expected = reference.read(reader);
      const std::string actual = outcome(*fixture.channel, reader);
      ASSERT_EQ(actual, expected) << "read " << reads;
      ends = expected == "E62" ? ends + 1 : 0;
    }
    EXPECT_EQ(ends, 3);
  }
  scan::useLevel(level_before);
}

// Listing-like data: runs of lines without a key (blank, short, near misses,
// long) between lines with one, now and then a byte that changes a line (a
// NUL, also inside a key, a lone line feed, a bare carriage return, Ctrl-Z),
// and a line at or past the 32,766-byte limit among those without a key.
std::string randomListing(std::mt19937& random) {
  static constexpr std::string_view kPlain[] = {""sv,
                                                "x"sv,
                                                "  "sv,
                                                "NAME  SIZE"sv,
                                                "A.ZI P .EX .LZ"sv,
                                                "GAME.ZIQ   1234"sv,
                                                "...."sv,
                                                "                               | continued"sv};
  static constexpr std::string_view kHolding[] = {"TELIX.ZIP      331776  11-02-91  Telix"sv,
                                                  "A.EXE"sv, ".PCX"sv, "x.ARC y.GIF"sv};
  std::uniform_int_distribution<int> percent(0, 99);
  const std::size_t size = percent(random) < 50 ? random() % 3000 : random() % 300000;
  const bool keep_ctrl_z = percent(random) < 20;
  std::string data;
  while (data.size() < size) {
    const int kind = percent(random);
    std::string line;
    if (kind < 70) {
      line = kPlain[random() % std::size(kPlain)];
    } else if (kind < 93) {
      line = kHolding[random() % std::size(kHolding)];
    } else if (kind < 95) {
      line = std::string(InputChannel::kMaxReadLength - 2 + random() % 4, 'x');
      if (random() % 2 == 0) line.replace(random() % 100, 4, ".ZIP");
    } else {
      // In a line with a key or without; at its start now and then.
      line = kind < 97 ? kPlain[random() % std::size(kPlain)]
                       : kHolding[random() % std::size(kHolding)];
      const std::string_view odd[] = {"\0"sv, "\n"sv, "\r"sv, "\n\r"sv, "\x1a"sv};
      const std::string_view byte = odd[random() % std::size(odd)];
      const std::size_t at = random() % 3 == 0 ? 0 : random() % (line.size() + 1);
      if (byte != "\x1a"sv || keep_ctrl_z) line.insert(at, byte);
    }
    data += line;
    data += random() % 10 == 0 ? "\r" : "\r\n";
  }
  return data;
}

const std::vector<std::string_view> kKeys = {".ZIP", ".EXE", ".LZH", ".GIF",
                                             ".ARC", ".COM", ".PAK", ".PCX"};

const scan::ExtensionSet& keySet() {
  static const scan::ExtensionSet kSet{".ZIP", ".EXE", ".LZH", ".GIF",
                                       ".ARC", ".COM", ".PAK", ".PCX"};
  return kSet;
}

// The outcome of readLineHolding with the counted extensions, in the form of
// outcome().
std::string holdingOutcome(InputChannel& channel) {
  try {
    const std::optional<std::string_view> line = channel.readLineHolding(keySet());
    return line ? "[" + std::string(*line) + "]" : "E62";
  } catch (const RunError& error) {
    return "E" + std::to_string(error.number());
  }
}

// The lines that forEachLineHolding visits, each in the form of outcome(),
// up to `count` of them: then a visit raises, which stops it there. After
// them, its own end ("E62") or what it raised, if it stopped before.
std::vector<std::string> visitedOutcomes(InputChannel& channel, std::size_t count) {
  struct Enough {};
  std::vector<std::string> visited;
  try {
    channel.forEachLineHolding(keySet(), [&](std::string_view line) {
      visited.push_back("[" + std::string(line) + "]");
      if (visited.size() == count) throw Enough();
    });
    visited.push_back("E62");
  } catch (const Enough&) {
  } catch (const RunError& error) {
    visited.push_back("E" + std::to_string(error.number()));
  }
  return visited;
}

// After a line whose carriage return ends one refill, the next refill's first
// byte is pushed back; passing over lines then starts at its very first byte,
// here a NUL.
TEST(InputChannelTest, PassingOverLinesFromTheFirstByteOfARefill) {
  const std::string data = "a\r\nb\r\nc\r\nd\r"s + "\0e\r\nf\r\ng\r\nh"s + "\r\nX.ZIP\r\n"s;
  ChannelFixture fixture(data, false, 11);
  EXPECT_EQ(holdingOutcome(*fixture.channel), "[X.ZIP]");
  EXPECT_EQ(outcome(*fixture.channel, Reader::kLine), "E62");
}

TEST(InputChannelTest, ReadLineHoldingPassesOverLinesAsReadLineWould) {
  const std::size_t kLargestReads[] = {kUnlimited, kUnlimited, 1, 2, 7, 11, 16, 100, 4096, 70000};
  const scan::Level level_before = scan::currentLevel();
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const std::string data = randomListing(random);
    const std::size_t largest_read = kLargestReads[random() % std::size(kLargestReads)];
    // Every scan level in turn, as the seeds go.
    const auto levels = scan::availableLevels();
    scan::useLevel(levels[seed % levels.size()]);
    ChannelFixture fixture(data, false, largest_read);
    ReferenceReader reference(data, false);
    int ends = 0;
    for (int reads = 0; ends < 2 && reads < 100000; ++reads) {
      std::string expected;
      std::string actual;
      if (random() % 8 == 0) {  // a plain line now and then, as the stages mix them
        expected = reference.read(Reader::kLine);
        actual = outcome(*fixture.channel, Reader::kLine);
      } else if (random() % 4 == 0) {  // or a run of lines visited, until a visit stops it
        const std::vector<std::string> visited =
            visitedOutcomes(*fixture.channel, 1 + random() % 50);
        for (std::size_t i = 0; i + 1 < visited.size(); ++i) {
          ASSERT_EQ(visited[i], reference.readLineHolding(kKeys)) << "read " << reads;
        }
        expected = reference.readLineHolding(kKeys);
        actual = visited.back();
      } else {
        expected = reference.readLineHolding(kKeys);
        actual = holdingOutcome(*fixture.channel);
      }
      ASSERT_EQ(actual, expected) << "read " << reads;
      ends = expected == "E62" ? ends + 1 : 0;
    }
    EXPECT_EQ(ends, 2);
  }
  scan::useLevel(level_before);
}

// A text that passes the limit on a carriage return leaves the read index on
// the line feed after it: a line's, kept after its line feeds, or a quoted
// item's. The next line starts at that line feed, which like any other at a
// line's start keeps the carriage return after it in the line. The lines
// without a key before the long one are passed over first, which finds the
// line bits of the buffer well past the line feed.
TEST(InputChannelTest, TheLineAfterATextThatPassedTheLimitOnACarriageReturn) {
  const std::string lines = "a\r\nb\r\nc\r\nd\r\ne\r\n";
  std::string after = "\n\rX.ZIP\r\n";
  for (int line = 0; line < 100; ++line) after += "more\r\n";
  struct Row {
    std::string name;
    std::string data;
    std::string reads;  // H for readLineHolding, L for readLine, I for readItem
  };
  const Row kRows[] = {
      {"line, then lines", lines + std::string(kMaxText - 1, 'x') + "\n\r" + after, "HLLL"},
      {"line, then lines holding keys", lines + std::string(kMaxText - 1, 'x') + "\n\r" + after,
       "HHH"},
      // The first E5 leaves the read index at the quote.
      {"quoted item, then lines",
       lines + std::string(kMaxText + 1, 'x') + "\"" + std::string(kMaxText - 1, 'q') + "\r" +
           after,
       "HILL"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ChannelFixture fixture(row.data);
    ReferenceReader reference(row.data, false);
    for (std::size_t read = 0; read < row.reads.size(); ++read) {
      SCOPED_TRACE(read);
      std::string expected;
      std::string actual;
      if (row.reads[read] == 'H') {
        expected = reference.readLineHolding(kKeys);
        actual = holdingOutcome(*fixture.channel);
      } else {
        const Reader reader = row.reads[read] == 'L' ? Reader::kLine : Reader::kItem;
        expected = reference.read(reader);
        actual = outcome(*fixture.channel, reader);
      }
      EXPECT_EQ(actual, expected);
      if (read == 0) {
        EXPECT_EQ(expected, "E5");  // the case this test is about
      }
    }
  }
}

// A line's end is looked for in the 127 bytes from its start at once: every
// length around that window and its words, from every place in a word, with
// a carriage return right after the one that ends the line, where a stop
// found one byte late would still look like a line's end.
TEST(InputChannelTest, LinesEndWhereTheyEndAroundTheWindowForTheirEnd) {
  for (std::size_t lead = 0; lead < 64; ++lead) {
    for (std::size_t length = 0; length < 200; ++length) {
      for (std::string_view end : {"\r\r\n"sv, "\r\n\r\n"sv, "\r\r\r"sv}) {
        // Two short lines first, so that the line bits are known when the
        // line is read.
        std::string data = "a\r\n" + std::string(lead, 'a') + "\r\n";
        data += std::string(length, 'x');
        data += end;
        data += std::string(300, 'y') + "\r\n";
        ChannelFixture fixture(data);
        ReferenceReader reference(data, false);
        for (int read = 0; read < 5; ++read) {
          ASSERT_EQ(outcome(*fixture.channel, Reader::kLine), reference.read(Reader::kLine))
              << "lead " << lead << " length " << length << " read " << read;
        }
      }
    }
  }
}

// A key is looked for at the dots of a line's two words of line bits: at
// every place of lines around the window's length and its words, from places
// at a word's start and end, a key or a near miss of one.
TEST(InputChannelTest, KeysAreFoundAtEveryPlaceOfALine) {
  for (const std::size_t lead : {0, 1, 2, 30, 31, 32, 33, 61, 62, 63}) {
    for (const std::size_t length : {4, 5, 62, 63, 64, 65, 66, 67, 68, 100, 125, 126, 127, 128}) {
      for (std::size_t at = 0; at + 4 <= length; ++at) {
        for (std::string_view key : {".ZIP"sv, ".ZIQ"sv}) {
          std::string line(length, 'x');
          line.replace(at, 4, key);
          // The first line holds a key, so that the visit of the lines
          // after it has begun by the time it meets this one.
          const std::string data = "a.ZIP\r\n" + std::string(lead, 'a') + "\r\n" + line + "\r\n" +
                                   std::string(70, 'y') + "\r\n";
          ChannelFixture fixture(data);
          ChannelFixture visited_fixture(data);
          ReferenceReader reference(data, false);
          const std::vector<std::string> visited = visitedOutcomes(*visited_fixture.channel, 10);
          for (std::size_t read = 0; read < 3; ++read) {
            const std::string expected = reference.readLineHolding(kKeys);
            ASSERT_EQ(holdingOutcome(*fixture.channel), expected)
                << "lead " << lead << " length " << length << " at " << at << " " << key;
            ASSERT_LT(read, visited.size());
            ASSERT_EQ(visited[read], expected)
                << "visited: lead " << lead << " length " << length << " at " << at << " " << key;
            if (expected == "E62") break;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace voltally
