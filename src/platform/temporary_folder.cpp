/*
 * Keeps real files for one object's lifetime under a unique folder whose canonical path is held in
 * path_. The methods that make or write something take names relative to it and resolve them
 * through pathOf, creating missing parents before the last step. Failures throw, except in the
 * destructor, which ignores them.
 */
#include "platform/temporary_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace voltally::platform {
namespace {

std::string temporaryRoot() {
  const char* root = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset; otherwise the folder would be made directly
  // under the filesystem root.
  return root != nullptr && *root != '\0' ? root : "/tmp";
}

void writeBytes(const std::string& path, std::string_view bytes, std::ios::openmode mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(path, std::ios::binary | mode);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
  std::string pattern = temporaryRoot() + "/voltally-XXXXXX";
  // mkdtemp writes the chosen name over the six X's in place, so `pattern` must be writable and
  // afterwards holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(pattern).string();
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // Leaves the folder before deleting it, so that the process is not left in a removed working
  // directory.
  if (previous_directory_) std::filesystem::current_path(*previous_directory_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryFolder::pathOf(std::string_view relative) const {
  return relative.empty() ? path_ : path_ + "/" + std::string(relative);
}

void TemporaryFolder::makeFolder(std::string_view relative) {
  std::filesystem::create_directories(pathOf(relative));
}

void TemporaryFolder::writeFile(std::string_view relative, std::string_view bytes) {
  writeBytes(pathOf(relative), bytes, std::ios::trunc);
}

void TemporaryFolder::appendFile(std::string_view relative, std::string_view bytes) {
  writeBytes(pathOf(relative), bytes, std::ios::app);
}

void TemporaryFolder::makeFifo(std::string_view relative) {
  const std::string path = pathOf(relative);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

void TemporaryFolder::enter(std::string_view relative) {
  // Kept on the first call only: after enter("a") and enter("b"), the destructor still returns to
  // where the process was before "a".
  if (!previous_directory_) previous_directory_ = std::filesystem::current_path().string();
  std::filesystem::current_path(pathOf(relative));
}

}  // namespace voltally::platform
