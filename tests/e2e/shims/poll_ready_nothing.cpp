// SPDX-License-Identifier: MIT
// Preloaded into the program: a wait that reports one ready descriptor but
// marks none, the one result the event loop's consistency check exists for.
// The loop waits with ppoll where the C library has it and with poll where it
// does not (or where the build forces poll), so both are replaced. A poll
// that does not block is passed through: the loop's check for a waiting
// signal and curses' look for typeahead make that one, and a wrong answer
// there would end the program somewhere else than in the wait.
// The shim defines the C library's own poll and ppoll: <poll.h>'s fortified
// inline wrappers of them would be second definitions to clang.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>

namespace {

int ready_nothing(struct pollfd* fds, nfds_t count) {
  for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
  return 1;
}

}  // namespace

extern "C" int ppoll(struct pollfd* fds, nfds_t count, const struct timespec*, const sigset_t*) {
  return ready_nothing(fds, count);
}

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout_ms) {
  if (timeout_ms == 0) {
    using poll_fn = int (*)(struct pollfd*, nfds_t, int);
    static const auto real = reinterpret_cast<poll_fn>(dlsym(RTLD_NEXT, "poll"));
    return real(fds, count, timeout_ms);
  }
  return ready_nothing(fds, count);
}
