// SPDX-License-Identifier: MIT
// child.h: every child the tests, the benchmarks and the screenshot tool
// start goes through here: in a pseudo-terminal of a chosen size, as a job
// under a session leader of its own, or plain with pipes. The caller opens
// the pseudo-terminal and whatever else the child gets as its standard
// descriptors; the child end of the fork does only what the descriptors and
// the session need, with async-signal-safe calls, and execs.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "wait.h"

namespace harness {

// Moves a descriptor to 3 or above with close-on-exec, so that none of the
// caller's own descriptors can sit on 0..2 when it was started with some of
// them closed, and none leaks into a child. Throws std::runtime_error when
// fd is negative or cannot be moved.
int fd_above_stdio(int fd);
void set_nonblocking(int fd);
// Reads what a non-blocking descriptor holds now, appended to `into` unless
// that is null; false at end of file.
bool read_available(int fd, std::string* into);

// Both ends of a new pseudo-terminal of rows x cols, above 2, close-on-exec.
struct Pty {
  int master = -1;
  int slave = -1;
};
Pty open_pty(int rows, int cols);

// What the child is given between fork and exec.
struct ChildSetup {
  int stdin_fd = -1;   // -1: descriptor 0 closed
  int stdout_fd = -1;  // -1: this process's own, inherited
  int stderr_fd = -1;  // -1: this process's own, inherited
  // >= 0: the child starts a session of its own and, when `controlling`,
  // takes this terminal as its controlling terminal.
  int terminal_fd = -1;
  bool controlling = true;
  bool own_group = false;    // a process group of its own (without a session of its own)
  rlim_t nofile_limit = 0;   // RLIMIT_NOFILE of the child; 0 keeps the inherited one
  int occupy_fds_below = 0;  // /dev/null held on every descriptor 3..n-1
};

// A command line and an environment in the form execve takes, owning their
// strings. A program name without a slash is looked up in PATH.
class ExecArgs {
 public:
  ExecArgs(std::vector<std::string> argv, std::vector<std::string> env);
  ExecArgs(const ExecArgs&) = delete;
  ExecArgs& operator=(const ExecArgs&) = delete;
  char** argv() { return argv_.data(); }
  char** envp() { return envp_.data(); }

 private:
  std::vector<std::string> argv_strings_;
  std::vector<std::string> env_strings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// This process's environment with NAME=value entries set over it and the
// named variables taken out.
std::vector<std::string> environment_with(const std::vector<std::string>& set,
                                          const std::vector<std::string>& unset);

// Runs in the child between fork and exec: sets up the descriptors, the
// session and the limits, and execs; on failure it says so on standard error
// and exits with status 127.
[[noreturn]] void exec_child(ExecArgs& args, const ChildSetup& setup);

// Forks and execs; the child's pid. Throws std::runtime_error when it cannot fork.
pid_t spawn(ExecArgs& args, const ChildSetup& setup);

// The child run as a shell runs a job: a session leader that takes
// setup.terminal_fd as its controlling terminal and stays alive starts the
// program in a process group of its own and hands that group the
// foreground, so that the group is not orphaned and a stop signal really
// stops it. The leader ends as the program ended, by the same signal or with
// the same status.
struct Job {
  pid_t leader = -1;
  pid_t program = -1;
};
Job spawn_job(ExecArgs& args, const ChildSetup& setup);

// Waits for a child to end, for at most `timeout`; its raw wait status, or
// none when it did not end in time, and then it is killed and reaped.
std::optional<int> wait_child(pid_t pid, Millis timeout);

// A plain run: standard input /dev/null, standard output and standard error
// read through pipes until both are closed, then the child waited for; all
// of it within `timeout`. With `merge`, standard error goes to `out` as well.
struct Captured {
  std::optional<int> status;  // raw wait status, none on time-out
  std::string out;
  std::string err;
};
Captured run_captured(ExecArgs& args, Millis timeout, bool merge = false);

// "exit 0", "signal 15 (Terminated)" or "still running", for assertions.
std::string exit_text(const std::optional<int>& status);

}  // namespace harness
