// Runs over a small board with the Nth allocation made to fail, for every N
// the run makes, once as a passing shortage and once with memory gone for
// good: no failure may abort, crash or hang the run, the report either ends
// as it should or ends with the error line, and the run says that memory ran
// out.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "input/input_channels.h"
#include "report/console_writer.h"
#include "run/run_driver.h"
#include "testing/list_record.h"
#include "testing/memory_file_system.h"
#include "testing/memory_keyboard.h"
#include "testing/memory_standard_output.h"
#include "testing/memory_terminal.h"

namespace {

// Allocations counted down to the failing one; negative while not armed.
std::atomic<long long> g_until_failure{-1};
std::atomic<bool> g_fail_for_good{false};
std::atomic<long long> g_counted{0};

bool allocationFails() {
  const long long left = g_until_failure.load();
  if (left < 0) return false;
  g_counted.fetch_add(1);
  if (left == 0) {
    if (!g_fail_for_good.load()) g_until_failure.store(-1);
    return true;
  }
  g_until_failure.store(left - 1);
  return false;
}

void* allocate(std::size_t size) {
  if (allocationFails()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
  void* memory = allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

// The test binary's allocator: malloc and free, with the failure above. The
// program makes no over-aligned allocation, so the aligned forms keep their
// own.
void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace voltally {
namespace {

struct Outcome {
  std::string bytes;
  std::string screen;
  std::string diagnostics;
  int status;
  long long allocations;
};

// One run over the board, its Nth allocation failing when `fail_at` >= 0.
Outcome runBoard(bool console, long long fail_at, bool for_good) {
  platform::MemoryFileSystem files;
  files.addFile("/VOLTALLY.CFG", "DIRLIST\r\nDIR3\r\n");
  files.addFile("/DIRLIST", listRecord("DIR1", "Games and Puzzles of every kind") +
                                listRecord("DIR2", "Missing listing") +
                                listRecord("DIR3", "Left out") + listRecord("DIR4", "Graphics"));
  files.addFile("/DIR1",
                "TELIX322.ZIP   331776  11-02-91  Telix 3.22 terminal program\r\n"
                "README.TXT       1200  06-01-92  Read me\r\nB.ZIP             234\r\n");
  files.addFile("/DIR4", "PIC.GIF         12345\r\n");
  platform::MemoryStandardOutput output(console);
  output.reserve(1 << 16);
  platform::MemoryTerminal terminal(25, 80);
  platform::MemoryKeyboard keyboard(console);
  InputChannels channels(files);
  ConsoleWriter writer(output, console ? &terminal : nullptr);
  RunDriver driver(writer, channels, keyboard);

  struct Armed {
    Armed(long long fail_at, bool for_good) {
      g_counted.store(0);
      g_fail_for_good.store(for_good);
      g_until_failure.store(fail_at < 0 ? (1LL << 60) : fail_at);
    }
    ~Armed() { g_until_failure.store(-1); }
  };
  int status = -1;
  {
    const Armed armed(fail_at, for_good);
    status = driver.run();
  }
  return {output.bytes(), terminal.screen(), output.diagnostics(), status, g_counted.load()};
}

bool endsSoundly(const std::string& text, const std::string& line_end) {
  if (text.ends_with("@XFF" + line_end)) return true;
  for (const char* message : {"Out of memory", "Out of string space"}) {
    const std::string start = line_end + message + " in module VOLTALLY at step ";
    const std::size_t at = text.rfind(start);
    if (at != std::string::npos && at + start.size() + 1 + line_end.size() == text.size()) {
      return true;
    }
  }
  return false;
}

TEST(AllocationFailureTest, EveryAllocationOfARunMayFail) {
  for (bool console : {false, true}) {
    const Outcome whole = runBoard(console, -1, false);
    ASSERT_EQ(whole.status, 0);
    ASSERT_GT(whole.allocations, 0);
    for (bool for_good : {false, true}) {
      for (long long n = 0; n < whole.allocations; ++n) {
        SCOPED_TRACE(std::string(console ? "display" : "redirected") +
                     (for_good ? ", memory gone at allocation " : ", allocation ") +
                     std::to_string(n) + " failing");
        const Outcome failed = runBoard(console, n, for_good);
        // Whatever the report shows for it, the shortage is told.
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.diagnostics, "voltally: out of memory\n");
        if (console) {
          // At the console the error line is followed by the wait for a key.
          std::string screen = failed.screen;
          while (screen.ends_with("\n\n")) screen.pop_back();
          const std::string kKeyWait = "\n\nHit any key to return to system\n";
          if (screen.ends_with(kKeyWait)) screen.resize(screen.size() - kKeyWait.size() + 1);
          EXPECT_TRUE(endsSoundly(screen, "\n")) << screen;
        } else {
          EXPECT_TRUE(endsSoundly(failed.bytes, "\r\n")) << failed.bytes;
        }
      }
    }
  }
}

}  // namespace
}  // namespace voltally
