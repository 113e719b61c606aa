// SPDX-License-Identifier: MIT
// platform.h: the few things that differ between C libraries, each chosen
// when the build is configured by what the library provides, never by the
// name of a system: the restart of getopt's scan, the wait, the signals that
// end a process, the fault handler's stack. Everything else in src/ uses
// POSIX.1-2008 with XSI, and ncursesw.
#pragma once

#include <poll.h>

#include <cstddef>
#include <ctime>

// Letters ahead of the option string. glibc's getopt reorders the words
// unless the string starts with "+"; the BSDs', macOS' and musl's never
// reorder, and FreeBSD's and macOS' would take a "+" for an option letter.
#ifdef VANTREL_GETOPT_REORDERS
#define PLATFORM_GETOPT_PREFIX "+"
#else
#define PLATFORM_GETOPT_PREFIX ""
#endif

// Makes the next getopt call scan the words from the first again.
void platform_restart_getopt();

// Waits until one of `fds` is ready or `timeout` has passed; poll's result.
int platform_wait(struct pollfd* fds, nfds_t count, const struct timespec& timeout);

// True for a signal from outside whose default action ends a process, of
// those this system defines; SIGINT is one of them.
bool platform_ends_process(int signo);
// The highest signal number this system has.
int platform_last_signal();

// A stack for the fault handler, big enough for this machine's signal
// frames; made once, at start-up.
struct platform_stack {
  void* base;
  std::size_t size;
};
platform_stack platform_fault_stack();
