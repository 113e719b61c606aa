// SPDX-License-Identifier: MIT
// proc.h: what /proc tells about a process, for checks on a child.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace harness {

// A whole file, empty when it cannot be read (its process has ended, say).
std::string slurp(const std::string& path);

// Field `index` (1-based, as in proc(5)) of /proc/PID/stat: 3 the state, 4 the
// parent, 5 the process group, 6 the session, 7 the controlling terminal, 14
// and 15 the user and system time; empty when there is no such process.
std::string stat_field(pid_t pid, int index);

// Whether the process sleeps in one of the calls an event loop waits in
// (ppoll, poll, select and the like).
bool in_wait_call(pid_t pid);

// The process's open descriptors and what they point at, in order.
std::vector<std::pair<int, std::string>> open_fds(pid_t pid);

}  // namespace harness
