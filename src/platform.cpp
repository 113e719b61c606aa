// SPDX-License-Identifier: MIT
// platform.cpp: the C library's differences, chosen at configure time
// (VANTREL_HAVE_OPTRESET, VANTREL_HAVE_PPOLL, VANTREL_HAVE_SC_MINSIGSTKSZ from
// CMake's checks of what the library declares).
// This unit needs no curses, whose flags may ask for a strict X/Open or
// POSIX namespace (ncursesw.pc's -D_XOPEN_SOURCE=600 on Debian): that would
// hide optreset, ppoll and NSIG on the BSDs and macOS. Extensions are asked
// for instead, as cmake/platform.cmake's checks compile: glibc's and musl's
// (C++ compilers ask for them on glibc already) and macOS'.
#undef _XOPEN_SOURCE
#undef _POSIX_C_SOURCE
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#ifndef _DARWIN_C_SOURCE
#define _DARWIN_C_SOURCE 1
#endif
#include "platform.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <csignal>
#include <cstdlib>

void platform_restart_getopt() {
#ifdef VANTREL_HAVE_OPTRESET
  optreset = 1;
  optind = 1;
#else
  optind = 0;  // glibc's full re-initialisation, which also rereads the "+"
#endif
}

// No signal is lost between the loop's last look at its state and this
// wait: a handler only writes a byte into the signal pipe, whose read end is
// always among `fds`, so a signal that arrives before the wait starts leaves
// the pipe readable and the wait returns at once. ppoll's signal mask is not
// needed for that; ppoll is used where the library has it only for its time-
// out in nanoseconds. poll's is in milliseconds, rounded up so that the wait
// never ends before the whole second the loop waits for.
int platform_wait(struct pollfd* fds, nfds_t count, const struct timespec& timeout) {
#ifdef VANTREL_HAVE_PPOLL
  return ppoll(fds, count, &timeout, nullptr);
#else
  constexpr long kNanosPerMilli = 1000000;
  const long millis = static_cast<long>(timeout.tv_sec) * 1000 +
                      (timeout.tv_nsec + kNanosPerMilli - 1) / kNanosPerMilli;
  return poll(fds, count, millis > INT_MAX ? INT_MAX : static_cast<int>(millis));
#endif
}

namespace {

// The ending signals POSIX names, and those some systems add. SIGPOLL rather
// than SIGIO: on Linux they are one signal, which ends a process, while the
// BSDs' SIGIO is ignored by default. Left out since they are ignored by
// default where they exist: SIGINFO (the BSDs' and macOS' Ctrl-T), SIGTHR
// and SIGLIBRT (FreeBSD's threading and realtime library). mips Linux has
// SIGEMT instead of SIGSTKFLT.
constexpr int kEndSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM,
    SIGUSR1,   SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The fault handler's stack when the system asks for no more: static, so
// that it costs nothing until a fault touches it.
constexpr std::size_t kFaultStackSize = 64 * 1024;
alignas(16) std::array<char, kFaultStackSize> fault_stack;

}  // namespace

bool platform_ends_process(int signo) {
  for (int s : kEndSignals) {
    if (s == signo) return true;
  }
#ifdef SIGRTMIN
  // The realtime signals, where the system has them; glibc's SIGRTMIN is not
  // a constant.
  return signo >= SIGRTMIN && signo <= SIGRTMAX;
#else
  return false;
#endif
}

int platform_last_signal() {
#if defined(SIGRTMAX)
  return SIGRTMAX;
#elif defined(NSIG)
  return NSIG - 1;
#else
  return SIGUSR2 > SIGXFSZ ? SIGUSR2 : SIGXFSZ;
#endif
}

// SIGSTKSZ and MINSIGSTKSZ are no longer constants on newer C libraries: a
// processor with large vector registers needs larger signal frames, which
// the library then tells at run time.
platform_stack platform_fault_stack() {
  std::size_t needed = 0;
#ifdef VANTREL_HAVE_SC_MINSIGSTKSZ
  const long minimum = sysconf(_SC_MINSIGSTKSZ);
  // What the handler itself uses comes on top of the frame.
  if (minimum > 0) needed = static_cast<std::size_t>(minimum) + 16 * 1024;
#endif
  if (needed > kFaultStackSize) {
    if (void* heap = std::malloc(needed)) return {heap, needed};
  }
  return {fault_stack.data(), fault_stack.size()};
}
