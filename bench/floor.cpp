// The floor of a run over the usual board: only the system calls that the
// work itself needs. Per listing named on the command line: open, one status
// query, reads of 128 KiB to the end, close; per report line, one write. It
// writes as many lines as the report has (seven opening lines, a line per
// listing, two closing lines), each about as long, and counts the line ends
// it reads so that the reads cannot be left out. With --list, it first
// lists the working directory once to its end, as a run must that looks up
// names spelt in another case on the disk.
//
//     floor [--list] LISTING...
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kOpeningLines = 7;
constexpr int kClosingLines = 2;
char g_buffer[128 * 1024];

bool writeLine(const char* text) {
  char line[96];
  const int length = std::snprintf(line, sizeof line, "%-73.73s\r\n", text);
  return ::write(STDOUT_FILENO, line, static_cast<std::size_t>(length)) == length;
}

// The line ends in the file, or -1 when it cannot be read.
long lineEndsIn(const char* path) {
  const int handle = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) return -1;
  struct stat status {};
  long ends = ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode) ? 0 : -1;
  for (ssize_t count; ends >= 0 && (count = ::read(handle, g_buffer, sizeof g_buffer)) != 0;) {
    if (count < 0) {
      ends = -1;
      break;
    }
    const char* const end = g_buffer + count;
    for (const char* at = g_buffer;
         (at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr; ++at) {
      ++ends;
    }
  }
  ::close(handle);
  return ends;
}

}  // namespace

// The entries of the working directory, read to the end.
long entriesHere() {
  DIR* folder = ::opendir(".");
  if (folder == nullptr) return -1;
  long entries = 0;
  while (::readdir(folder) != nullptr) ++entries;
  ::closedir(folder);
  return entries;
}

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--list") == 0) {
    if (entriesHere() < 0) return 1;
    first = 2;
  }
  bool written = true;
  for (int i = 0; i < kOpeningLines; ++i) written = writeLine("the opening lines") && written;
  for (int i = first; i < argc; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%3d) %-20.20s %10ld line ends", i, argv[i],
                  lineEndsIn(argv[i]));
    written = writeLine(line) && written;
  }
  for (int i = 0; i < kClosingLines; ++i) written = writeLine("the closing lines") && written;
  return written ? 0 : 1;
}
