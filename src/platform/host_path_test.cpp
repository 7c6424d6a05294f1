#include "platform/host_path.h"

#include <gtest/gtest.h>

#include <string>

namespace voltally::platform {
namespace {

struct RootCase {
  const char* path;
  std::size_t root;
  const char* parent;
};

// The roots of all three kinds, and paths that only look like them.
TEST(HostPathTest, RootsAndParentFolders) {
  const RootCase cases[] = {
      {"/", 1, "/"},
      {"/pcb", 1, "/"},
      {"/pcb/dir1", 1, "/pcb"},
      {"C:/", 3, "C:/"},
      {"C:/PCB/DIR1", 3, "C:/PCB"},
      {"C:/PCB", 3, "C:/"},
      {"C:PCB", 0, "."},
      {"//server/share/", 15, "//server/share/"},
      {"//server/share", 14, "//server/share"},
      {"//server/share/pcb/dir1", 15, "//server/share/pcb"},
      {"//server/share/pcb", 15, "//server/share/"},
      {"pcb/dir1", 0, "pcb"},
      {"dir1", 0, "."},
      {"", 0, "."},
  };
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(rootLength(c.path), c.root);
    EXPECT_EQ(parentFolder(c.path), c.parent);
  }
  EXPECT_EQ(shareRootLength("/pcb"), 0u);
  // A share named without its last slash counts the slash it lacks.
  EXPECT_EQ(shareRootLength("//server/share"), 15u);
  EXPECT_EQ(shareRootLength("//server"), 9u);
}

TEST(HostPathTest, JoinsWithOneSlash) {
  EXPECT_EQ(joinHostPath("/pcb", "DIR1"), "/pcb/DIR1");
  EXPECT_EQ(joinHostPath("/", "DIR1"), "/DIR1");
  EXPECT_EQ(joinHostPath("C:/", "DIR1"), "C:/DIR1");
  EXPECT_EQ(joinHostPath("", "DIR1"), "/DIR1");
}

}  // namespace
}  // namespace voltally::platform
