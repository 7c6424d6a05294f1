// Drops the files named from the page cache, so that the next run reads them
// from the disk: their written pages are flushed first, as only clean pages
// can be dropped.
//
//     evict FILE...
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const int handle = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (handle < 0 || ::fdatasync(handle) != 0 ||
        ::posix_fadvise(handle, 0, 0, POSIX_FADV_DONTNEED) != 0) {
      std::perror(argv[i]);
      status = 1;
    }
    if (handle >= 0) ::close(handle);
  }
  return status;
}
