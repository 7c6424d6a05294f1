#include "platform/terminal_guard_posix.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/terminal_guard.h"

namespace voltally::platform::terminal_guard {
namespace {

// Only plain data here, published with a fence before the fd that makes it
// count and unpublished by clearing the fd first: a signal handler may read
// it at any moment and must never see half of it.
struct KeptModes {
  volatile std::sig_atomic_t fd = -1;
  // While the owner gives the mode back or takes another, a continue must
  // not take it again.
  volatile std::sig_atomic_t changing = 0;
  termios before{};
  termios taken{};
};

// A channel table holds at most 255 terminals, and the key wait one more.
constexpr int kMaxKept = 256;
KeptModes g_kept[kMaxKept];
volatile std::sig_atomic_t g_kept_end = 0;  // the slots ever used lie below

constexpr std::size_t kMaxDisplayBytes = 64;
struct Display {
  volatile std::sig_atomic_t fd = -1;
  volatile std::sig_atomic_t giving_back = 0;  // as KeptModes::changing
  char start[kMaxDisplayBytes];
  std::size_t start_length = 0;
  char restore[kMaxDisplayBytes];
  std::size_t restore_length = 0;
  // Published by its length alone: a handler sees all of it or none.
  char reset[kMaxDisplayBytes];
  volatile std::sig_atomic_t reset_length = 0;
};
Display g_display;

volatile std::sig_atomic_t g_repaint_requested = 0;
Repainter g_repainter = nullptr;
void* g_repaint_context = nullptr;

void fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

int setMode(int fd, int when, const termios& mode) {
  int result;
  do {
    result = ::tcsetattr(fd, when, &mode);
  } while (result != 0 && errno == EINTR);
  return result;
}

KeptModes* keptFor(int fd) {
  for (int i = 0; i < g_kept_end; ++i) {
    if (g_kept[i].fd == fd) return &g_kept[i];
  }
  return nullptr;
}

KeptModes* freeSlot() {
  for (int i = 0; i < g_kept_end; ++i) {
    if (g_kept[i].fd < 0) return &g_kept[i];
  }
  if (g_kept_end == kMaxKept) return nullptr;
  g_kept_end = g_kept_end + 1;
  return &g_kept[g_kept_end - 1];
}

extern "C" void onWriteTimeout(int) {}

// Writes to a terminal that may not take the bytes (its output paused, or
// gone): each wait for room is short, and a write that blocks all the same
// is cut off by an alarm, so that a signal's restore never hangs the process.
// A terminal paused with Ctrl-S takes no byte until Ctrl-Q; then the bytes
// are not sent.
void writeWithin(int fd, const char* bytes, std::size_t length) noexcept {
  struct sigaction timeout {};
  struct sigaction previous {};
  timeout.sa_handler = onWriteTimeout;  // no SA_RESTART: the write returns
  sigemptyset(&timeout.sa_mask);
  ::sigaction(SIGALRM, &timeout, &previous);
  // The handler that called this holds SIGALRM back with the other signals.
  sigset_t alarm_only;
  sigset_t held;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &alarm_only, &held);
  const unsigned previous_alarm = ::alarm(1);
  while (length > 0) {
    pollfd entry{fd, POLLOUT, 0};
    if (::poll(&entry, 1, 250) <= 0 || (entry.revents & POLLOUT) == 0) break;
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (written <= 0) break;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  ::alarm(0);
  ::pthread_sigmask(SIG_SETMASK, &held, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);
  if (previous_alarm != 0) ::alarm(previous_alarm);
}

// Gives the terminal on `fd` the mode `mode`, after keeping the mode it has
// now (only the first time for the same fd). TCSAFLUSH when `discard_typed`,
// so that keys typed before are thrown away. False when the terminal refuses:
// then nothing is kept and the terminal keeps its mode.
bool takeModes(int fd, const termios& mode, bool discard_typed) {
  KeptModes* slot = keptFor(fd);
  const bool kept_before = slot != nullptr;
  termios previous{};
  if (kept_before) {
    previous = slot->taken;
    slot->changing = 1;
    fence();
    slot->taken = mode;
  } else {
    if (::tcgetattr(fd, &previous) != 0) return false;
    slot = freeSlot();
    if (slot == nullptr) return false;
    slot->before = previous;
    slot->taken = mode;
    slot->changing = 1;
    fence();
    slot->fd = fd;
  }
  const bool taken = setMode(fd, discard_typed ? TCSAFLUSH : TCSANOW, mode) == 0;
  if (!taken) {
    setMode(fd, TCSANOW, previous);  // a partial change must not stay
    slot->taken = previous;
    if (!kept_before) slot->fd = -1;
  }
  fence();
  slot->changing = 0;
  return taken;
}

void giveBackModes(int fd, bool discard_typed) {
  KeptModes* slot = keptFor(fd);
  if (slot == nullptr) return;
  // Given back before it is forgotten: a signal in between gives it back
  // again, which does no harm, but does not take it again.
  slot->changing = 1;
  fence();
  setMode(fd, discard_typed ? TCSAFLUSH : TCSANOW, slot->before);
  slot->fd = -1;
  fence();
  slot->changing = 0;
}

// Ctrl-C, Ctrl-\ and Ctrl-Z keep their meaning (ISIG stays), so that a run
// reading the keyboard can still be ended or stopped.
void makeRawChannel(termios& mode) {
  mode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
}

void makeKeyWait(termios& mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
}

// The terminal's mode now, changed by `recipe`, taken.
bool takeChanged(int fd, void (*recipe)(termios&), bool discard_typed) {
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) return false;
  recipe(mode);
  return takeModes(fd, mode, discard_typed);
}

// Handles here are file descriptors.
int descriptorOf(FileHandle handle) { return static_cast<int>(handle); }

}  // namespace

// A terminal that tells no foreground is not the controlling one, or it has
// hung up, where a write fails by itself.
bool ownsTerminal(int fd) noexcept {
  const int saved_errno = errno;
  const pid_t foreground = ::tcgetpgrp(fd);
  errno = saved_errno;
  return foreground < 0 || foreground == ::getpgrp();
}

bool takeRawChannel(FileHandle terminal) noexcept {
  return takeChanged(descriptorOf(terminal), makeRawChannel, /*discard_typed=*/false);
}

void giveBackRawChannel(FileHandle terminal) noexcept {
  giveBackModes(descriptorOf(terminal), /*discard_typed=*/false);
}

// Keys typed before the wait do not count, nor do the rest of one that sends
// several bytes.
bool takeKeyWait(FileHandle input) noexcept {
  return takeChanged(descriptorOf(input), makeKeyWait, /*discard_typed=*/true);
}

void giveBackKeyWait(FileHandle input) noexcept {
  giveBackModes(descriptorOf(input), /*discard_typed=*/true);
}

void setDisplayBytes(std::string_view start, std::string_view restore) noexcept {
  g_display.fd = -1;
  fence();
  g_display.start_length = std::min(start.size(), kMaxDisplayBytes);
  std::copy_n(start.data(), g_display.start_length, g_display.start);
  g_display.restore_length = std::min(restore.size(), kMaxDisplayBytes);
  std::copy_n(restore.data(), g_display.restore_length, g_display.restore);
}

void takeDisplay(FileHandle terminal) noexcept {
  g_display.fd = -1;
  g_display.giving_back = 0;
  g_display.reset_length = 0;
  fence();
  g_display.fd = descriptorOf(terminal);
}

void setDisplayReset(std::string_view reset) noexcept {
  g_display.reset_length = 0;
  fence();
  const std::size_t length = std::min(reset.size(), kMaxDisplayBytes);
  std::copy_n(reset.data(), length, g_display.reset);
  fence();
  g_display.reset_length = static_cast<std::sig_atomic_t>(length);
}

void beginGivingBackDisplay() noexcept {
  g_display.giving_back = 1;
  fence();
}

void giveBackDisplay() noexcept {
  g_display.fd = -1;
  fence();
  g_display.giving_back = 0;
}

void setRepainter(Repainter repaint, void* context) noexcept {
  g_repainter = repaint;
  g_repaint_context = context;
}

void requestRepaint() noexcept { g_repaint_requested = 1; }

void repaintIfRequested() {
  if (g_repaint_requested == 0) return;
  g_repaint_requested = 0;
  if (g_repainter != nullptr) g_repainter(g_repaint_context);
}

void restoreAll() noexcept {
  const int saved_errno = errno;
  for (int i = g_kept_end; i-- > 0;) {
    const int fd = g_kept[i].fd;
    if (fd >= 0 && ownsTerminal(fd)) ::tcsetattr(fd, TCSANOW, &g_kept[i].before);
  }
  const int display = g_display.fd;
  if (display >= 0 && ownsTerminal(display)) {
    // One write: a cancel (CAN) first when there is a reset, as the restore
    // has one of its own, for a signal that broke into a sequence being sent.
    char bytes[1 + 2 * kMaxDisplayBytes];
    std::size_t length = 0;
    const auto reset_length = static_cast<std::size_t>(g_display.reset_length);
    if (reset_length > 0) {
      bytes[length++] = '\x18';
      std::copy_n(g_display.reset, reset_length, bytes + length);
      length += reset_length;
    }
    std::copy_n(g_display.restore, g_display.restore_length, bytes + length);
    length += g_display.restore_length;
    writeWithin(display, bytes, length);
  }
  errno = saved_errno;
}

void retakeAll() noexcept {
  const int saved_errno = errno;
  for (int i = 0; i < g_kept_end; ++i) {
    const int fd = g_kept[i].fd;
    if (fd >= 0 && g_kept[i].changing == 0 && ownsTerminal(fd)) {
      ::tcsetattr(fd, TCSANOW, &g_kept[i].taken);
    }
  }
  const int display = g_display.fd;
  if (display >= 0 && g_display.giving_back == 0 && ownsTerminal(display)) {
    writeWithin(display, g_display.start, g_display.start_length);
    g_repaint_requested = 1;
  }
  errno = saved_errno;
}

}  // namespace voltally::platform::terminal_guard
