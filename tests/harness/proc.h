// SPDX-License-Identifier: MIT
// proc.h: what /proc tells about a process, for checks on a child and for the
// benchmarks' figures. Nothing else in the kit, the tests or the benchmarks
// reads /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harness {

// A whole file, empty when it cannot be read (its process has ended, say).
std::string slurp(const std::string& path);

// Every process of the machine, in no particular order.
std::vector<pid_t> all_processes();

// Field `index` (1-based, as in proc(5)) of /proc/PID/stat: 3 the state, 4 the
// parent, 5 the process group, 6 the session, 7 the controlling terminal, 14
// and 15 the user and system time; empty when there is no such process.
std::string stat_field(pid_t pid, int index);

// The "name: number" lines of /proc/PID/FILE, for FILE "status" (VmRSS in
// KiB, voluntary_ctxt_switches, ...) or "io" (syscr, syscw, ...): each name
// with its leading decimal number. Empty when there is no such process.
std::map<std::string, long long> counters(pid_t pid, const char* file);

// The signals the process blocks, bit N - 1 for signal N; none when there is
// no such process.
std::optional<std::uint64_t> blocked_signals(pid_t pid);

// Nanoseconds the process has spent on a CPU (/proc/PID/schedstat), 0 when
// there is no such process.
long long cpu_ns(pid_t pid);

// Whether the process sleeps in one of the calls an event loop waits in
// (ppoll, poll, select and the like).
bool in_wait_call(pid_t pid);

// The file the process runs, empty when there is no such process.
std::string executable(pid_t pid);

// Whether a file mapped into the process has `part` in its path (a library's
// name, say).
bool maps_file(pid_t pid, const std::string& part);

// The process's open descriptors and what they point at, in order.
std::vector<std::pair<int, std::string>> open_fds(pid_t pid);

// The inode of what descriptor `fd` of the process points at, 0 when it is
// closed or there is no such process.
ino_t fd_inode(pid_t pid, int fd);

}  // namespace harness
