#include "platform/standard_output_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace voltally::platform {
namespace {

// Puts `fd` in the place of descriptor `place` for the life of the object.
class DescriptorRedirected {
 public:
  DescriptorRedirected(int place, int fd) : place_(place), saved_(::dup(place)) {
    ::dup2(fd, place);
  }
  ~DescriptorRedirected() { restore(); }
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, place_);
    ::close(saved_);
    saved_ = -1;
  }

 private:
  int place_;
  int saved_;
};

// A pipe that takes little at a time and no more until read: the system
// takes part of a large write and refuses the rest for the moment, and the
// writer must carry on from where it stopped, in order, with nothing lost.
// The report on standard output and the diagnostic on standard error alike:
// a cron job's mail may come through such a pipe.
TEST(PosixStandardOutputTest, AShortWriteIsCarriedOnFromWhereTheSystemStopped) {
  std::string sent;
  for (int i = 0; sent.size() < 100000; ++i) sent += std::to_string(i) + ",";
  struct Row {
    const char* name;
    int place;
    std::string expected;
  };
  const Row kRows[] = {{"standard output", 1, sent}, {"standard error", 2, sent + "\n"}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
#if defined(F_SETPIPE_SZ)
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
#endif
    std::string received;
    std::thread reader([&] {
      char chunk[1000];
      ssize_t count;
      while ((count = ::read(ends[0], chunk, sizeof chunk)) > 0) {
        received.append(chunk, static_cast<std::size_t>(count));
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    WriteOutcome outcome;
    {
      DescriptorRedirected redirected(row.place, ends[1]);
      ::close(ends[1]);
      PosixStandardOutput output;
      EXPECT_FALSE(output.isConsole());
      if (row.place == 1) {
        outcome = output.writeBytes(sent);
      } else {
        output.writeDiagnostic(sent);
      }
    }  // the pipe's last writer is gone: the reader sees its end
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(outcome.kind, WriteOutcome::Kind::kWritten);
    EXPECT_EQ(received.size(), row.expected.size());
    EXPECT_TRUE(received == row.expected);
  }
}

// A pipe whose reader has gone: the write fails as a loss, with nothing out.
TEST(PosixStandardOutputTest, APipeWithoutAReaderLosesTheBytes) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  WriteOutcome outcome;
  {
    DescriptorRedirected redirected(1, ends[1]);
    ::close(ends[1]);
    outcome = PosixStandardOutput().writeBytes("abc");
  }
  ::sigaction(SIGPIPE, &before, nullptr);
  EXPECT_EQ(outcome.kind, WriteOutcome::Kind::kLost);
  EXPECT_EQ(outcome.written, 0u);
  EXPECT_EQ(outcome.reason, "Broken pipe");
}

}  // namespace
}  // namespace voltally::platform
