/*
 * Pins the ending of the help text on POSIX, where the manual page is named.
 */
#include <gtest/gtest.h>

#include <string>

#include "run/command_line.h"

namespace voltally {
namespace {

TEST(PosixCommandLineTest, TheHelpSendsTheReaderToTheManualPage) {
  const std::string help = helpText();
  EXPECT_TRUE(help.ends_with("for each cause.\nSee man voltally.\n")) << help;
}

}  // namespace
}  // namespace voltally
