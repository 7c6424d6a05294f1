// TemporaryFolder is a fresh folder, for the owner only, in the host's folder
// for temporary files (TMPDIR or /tmp on POSIX) for the tests that need real
// files; it goes, with all it holds, when the test ends, and gives back the
// working directory if the test entered it. Tests only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace voltally::platform {

class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // Canonical, with "/" between folders, as FileSystem names host paths.
  const std::string& path() const { return path_; }
  std::string pathOf(std::string_view relative) const;

  // Each makes the missing folders on the way.
  void makeFolder(std::string_view relative);
  void writeFile(std::string_view relative, std::string_view bytes);
  void appendFile(std::string_view relative, std::string_view bytes);

  // Makes the folder (or a folder in it) the working directory.
  void enter(std::string_view relative = "");

 private:
  std::string path_;
  std::optional<std::string> previous_directory_;
};

}  // namespace voltally::platform
