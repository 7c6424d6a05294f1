// TemporaryFolder is a fresh folder made with mkdtemp under TMPDIR (or /tmp)
// for the tests that need real files, devices and FIFOs; it goes, with all
// it holds, when the test ends, and gives back the working directory if the
// test entered it. Tests only.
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

  // Canonical, as the working directory reports it.
  const std::string& path() const { return path_; }
  std::string pathOf(std::string_view relative) const;

  // Each makes the missing folders on the way.
  void makeFolder(std::string_view relative);
  void writeFile(std::string_view relative, std::string_view bytes);
  void appendFile(std::string_view relative, std::string_view bytes);
  void makeFifo(std::string_view relative);

  // Makes the folder (or a folder in it) the working directory.
  void enter(std::string_view relative = "");

 private:
  std::string path_;
  std::optional<std::string> previous_directory_;
};

}  // namespace voltally::platform
