// SPDX-License-Identifier: MIT
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace harness {

namespace {

// Builds the message from errno, so it must be called straight after the failing call, before
// anything else can change errno.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The pointers point into the strings themselves and end with the null entry execve needs. They
// stay valid only while `strings` is neither resized nor destroyed.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// True only for an entry that starts with "name=": "PATH=/bin" names PATH, but "PATHX=1" and a
// bare "PATH" do not.
bool names(const std::string& entry, const std::string& name) {
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
         entry[name.size()] == '=';
}

// Writes straight to descriptor 2 because after a fork only async-signal-safe calls may run. A
// failed write is ignored, since nothing could report it.
void say(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// The session leader of a job, between fork and exit: it takes the terminal,
// starts the program in a process group of its own, hands that group the
// foreground, reports the program's pid and ends as the program ended. Only
// async-signal-safe calls.
[[noreturn]] void lead_job(ExecArgs& args, ChildSetup setup, int report_fd) {
  // setsid drops any inherited controlling terminal, so TIOCSCTTY can make tty_fd this new
  // session's terminal.
  const int tty_fd = setup.terminal_fd;
  setsid();
  ioctl(tty_fd, TIOCSCTTY, 0);
  // The program may start only once its group owns the foreground; before,
  // its first change of the terminal modes would stop it (SIGTTOU).
  int go[2];
  // Exiting here before the pid is reported leaves the parent's read at end of file, and spawn_job
  // then throws "job start".
  if (pipe(go) != 0) _exit(127);
  const pid_t program = fork();
  if (program < 0) _exit(127);
  if (program == 0) {
    // Set in both processes (see also 484), so the group exists whichever runs first.
    setpgid(0, 0);
    close(go[1]);
    char byte;
    // Returns on the leader's byte, or on end of file if the leader closed the pipe without
    // writing. Only EINTR retries.
    while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(go[0]);
    close(report_fd);
    // With no terminal, exec_child neither starts a second session nor takes the terminal, both of
    // which belong to the leader.
    setup.terminal_fd = -1;  // the session is the leader's
    exec_child(args, setup);
  }
  close(go[0]);
  setpgid(program, program);
  // The group gets the foreground before the "g" byte is written, so the program never touches the
  // modes while in the background.
  tcsetpgrp(tty_fd, program);
  ssize_t ignored = write(report_fd, &program, sizeof program);
  close(report_fd);
  ignored = write(go[1], "g", 1);
  (void)ignored;
  close(go[1]);
  int status = 0;
  while (waitpid(program, &status, 0) < 0) {
    if (errno != EINTR) _exit(127);
  }
  // To end by the same signal, the leader restores the default action, unblocks the signal and
  // sends it to itself. If that does not end it, it falls through to _exit(127).
  if (WIFSIGNALED(status)) {
    const int signo = WTERMSIG(status);
    signal(signo, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signo);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    kill(getpid(), signo);
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

}  // namespace

int fd_above_stdio(int fd) {
  if (fd < 0) fail("descriptor");
  // F_DUPFD_CLOEXEC takes the lowest free descriptor from 3 up. For example, an openpty result of
  // 0, when standard input was closed, moves to 3 or higher and 0 is freed again.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) fail("fcntl");
  close(fd);
  return moved;
}

void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool read_available(int fd, std::string* into) {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      if (into != nullptr) into->append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The loop drains until the read would block. It returns true there, meaning still open, and
    // false at end of file (n == 0) or on any other error.
    return n < 0 && errno == EAGAIN;
  }
}

Pty open_pty(int rows, int cols) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) fail("openpty");
  Pty pty;
  pty.master = fd_above_stdio(master);
  pty.slave = fd_above_stdio(slave);
  return pty;
}

ExecArgs::ExecArgs(std::vector<std::string> argv, std::vector<std::string> env)
    : argv_strings_(std::move(argv)), env_strings_(std::move(env)) {
  argv_ = c_strings(argv_strings_);
  envp_ = c_strings(env_strings_);
}

// Each name given in `set` is dropped from the inherited entries and its new entry is appended.
// For example, set {"LANG=C"} replaces an inherited "LANG=de_DE.UTF-8".
std::vector<std::string> environment_with(const std::vector<std::string>& set,
                                          const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const std::string& name : unset) drop = drop || names(entry, name);
    for (const std::string& given : set)
      drop = drop || names(entry, given.substr(0, given.find('=')));
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

[[noreturn]] void exec_child(ExecArgs& args, const ChildSetup& setup) {
  if (setup.terminal_fd >= 0) {
    setsid();
    if (setup.controlling) ioctl(setup.terminal_fd, TIOCSCTTY, 0);
  } else if (setup.own_group) {
    setpgid(0, 0);
  }
  if (setup.stdin_fd < 0) {
    close(STDIN_FILENO);
  } else {
    dup2(setup.stdin_fd, STDIN_FILENO);
  }
  if (setup.stdout_fd >= 0) dup2(setup.stdout_fd, STDOUT_FILENO);
  if (setup.stderr_fd >= 0) dup2(setup.stderr_fd, STDERR_FILENO);
  if (setup.nofile_limit != 0) {
    // Both the soft and hard limits are set to the same value.
    const struct rlimit limit = {setup.nofile_limit, setup.nofile_limit};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  // Everything above 2 is close-on-exec already; the descriptors to occupy
  // must survive the exec.
  for (int fd = 3; fd < setup.occupy_fds_below; ++fd) {
    // open gives the lowest free descriptor. When that is not fd, because fd is already held by a
    // close-on-exec descriptor, dup2 puts /dev/null over it without close-on-exec.
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0) break;
    if (null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
  // As a shell starts a command: the parent's own SIGPIPE setting (a test
  // or a benchmark ignores it) is not the child's.
  signal(SIGPIPE, SIG_DFL);
  char** argv = args.argv();
  // Returns only on failure.
  execvpe(argv[0], argv, args.envp());
  say("cannot run ");
  say(argv[0]);
  say("\n");
  _exit(127);
}

pid_t spawn(ExecArgs& args, const ChildSetup& setup) {
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) exec_child(args, setup);
  // Set from both sides, so that it holds before either goes on.
  if (setup.terminal_fd < 0 && setup.own_group) setpgid(pid, pid);
  return pid;
}

Job spawn_job(ExecArgs& args, const ChildSetup& setup) {
  int report[2];
  if (pipe(report) != 0) fail("pipe");
  report[0] = fd_above_stdio(report[0]);
  report[1] = fd_above_stdio(report[1]);
  Job job;
  job.leader = fork();
  if (job.leader < 0) fail("fork");
  if (job.leader == 0) {
    close(report[0]);
    lead_job(args, setup, report[1]);
  }
  close(report[1]);
  ssize_t n;
  // Blocks until the leader writes the program's pid or exits without doing so. A short read
  // throws.
  while ((n = read(report[0], &job.program, sizeof job.program)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n != static_cast<ssize_t>(sizeof job.program)) fail("job start");
  return job;
}

std::optional<int> wait_child(pid_t pid, Millis timeout) {
  int status = 0;
  // Polls every 20 ms without blocking. On time-out the child is killed and then reaped with a
  // blocking wait, so no zombie is left.
  if (wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout, Millis{20})) {
    return status;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return std::nullopt;
}

Captured run_captured(ExecArgs& args, Millis timeout, bool merge) {
  int out_pipe[2];
  int err_pipe[2] = {-1, -1};
  if (pipe(out_pipe) != 0 || (!merge && pipe(err_pipe) != 0)) fail("pipe");
  const int out_r = fd_above_stdio(out_pipe[0]);
  const int out_w = fd_above_stdio(out_pipe[1]);
  const int err_r = merge ? -1 : fd_above_stdio(err_pipe[0]);
  // With `merge`, both standard output and standard error share the one write end, so `err` stays
  // empty.
  const int err_w = merge ? out_w : fd_above_stdio(err_pipe[1]);
  const int null_fd = fd_above_stdio(open("/dev/null", O_RDONLY));
  ChildSetup setup;
  setup.stdin_fd = null_fd;
  setup.stdout_fd = out_w;
  setup.stderr_fd = err_w;
  const pid_t pid = spawn(args, setup);
  // The parent's copies of the write ends must be closed, or the reads would never see end of
  // file.
  close(out_w);
  if (!merge) close(err_w);
  close(null_fd);
  set_nonblocking(out_r);
  if (!merge) set_nonblocking(err_r);

  Captured run;
  const auto deadline = Clock::now() + timeout;
  bool out_open = true;
  bool err_open = !merge;
  while ((out_open || err_open) && Clock::now() < deadline) {
    // poll skips negative descriptors, so a stream already at end of file drops out.
    struct pollfd fds[2] = {{out_open ? out_r : -1, POLLIN, 0}, {err_open ? err_r : -1, POLLIN, 0}};
    poll(fds, 2, static_cast<int>(left_until(deadline).count()));
    if (out_open && fds[0].revents != 0) out_open = read_available(out_r, &run.out);
    if (err_open && fds[1].revents != 0) err_open = read_available(err_r, &run.err);
  }
  close(out_r);
  if (!merge) close(err_r);
  // Whatever time is left before the deadline. If the reading used it all, the child is killed
  // almost at once.
  run.status = wait_child(pid, left_until(deadline));
  return run;
}

std::string exit_text(const std::optional<int>& status) {
  if (!status) return "still running";
  if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) {
    // For example, a SIGSEGV death gives "signal 11 (Segmentation fault)", with the name taken
    // from strsignal.
    return "signal " + std::to_string(WTERMSIG(*status)) + " (" + strsignal(WTERMSIG(*status)) +
           ")";
  }
  // For any other status, such as a stopped child.
  return "wait status " + std::to_string(*status);
}

}  // namespace harness
