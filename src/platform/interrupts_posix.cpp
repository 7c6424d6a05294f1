#include "platform/interrupts_posix.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/interrupts.h"
#include "platform/replacement_file_posix.h"
#include "platform/terminal_guard.h"
#include "platform/terminal_guard_posix.h"

namespace voltally::platform {
namespace {

// The signals every system has whose default action ends the process, but
// SIGKILL.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM,
                                  SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS};

// Calls `take` with every signal whose default action ends the process, but
// SIGKILL: each one first gives the terminal back and removes the new file.
// Besides the list, those some systems add (on Linux SIGIO ends the process
// too; elsewhere it is ignored) and the real-time signals, which are no
// constants.
template <typename Take>
void forEachEndingSignal(Take take) {
  for (int signal_number : kEndingSignals) take(signal_number);
#if defined(SIGPWR)
  take(SIGPWR);
#endif
#if defined(SIGSTKFLT)
  take(SIGSTKFLT);
#endif
#if defined(SIGIO) && defined(__linux__)
  take(SIGIO);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    take(signal_number);
#endif
}
constexpr int kStoppingSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// What each signal did before, for a handler that was there first (a
// sanitizer's) to go on with.
struct sigaction g_previous[NSIG];

void callPrevious(int signal_number, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_previous[signal_number];
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    previous.sa_sigaction(signal_number, info, context);
  } else {
    previous.sa_handler(signal_number);
  }
}

bool hadHandler(int signal_number) {
  const struct sigaction& previous = g_previous[signal_number];
  if ((previous.sa_flags & SA_SIGINFO) != 0) return previous.sa_sigaction != nullptr;
  return previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
}

// Takes the signal's default action now: ends or stops the process.
void actAsTheSignalDoes(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction ours {};
  ::sigaction(signal_number, &default_action, &ours);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal_number);
  // Only a stop returns here, once the process continues (or at once, for
  // an orphaned process group, which the system does not stop).
  ::sigaction(signal_number, &ours, nullptr);
}

extern "C" void onEndingSignal(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  tidyUpBeforeTheEnd();
  if (hadHandler(signal_number)) {
    callPrevious(signal_number, info, context);
  } else {
    actAsTheSignalDoes(signal_number);
  }
  errno = saved_errno;
}

extern "C" void onStoppingSignal(int signal_number) {
  const int saved_errno = errno;
  terminal_guard::restoreAll();
  actAsTheSignalDoes(signal_number);
  terminal_guard::retakeAll();
  errno = saved_errno;
}

extern "C" void onContinue(int) { terminal_guard::retakeAll(); }

extern "C" void onResize(int) { terminal_guard::requestRepaint(); }

// While a handler runs, no other signal of the set breaks into it: SIGCONT
// would take again what an ending signal is giving back (it still continues
// a stopped process while held), and a SIGTTOU would stop a handler midway.
// Holding SIGTTOU pushes nothing through to a terminal that another job
// has: the guard touches only the terminals the process owns.
sigset_t handledSet() {
  sigset_t set = endingSignals();
  for (int signal_number : kStoppingSignals) sigaddset(&set, signal_number);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

// Installs `action` for the signal, unless the caller had it ignored (nohup,
// a background job).
void install(int signal_number, struct sigaction action) {
  if (::sigaction(signal_number, nullptr, &g_previous[signal_number]) != 0) return;
  if ((g_previous[signal_number].sa_flags & SA_SIGINFO) == 0 &&
      g_previous[signal_number].sa_handler == SIG_IGN) {
    return;
  }
  ::sigaction(signal_number, &action, nullptr);
}

void ignore(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

sigset_t endingSignals() noexcept {
  sigset_t set;
  sigemptyset(&set);
  forEachEndingSignal([&](int signal_number) { sigaddset(&set, signal_number); });
  return set;
}

void tidyUpBeforeTheEnd() noexcept {
  removeUnfinishedReplacement();
  terminal_guard::restoreAll();
}

void installInterruptHandlers() {
  // A reader that goes away and a file size limit only fail the write.
  ignore(SIGPIPE);
  ignore(SIGXFSZ);

  struct sigaction ending {};
  ending.sa_sigaction = onEndingSignal;
  ending.sa_mask = handledSet();
  ending.sa_flags = SA_SIGINFO | SA_RESTART;
  forEachEndingSignal([&](int signal_number) { install(signal_number, ending); });

  // Without SA_RESTART: a wait for the terminal returns, so that the display
  // can be repainted at once after a stop, a continue or a resize.
  struct sigaction stopping {};
  stopping.sa_handler = onStoppingSignal;
  stopping.sa_mask = handledSet();
  for (int signal_number : kStoppingSignals) install(signal_number, stopping);

  struct sigaction redraw {};
  redraw.sa_mask = handledSet();
  redraw.sa_handler = onContinue;
  install(SIGCONT, redraw);
  redraw.sa_handler = onResize;
  install(SIGWINCH, redraw);
}

}  // namespace voltally::platform
