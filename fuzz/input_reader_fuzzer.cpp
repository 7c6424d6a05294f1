// Fuzz harness of the input reader: a file of arbitrary bytes is read through
// an InputChannel in an interleaving of readItem and readLine that the input
// chooses, with host reads of a size it chooses, and every outcome (text or
// signal) must equal the byte-by-byte ReferenceReader's.
//
// Input: a 12-byte header, then the file's bytes.
//   byte 0       bits 0-3: largest host read (kLargestReads); bit 4: the file
//                is a character device; bit 5: a long run is inserted; bit 6:
//                the reads that take a line take the next line holding one of
//                the counted extensions instead, as the directory scan does;
//                bit 7: with bit 6, such a line is taken by a visit of all
//                of them that stops after the first
//   bytes 1-8    one bit per read, item (0) or line (1), repeating every 64
//   byte 9       bits 0-3: the run's length about the 32,766-byte limit;
//                bits 4-5: its filler byte; bit 6: it opens with a quote
//   bytes 10-11  where the run goes into the file
// The run lets a small input meet the text limit, which raises 5.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/input_channel.h"
#include "testing/memory_file_system.h"
#include "testing/reference_reader.h"
#include "text/byte_scan.h"
#include "text/run_error.h"

namespace {

using namespace std::string_view_literals;
using voltally::InputChannel;
using voltally::ReadKind;
using voltally::ReferenceReader;
using voltally::RunError;

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);
constexpr std::size_t kLargestReads[16] = {kUnlimited, 1,    2,    3,     5,     7,    16, 100,
                                           255,        4095, 4096, 65535, 65536, 1000, 63, 4};
constexpr std::string_view kFillers = "x \t\0"sv;

const std::vector<std::string_view> kKeys = {".ZIP", ".EXE", ".LZH", ".GIF",
                                             ".ARC", ".COM", ".PAK", ".PCX"};
const voltally::scan::ExtensionSet kKeySet{".ZIP", ".EXE", ".LZH", ".GIF",
                                           ".ARC", ".COM", ".PAK", ".PCX"};

std::string outcome(InputChannel& channel, ReadKind kind, bool holding, bool visiting) {
  struct Enough {};
  std::string visited;
  try {
    if (kind != ReadKind::kItem && holding && visiting) {
      channel.forEachLineHolding(kKeySet, [&](std::string_view line) {
        visited = "[" + std::string(line) + "]";
        throw Enough();
      });
      return "E62";
    }
    if (kind != ReadKind::kItem && holding) {
      // The end of the data comes back instead of being raised.
      const std::optional<std::string_view> line = channel.readLineHolding(kKeySet);
      return line ? "[" + std::string(*line) + "]" : "E62";
    }
    const std::string_view text = kind == ReadKind::kItem ? channel.readItem() : channel.readLine();
    return "[" + std::string(text) + "]";
  } catch (const RunError& error) {
    return "E" + std::to_string(error.number());
  } catch (const Enough&) {
    return visited;
  }
}

std::string withLongRun(std::string data, const std::uint8_t* header) {
  const std::size_t length = InputChannel::kMaxReadLength - 8 + (header[9] & 0x0F);
  std::string run(length, kFillers[(header[9] >> 4) & 3]);
  if (header[9] & 0x40) run[0] = '"';
  const std::size_t at = (header[10] | header[11] << 8) % (data.size() + 1);
  data.insert(at, run);
  return data;
}

[[noreturn]] void fail(const std::string& what, int read, const std::string& expected,
                       const std::string& actual) {
  std::fprintf(stderr, "%s at read %d: expected %.200s, got %.200s\n", what.c_str(), read,
               expected.c_str(), actual.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < kHeaderSize) return 0;
  const std::uint8_t* header = bytes;
  std::string data(reinterpret_cast<const char*>(bytes + kHeaderSize), size - kHeaderSize);
  if (header[0] & 0x20) data = withLongRun(std::move(data), header);
  const bool device = (header[0] & 0x10) != 0;
  const bool holding = (header[0] & 0x40) != 0;
  const bool visiting = (header[0] & 0x80) != 0;
  std::uint64_t pattern = 0;
  for (int i = 1; i <= 8; ++i) pattern = pattern << 8 | header[i];

  voltally::platform::MemoryFileSystem files;
  if (device) {
    files.addDevice("/F", data, /*terminal=*/false);
  } else {
    files.addFile("/F", data);
  }
  files.limitReads("/F", kLargestReads[header[0] & 0x0F]);
  InputChannel channel(files, files.openReadOnly("/F").handle, device);
  ReferenceReader reference(data, device);

  // Every read that succeeds takes at least one byte, so the reads end.
  int ends = 0;
  for (int read = 0; ends < 2; ++read) {
    const ReadKind kind = (pattern >> (read % 64)) & 1 ? ReadKind::kLine : ReadKind::kItem;
    const std::string expected = kind == ReadKind::kLine && holding
                                     ? reference.readLineHolding(kKeys)
                                     : reference.read(kind);
    const std::string actual = outcome(channel, kind, holding, visiting);
    if (actual != expected) {
      fail(kind == ReadKind::kItem ? "readItem" : "readLine", read, expected, actual);
    }
    if (read > static_cast<int>(data.size()) + 4) fail("no end of data", read, "E62", actual);
    ends = expected == "E62" ? ends + 1 : 0;
  }
  channel.close();
  return 0;
}
