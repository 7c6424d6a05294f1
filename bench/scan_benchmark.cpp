// Benchmarks of the directory scan's inner loop over an in-memory listing:
// reading lines, testing the extensions, taking the size, and the whole scan,
// so that a slower hot path shows without the disk. Two more read a real
// temporary file, to set the same loop beside the host's reads alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_channel.h"
#include "input/input_channels.h"
#include "platform/file_system_posix.h"
#include "tally/directory_stage.h"
#include "tally/run_state.h"
#include "testing/memory_file_system.h"
#include "testing/temporary_folder.h"
#include "text/numeric_value.h"
#include "text/rounding.h"
#include "text/run_error.h"
#include "text/text_functions.h"

namespace voltally {
namespace {

constexpr std::size_t kListingBytes = 4 << 20;
constexpr const char* kListingPath = "/DIR1";

// A listing in the usual layout: name in columns 1-12, size ending at column
// 21, date, description; one line in seven a continuation line, and seven
// file lines in ten naming a counted extension.
std::string makeListing(std::size_t bytes) {
  static constexpr const char* kCounted[] = {"ZIP", "EXE", "LZH", "GIF",
                                             "ARC", "COM", "PAK", "PCX"};
  static constexpr const char* kOthers[] = {"TXT", "DOC", "ARJ", "NFO"};
  static constexpr const char* kWords[] = {"terminal", "program", "archive", "viewer",
                                           "game",     "door",    "update",  "shareware"};
  std::mt19937 random(1992);
  std::string listing = "NAME             SIZE    DATE    DESCRIPTION\r\n\r\n";
  for (int line = 0; listing.size() < bytes; ++line) {
    std::string description;
    for (int word = 0, words = 4 + random() % 5; word < words; ++word) {
      description += (word ? " " : "");
      description += kWords[random() % 8];
    }
    if (line % 7 == 0) {
      listing += std::string(31, ' ') + "| " + description + "\r\n";
      continue;
    }
    const char* extension = random() % 10 < 7 ? kCounted[random() % 8] : kOthers[random() % 4];
    std::string name = "FILE" + std::to_string(random() % 1000) + "." + extension;
    std::string size = std::to_string(1 + random() % 99999);
    listing += name + std::string(21 - name.size() - size.size(), ' ') + size + "  01-15-92  " +
               description + "\r\n";
  }
  return listing;
}

const std::string& listing() {
  static const std::string kListing = makeListing(kListingBytes);
  return kListing;
}

std::vector<std::string> listingLines() {
  std::vector<std::string> lines;
  const std::string& text = listing();
  for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
    end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Reading every line of channel 1 until the end of the data, as the scan does.
std::size_t readAllLines(InputChannels& channels) {
  std::size_t lines = 0;
  try {
    for (;;) {
      benchmark::DoNotOptimize(channels.readLine(kStageChannel).data());
      ++lines;
    }
  } catch (const RunError&) {
  }
  return lines;
}

void BM_ReadLine(benchmark::State& state) {
  platform::MemoryFileSystem files;
  InputChannels channels(files);
  for (auto _ : state) {
    state.PauseTiming();
    files.addFile(kListingPath, listing());  // also forgets the reads recorded so far
    state.ResumeTiming();
    channels.openForReading("DIR1", kStageChannel);
    benchmark::DoNotOptimize(readAllLines(channels));
    channels.close(kStageChannel);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(listing().size()));
}
BENCHMARK(BM_ReadLine);

void BM_CountsAsFileEntry(benchmark::State& state) {
  const std::vector<std::string> lines = listingLines();
  for (auto _ : state) {
    int counted = 0;
    for (const std::string& line : lines) counted += countsAsFileEntry(line);
    benchmark::DoNotOptimize(counted);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(listing().size()));
}
BENCHMARK(BM_CountsAsFileEntry);

// Over the counted lines only, as the scan takes sizes; the bytes are still
// those of the whole listing, so the figures add up with the others.
void BM_TakeSize(benchmark::State& state) {
  std::vector<std::string> counted;
  for (std::string& line : listingLines()) {
    if (countsAsFileEntry(line)) counted.push_back(std::move(line));
  }
  for (auto _ : state) {
    std::int32_t sum = 0;
    for (const std::string& line : counted) {
      sum = roundToLong(sum + numericValue(midText(line, 16, 6)));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(listing().size()));
  state.counters["sizes"] = benchmark::Counter(
      static_cast<double>(state.iterations() * counted.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TakeSize);

// scanDirectory itself: open, read, test, add, until the end of the data.
void scanListing(benchmark::State& state, platform::FileSystem& files,
                 const std::function<void()>& before_each) {
  InputChannels channels(files);
  RunState run;
  run.directories.set(1, DirectoryRecord{"DIR1", "Benchmark"});
  run.record_count = 1;
  run.current_index = 1;
  for (auto _ : state) {
    before_each();
    run.byte_subtotal = 0;
    run.file_subtotal = 0;
    try {
      if (scanDirectory(channels, run).code() != ErrorCode::kInputPastEndOfFile) {
        state.SkipWithError("scan failed");
      }
    } catch (const RunError&) {
      state.SkipWithError("scan failed");
    }
    benchmark::DoNotOptimize(run.byte_subtotal);
    channels.close(kStageChannel);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(listing().size()));
}

void BM_ScanDirectory(benchmark::State& state) {
  platform::MemoryFileSystem files;
  scanListing(state, files, [&] {
    state.PauseTiming();
    files.addFile(kListingPath, listing());
    state.ResumeTiming();
  });
}
BENCHMARK(BM_ScanDirectory);

// The same scan over a real file in the page cache: the host's reads added.
void BM_ScanDirectoryRealFile(benchmark::State& state) {
  platform::TemporaryFolder folder;
  folder.writeFile("DIR1", listing());
  folder.enter();
  platform::PosixFileSystem files;
  scanListing(state, files, [] {});
}
BENCHMARK(BM_ScanDirectoryRealFile);

// The host's reads alone over the same file, in the channel's refills: the
// floor of the above.
void BM_HostReads(benchmark::State& state) {
  platform::TemporaryFolder folder;
  folder.writeFile("DIR1", listing());
  platform::PosixFileSystem files;
  std::vector<char> buffer(InputChannel::kDiskBufferSize);
  for (auto _ : state) {
    const platform::OpenedFile opened = files.openReadOnly(folder.pathOf("DIR1"));
    while (files.read(opened.handle, buffer.data(), buffer.size()).count != 0) {
      benchmark::DoNotOptimize(buffer.data());
    }
    files.close(opened.handle);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(listing().size()));
}
BENCHMARK(BM_HostReads);

}  // namespace
}  // namespace voltally

BENCHMARK_MAIN();
