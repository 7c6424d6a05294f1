// The nightly run an operator leaves alone: whatever goes wrong with the
// board, the report's bytes are those the rules give, the exit status and
// standard error say what the report cannot, and with --output a display
// file is replaced only by a report that is the board's. Each cause is run
// each way an operator runs it: redirected, into a display file that exists
// and into one that does not, and at a terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "testing/list_record.h"
#include "testing/pseudo_terminal.h"

namespace voltally::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kRule(75, '\xC4');
const std::string kClosing = kRule + "\r\n@XFF\r\n";
const std::string kYesterday = "yesterday's display\r\n";

// The report after its seven opening lines.
std::string reportBody(const std::string& report) {
  const std::size_t rule = report.find(kRule + "\r\n");
  if (rule == std::string::npos) return "no opening lines: " + report;
  return report.substr(rule + kRule.size() + 2);
}

// A board placed as one kept in a DOS emulator's folders: C: is
// bbs/drive_c, D: (the USB disk) bbs/drive_d. Three directories, the
// second on D:.
void usualBoard(const fs::path& root, const std::string& second = "D:\\FILES\\DIR2",
                const std::string& third = "C:\\PCB\\DIR3", char check = '\x01') {
  const fs::path pcb = root / "bbs/drive_c/pcb";
  writeFile(pcb / "VOLTALLY.CFG", "C:\\PCB\\DIR.LST\r\n");
  writeFile(pcb / "DIR.LST", listRecord("C:\\PCB\\DIR1", "Utilities", check) +
                                 listRecord(second, "On the USB disk", check) +
                                 listRecord(third, "Pictures", check));
  writeFile(pcb / "DIR1", "UTIL.ZIP        1000  a utility\r\n");
  writeFile(pcb / "DIR3", "PIC.GIF           30  a picture\r\n");
  writeFile(root / "bbs/drive_d/FILES/DIR2", "DISK.ARC         200  on the disk\r\n");
}

const std::string kBoardsBody =
    " 1) Utilities                   1,000  (        1,000)       1  (        1)\r\n"
    " 2) On the USB disk               200  (        1,200)       1  (        2)\r\n"
    " 3) Pictures                       30  (        1,230)       1  (        3)\r\n" +
    kClosing;

struct Cause {
  const char* name;
  // Sets the board up below the root; returns the folder it runs in.
  std::function<fs::path(const fs::path& root)> set_up;
  int status;
  std::string errors;  // the root's path taken out
  std::string body;
  std::optional<long> file_size_limit = std::nullopt;
};

std::vector<Cause> causes() {
  const auto in_pcb = [](const fs::path& root) { return root / "bbs/drive_c/pcb"; };
  return {
      {"the board's",
       [=](const fs::path& root) {
         usualBoard(root);
         return in_pcb(root);
       },
       0, "", kBoardsBody},
      {"run in the wrong folder",
       [](const fs::path& root) {
         usualBoard(root);
         return root / "bbs";
       },
       3,
       "voltally: VOLTALLY.CFG: there is no file /bbs/VOLTALLY.CFG, so the report shows only "
       "\"VOLTALLY.CFG File was not found in current directory.\"; run voltally in the folder "
       "that holds it\n",
       "VOLTALLY.CFG File was not found in current directory.\r\n" + kClosing},
      {"the USB disk not mounted",
       [=](const fs::path& root) {
         usualBoard(root);
         fs::remove_all(root / "bbs/drive_d/FILES");
         return in_pcb(root);
       },
       3,
       "voltally: D:\\FILES\\DIR2: there is no folder FILES in /bbs/drive_d, so the directory "
       "gets a line of zeros\n",
       " 1) Utilities                   1,000  (        1,000)       1  (        1)\r\n"
       " 2) On the USB disk                 0  (        1,000)       0  (        1)\r\n"
       " 3) Pictures                       30  (        1,030)       1  (        2)\r\n" +
           kClosing},
      {"the USB disk's link leads nowhere",
       [=](const fs::path& root) {
         usualBoard(root);
         fs::remove_all(root / "bbs/drive_d");
         fs::create_directory_symlink("/media/voltally-test/USB", root / "bbs/drive_d");
         return in_pcb(root);
       },
       3,
       "voltally: D:\\FILES\\DIR2: D: is /bbs/drive_d, a link to /media/voltally-test/USB, which "
       "does not exist, so the directory gets a line of zeros\n",
       " 1) Utilities                   1,000  (        1,000)       1  (        1)\r\n"
       " 2) On the USB disk                 0  (        1,000)       0  (        1)\r\n"
       " 3) Pictures                       30  (        1,030)       1  (        2)\r\n" +
           kClosing},
      {"a directory named DIR%1",
       [=](const fs::path& root) {
         usualBoard(root, "C:\\PCB\\DIR%1");
         return in_pcb(root);
       },
       3,
       "voltally: C:\\PCB\\DIR%1: the directory number \"%1\" (the two characters after the "
       "first \"DIR\") is not a number (Type mismatch): the report ends at this directory with "
       "the line \"Type mismatch in module VOLTALLY at step 7\", and no directory after it "
       "gets a line; spell the listing's name with a number of one or two digits after "
       "\"DIR\"\n",
       " 1) Utilities                   1,000  (        1,000)       1  (        1)\r\n"
       "\r\nType mismatch in module VOLTALLY at step 7\r\n"},
      {"records that end in NUL",
       [=](const fs::path& root) {
         usualBoard(root, "D:\\FILES\\DIR2", "C:\\PCB\\DIR3", '\0');
         return in_pcb(root);
       },
       3,
       "voltally: C:\\PCB\\DIR.LST: record 1: its check byte, byte 96, is 00h, which is dropped "
       "as the list is read, so byte 97, 44h \"D\", is taken in its place: the first record "
       "would begin before the list, so the whole list is rejected, and the report shows "
       "\"C:\\PCB\\DIR.LST file was not found \" instead of any directory line; give the "
       "directory a sort order from 1 to 6 in the host, which writes it as the check byte\n",
       "C:\\PCB\\DIR.LST file was not found \r\n" + kClosing},
      {"a listing that is a folder",
       [=](const fs::path& root) {
         usualBoard(root);
         fs::remove(in_pcb(root) / "DIR3");
         fs::create_directory(in_pcb(root) / "DIR3");
         return in_pcb(root);
       },
       3,
       "voltally: C:\\PCB\\DIR3: /bbs/drive_c/pcb/DIR3 is a folder, not a file, so the "
       "directory gets a line of zeros\n",
       " 1) Utilities                   1,000  (        1,000)       1  (        1)\r\n"
       " 2) On the USB disk               200  (        1,200)       1  (        2)\r\n"
       " 3) Pictures                        0  (        1,200)       0  (        2)\r\n" +
           kClosing},
      {"a folder on the way missing",
       [=](const fs::path& root) {
         usualBoard(root, "D:\\FILES\\DIR2", "C:\\PCB\\UPLOAD\\DIR3");
         return in_pcb(root);
       },
       3,
       "voltally: C:\\PCB\\UPLOAD\\DIR3: there is no folder UPLOAD in /bbs/drive_c/pcb, so the "
       "directory gets a line of zeros\n",
       " 1) Utilities                   1,000  (        1,000)       1  (        1)\r\n"
       " 2) On the USB disk               200  (        1,200)       1  (        2)\r\n"
       " 3) Pictures                        0  (        1,200)       0  (        2)\r\n" +
           kClosing},
      {"a drive missing",
       [=](const fs::path& root) {
         usualBoard(root, "D:\\FILES\\DIR2", "E:\\DIR3");
         return in_pcb(root);
       },
       3,
       "voltally: E:\\DIR3: is on drive E:, which does not exist here (the drives are C:, D:), "
       "so the directory gets a line of zeros\n",
       " 1) Utilities                   1,000  (        1,000)       1  (        1)\r\n"
       " 2) On the USB disk               200  (        1,200)       1  (        2)\r\n"
       " 3) Pictures                        0  (        1,200)       0  (        2)\r\n" +
           kClosing},
      {"output lost at a byte",
       [=](const fs::path& root) {
         usualBoard(root);
         return in_pcb(root);
       },
       1, "voltally: the report could not be written whole: File too large\n", "", 600},
  };
}

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(NightlyRunTest, EachCauseRedirected) {
  for (const Cause& cause : causes()) {
    SCOPED_TRACE(cause.name);
    ScratchFolder scratch;
    const fs::path folder = cause.set_up(scratch.path());
    RunOptions options;
    options.file_size_limit = cause.file_size_limit;
    const ProgramRun run = runProgram(folder, options);
    ASSERT_TRUE(run.exited) << "signal " << run.signal_number;
    EXPECT_EQ(run.exit_status, cause.status);
    EXPECT_EQ(withoutFolder(run.errors, scratch.path()), cause.errors);
    if (!cause.file_size_limit) {
      EXPECT_EQ(reportBody(run.output), cause.body);
    }
  }
}

// Into a display file that holds yesterday's, and into one not there yet:
// only a report that is the board's takes its place.
TEST(NightlyRunTest, EachCauseWithOutput) {
  for (const bool old_file : {true, false}) {
    for (const Cause& cause : causes()) {
      SCOPED_TRACE(std::string(cause.name) + (old_file ? ", over yesterday's" : ", a new file"));
      ScratchFolder scratch;
      const fs::path folder = cause.set_up(scratch.path());
      const fs::path display = folder / "STATS.TXT";
      if (old_file) {
        writeFile(display, kYesterday);
        fs::permissions(display,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      }
      const std::set<std::string> before = entries(folder);
      RunOptions redirected;
      redirected.file_size_limit = cause.file_size_limit;
      const std::string report = runProgram(folder, redirected).output;
      RunOptions options = redirected;
      options.arguments = {"--output", "STATS.TXT"};
      const ProgramRun run = runProgram(folder, options);
      ASSERT_TRUE(run.exited) << "signal " << run.signal_number;
      EXPECT_EQ(run.exit_status, cause.status);
      EXPECT_EQ(run.output, "");
      if (cause.status == 0) {
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(readFile(display), report);
        EXPECT_EQ(modeOf(display), old_file ? 0640u : 0644u & ~currentUmask());
        std::set<std::string> after = before;
        after.insert("STATS.TXT");
        EXPECT_EQ(entries(folder), after);
        continue;
      }
      const std::string kept =
          "voltally: STATS.TXT is kept as it was, as the new report " +
          std::string(cause.status == 3 ? "is not the board's" : "could not be written whole") +
          "\n";
      EXPECT_EQ(withoutFolder(run.errors, scratch.path()), cause.errors + kept);
      EXPECT_EQ(entries(folder), before);
      if (old_file) {
        EXPECT_EQ(readFile(display), kYesterday);
        EXPECT_EQ(modeOf(display), 0640u);
      }
    }
  }
}

TEST(NightlyRunTest, EachCauseAtATerminal) {
  for (const Cause& cause : causes()) {
    if (cause.file_size_limit) continue;  // no limit holds a terminal
    SCOPED_TRACE(cause.name);
    ScratchFolder scratch;
    TerminalRun run(cause.set_up(scratch.path()));
    if (cause.body.find(" in module VOLTALLY") != std::string::npos) {
      ASSERT_TRUE(run.waitForDrawn("Hit any key", milliseconds(10'000))) << run.drawn();
      run.type("x");
    }
    const ProgramRun ended = run.wait(milliseconds(10'000));
    ASSERT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.exit_status, cause.status);
    EXPECT_EQ(withoutFolder(ended.errors, scratch.path()), cause.errors);
    EXPECT_NE(ended.output.find("PCBoard"), std::string::npos);
  }
}

// With --output the terminal is neither cleared nor drawn on, and a folder
// that takes no new file leaves the display file as it was.
TEST(NightlyRunTest, OutputDrawsNothingAndNeedsAFolderItCanWrite) {
  ScratchFolder scratch;
  const fs::path folder = causes().front().set_up(scratch.path());
  TerminalRun drawn(folder, {"--output", "STATS.TXT"});
  const ProgramRun ended = drawn.wait(milliseconds(10'000));
  EXPECT_EQ(ended.exit_status, 0);
  EXPECT_EQ(ended.output, "");
  EXPECT_EQ(ended.errors, "");
  EXPECT_EQ(reportBody(readFile(folder / "STATS.TXT")), kBoardsBody);

  RunOptions options;
  options.arguments = {"--output", "missing/STATS.TXT"};
  const ProgramRun refused = runProgram(folder, options);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(withoutFolder(refused.errors, scratch.path()),
            "voltally: cannot write missing/STATS.TXT: no new file can be made in missing: No "
            "such file or directory\n");
}

// The new file refused at each of its bytes (the size limit), and, natively,
// memory gone for good from each allocation on: the display file keeps its
// bytes and no new file is left, until the run gets past its last byte or
// allocation and replaces it whole.
TEST(NightlyRunTest, FaultsAtEveryByteAndAllocationLeaveTheDisplayFile) {
  ScratchFolder scratch;
  const fs::path folder = causes().front().set_up(scratch.path());
  const std::string report = runProgram(folder).output;
  ASSERT_GT(report.size(), 500u);
  const std::set<std::string> before = [&] {
    writeFile(folder / "STATS.TXT", kYesterday);
    return entries(folder);
  }();
  // True once the run replaced the file, whole. The size limit holds its
  // standard error too, so only the memory sweep reads that.
  const auto expectSound = [&](const ProgramRun& run, bool errors_whole) {
    EXPECT_TRUE(run.exited) << "signal " << run.signal_number << ": " << run.errors;
    EXPECT_EQ(entries(folder), before);
    if (run.exit_status == 0) {
      EXPECT_EQ(readFile(folder / "STATS.TXT"), report);
      writeFile(folder / "STATS.TXT", kYesterday);
      return true;
    }
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(readFile(folder / "STATS.TXT"), kYesterday);
    if (errors_whole) {
      EXPECT_TRUE(run.errors ==
                      "voltally: out of memory\nvoltally: STATS.TXT is kept as it was\n" ||
                  run.errors ==
                      "voltally: out of memory\nvoltally: STATS.TXT is kept as it was, as the new "
                      "report could not be written whole\n" ||
                  run.errors == "voltally: out of memory\n")
          << run.errors;
    }
    return false;
  };
  RunOptions options;
  options.arguments = {"--output", "STATS.TXT"};
  for (long limit = 0; limit <= static_cast<long>(report.size()); ++limit) {
    SCOPED_TRACE("the new file refused from byte " + std::to_string(limit));
    options.file_size_limit = limit;
    EXPECT_EQ(expectSound(runProgram(folder, options), false),
              limit == static_cast<long>(report.size()));
  }
#ifdef VOLTALLY_FAILING_MALLOC
  options.file_size_limit.reset();
  bool replaced = false;
  for (int n = 1; n <= 400 && !replaced; ++n) {
    SCOPED_TRACE("memory gone at allocation " + std::to_string(n));
    options.environment = {std::string("LD_PRELOAD=") + VOLTALLY_FAILING_MALLOC,
                           "VOLTALLY_TEST_MALLOC_FAILS_AT=" + std::to_string(n)};
    const ProgramRun run = runProgram(folder, options);
    // The C++ runtime's own first allocations, before main.
    if (run.signal_number == SIGABRT) continue;
    replaced = expectSound(run, true);
  }
  EXPECT_TRUE(replaced) << "the sweep never reached past the run's last allocation";
#endif
}

// A signal while the run waits on a listing: the process ends as the signal
// ends it, and leaves neither its new file nor a changed display file.
// Besides the usual three, a signal of the kinds a list of constants misses:
// one that not every system has, and a real-time one.
TEST(NightlyRunTest, ASignalMidRunLeavesTheDisplayFileAsItWas) {
  std::vector<int> signal_numbers = {SIGTERM, SIGINT, SIGHUP};
#if defined(SIGPWR)
  signal_numbers.push_back(SIGPWR);
#endif
#if defined(SIGRTMIN)
  signal_numbers.push_back(SIGRTMIN + 1);
#endif
  for (const int signal_number : signal_numbers) {
    SCOPED_TRACE(strsignal(signal_number));
    ScratchFolder scratch;
    const fs::path folder = causes().front().set_up(scratch.path());
    writeFile(folder / "STATS.TXT", kYesterday);
    // The run waits at directory 3's listing, a terminal no one types on.
    platform::PseudoTerminal held;
    fs::remove(folder / "DIR3");
    fs::create_symlink(held.slavePath(), folder / "DIR3");
    const std::set<std::string> before = entries(folder);
    TerminalRun run(folder, {"--output", "STATS.TXT"});
    // The new file appears as the run starts; the wait follows.
    bool started = false;
    for (int i = 0; i < 2000 && !started; ++i) {
      started = entries(folder).size() > before.size();
      std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_TRUE(started);
    std::this_thread::sleep_for(milliseconds(200));
    run.sendSignal(signal_number);
    const ProgramRun ended = run.wait(milliseconds(10'000));
    ASSERT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.signal_number, signal_number);
    EXPECT_EQ(entries(folder), before);
    EXPECT_EQ(readFile(folder / "STATS.TXT"), kYesterday);
  }
}

}  // namespace
}  // namespace voltally::testing
