/*
 * Makes a randomly named folder for a test and deletes it afterwards. The constructor keeps its
 * canonical path, and pathOf builds on that for writing, appending, making folders and entering.
 * The working directory belongs to the whole process, so enter remembers the earlier one for the
 * destructor to restore.
 */
#include "testing/temporary_folder.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace voltally::platform {
namespace {

namespace fs = std::filesystem;

// A folder that no one else made: create_directory says whether it was new.
fs::path makeFreshFolder() {
  const fs::path root = fs::temp_directory_path();
  std::random_device seed;
  std::mt19937 random(seed());
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Both bounds are inclusive: 0 to 35 for the 36 characters.
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "voltally-";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    // A name already taken gives false and another draw; other failures throw at once.
    if (fs::create_directory(root / name)) {
      fs::permissions(root / name, fs::perms::owner_all);
      return root / name;
    }
  }
  throw std::runtime_error("no fresh folder under " + root.string());
}

void writeBytes(const std::string& path, std::string_view bytes, std::ios::openmode mode) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream file(fs::path(path), std::ios::binary | mode);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check covers both a failed open and a failed write, since either leaves the stream failed.
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

TemporaryFolder::TemporaryFolder() : path_(fs::canonical(makeFreshFolder()).generic_string()) {}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // Goes back first, as some systems refuse to remove a working directory; the error codes keep
  // the destructor from throwing.
  if (previous_directory_) fs::current_path(*previous_directory_, ignored);
  fs::remove_all(fs::path(path_), ignored);
}

std::string TemporaryFolder::pathOf(std::string_view relative) const {
  return relative.empty() ? path_ : path_ + "/" + std::string(relative);
}

void TemporaryFolder::makeFolder(std::string_view relative) {
  fs::create_directories(fs::path(pathOf(relative)));
}

void TemporaryFolder::writeFile(std::string_view relative, std::string_view bytes) {
  writeBytes(pathOf(relative), bytes, std::ios::trunc);
}

void TemporaryFolder::appendFile(std::string_view relative, std::string_view bytes) {
  writeBytes(pathOf(relative), bytes, std::ios::app);
}

void TemporaryFolder::enter(std::string_view relative) {
  // Only the first call records, so entering "a" and then "b" still returns to the directory
  // before both.
  if (!previous_directory_) previous_directory_ = fs::current_path().string();
  fs::current_path(fs::path(pathOf(relative)));
}

}  // namespace voltally::platform
