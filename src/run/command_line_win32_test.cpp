#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/command_line.h"

namespace voltally {
namespace {

// Windows has no manual pages: the zip brings the README and the manual as
// text files beside the program.
TEST(Win32CommandLineTest, TheHelpSendsTheReaderToTheTextsOfTheZip) {
  const std::string help = *commandLineAnswer(std::vector<std::string_view>{"--help"});
  EXPECT_TRUE(
      help.ends_with("\nAny other arguments are ignored. See README.txt and "
                     "voltally-manual.txt,\nwhich come with voltally.exe in its zip.\n"))
      << help;
  EXPECT_EQ(help.find("man voltally"), std::string::npos);
}

}  // namespace
}  // namespace voltally
