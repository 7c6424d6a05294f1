// Runs the program on a real terminal: inside tmux at 80 x 25, where it
// draws the display itself, and compares the screen tmux shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "program_run.h"

namespace voltally::testing {
namespace {

namespace fs = std::filesystem;

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

std::string capture(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

std::string trimLines(const std::string& screen) {
  std::string out;
  std::size_t start = 0;
  while (start < screen.size()) {
    std::size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

TEST(TerminalTest, ReportOnAnEightyByTwentyFiveTerminal) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed, so no real terminal can be driven";
  ScratchFolder scratch;
  fs::copy(fs::path(VOLTALLY_BOARDS) / "overview-road", scratch.path() / "board",
           fs::copy_options::recursive);
  const std::string socket = (scratch.path() / "tmux.sock").string();
  const std::string tmux = "tmux -u -S '" + socket + "' -f /dev/null ";
  const std::string program = "cd '" + (scratch.path() / "board").string() + "' && " +
                              VOLTALLY_BINARY + "; tmux -S '" + socket +
                              "' wait-for -S voltally-done; sleep 60";
  ASSERT_EQ(std::system((tmux + "new-session -d -x 80 -y 25 \"" + program + "\"").c_str()), 0);
  // The program takes well under a second; the timeout only stops a hang.
  int waited = std::system(("timeout 20 " + tmux + "wait-for voltally-done").c_str());
  std::string screen = capture(tmux + "capture-pane -p -t 0");
  std::string cursor = capture(tmux + "display-message -p '#{cursor_y},#{cursor_x}'");
  std::system((tmux + "kill-server 2>/dev/null").c_str());
  ASSERT_EQ(waited, 0) << "the program did not end";

  const std::string rule =
      "───────────────────────────────────────────────────────────────────────────";
  std::string expected =
      "           PCBoard  FILE  DIRectory  Byte  and # of Files  Statistics\n"
      "           by Quillon ─ Marrowgate BBS  Version 1.5  02/15/92\n"
      "           Latest Updates available at Copper Kettle BBS (555) 555-0142\n"
      "@X00@X1F\n"
      "DIR      Description        Bytes Used     Bytes Used   Number   # of Files\n"
      " ##       for  DIR           for  DIR      Sub--Total  of Files  Sub--Total\n" +
      rule + "\n" +
      " 1) MS-DOS Utilities          339,425  (      339,425)       4  (        4)\n"
      " 3) Windows Application             0  (      339,425)       0  (        4)\n" +
      rule + "\n" + "@XFF\n";
  expected += std::string(25 - 11, '\n');
  EXPECT_EQ(trimLines(screen), expected);
  // The cursor stays after the closing line (tmux counts from 0).
  EXPECT_EQ(cursor, "11,0\n");
}

}  // namespace
}  // namespace voltally::testing
