#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/command_line.h"

namespace voltally {
namespace {

TEST(PosixCommandLineTest, TheHelpSendsTheReaderToTheManualPage) {
  const std::string help = *commandLineAnswer(std::vector<std::string_view>{"--help"});
  EXPECT_TRUE(help.ends_with("\nAny other arguments are ignored. See man voltally.\n")) << help;
}

}  // namespace
}  // namespace voltally
