#include <gtest/gtest.h>

#include <string>

#include "run/command_line.h"

namespace voltally {
namespace {

// Windows has no manual pages: the zip brings the README and the manual as
// text files beside the program.
TEST(Win32CommandLineTest, TheHelpSendsTheReaderToTheTextsOfTheZip) {
  const std::string help = helpText();
  EXPECT_TRUE(
      help.ends_with("for each cause.\nSee README.txt and voltally-manual.txt, which come "
                     "with voltally.exe\nin its zip.\n"))
      << help;
  EXPECT_EQ(help.find("man voltally"), std::string::npos);
}

}  // namespace
}  // namespace voltally
