// SPDX-License-Identifier: MIT
#include "pty_child.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace harness {

namespace {

// strerror reads errno, so this must come right after the call that failed.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The pointers point into `strings` and end with the null entry exec needs; they stay valid only
// while those strings are not changed or moved.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The '=' test keeps a name from matching a longer one: "TERM" matches "TERM=xterm" but not
// "TERMINFO=/x".
bool names(const std::string& entry, const std::string& name) {
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
         entry[name.size()] == '=';
}

// A plain write, because the forked child runs this after a failed exec.
void say(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

}  // namespace

// The copy is the lowest free descriptor from 3 up and is close-on-exec, so dup2 onto 0 to 2 in
// the child cannot clobber it. A negative fd, as from a failed open, throws.
int fd_above_stdio(int fd) {
  if (fd < 0) fail("descriptor");
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) fail("fcntl");
  close(fd);
  return moved;
}

void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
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

// Entries named in `unset`, and those whose name a `set` entry gives, are dropped before `set` is
// appended: set {"TERM=dumb"} replaces any TERM.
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
  // setsid makes the child a session leader, which TIOCSCTTY needs to make the terminal its
  // controlling one.
  if (setup.terminal_fd >= 0) {
    setsid();
    if (setup.controlling) ioctl(setup.terminal_fd, TIOCSCTTY, 0);
  }
  if (setup.stdin_fd < 0) {
    close(STDIN_FILENO);
  } else {
    dup2(setup.stdin_fd, STDIN_FILENO);
  }
  dup2(setup.stdout_fd, STDOUT_FILENO);
  dup2(setup.stderr_fd, STDERR_FILENO);
  // Soft and hard limits are both set to the same value.
  if (setup.nofile_limit != 0) {
    const struct rlimit limit = {setup.nofile_limit, setup.nofile_limit};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  // Everything above 2 is close-on-exec already; the descriptors to occupy
  // must survive the exec.
  for (int fd = 3; fd < setup.occupy_fds_below; ++fd) {
    // open returns the lowest free descriptor, so a free fd is filled in place. It has no
    // close-on-exec flag, so it survives the exec.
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
  execvpe(argv[0], argv, args.envp());
  // Reached only when the exec failed; 127 is the shell's status for a command it cannot run.
  say("cannot run ");
  say(argv[0]);
  say("\n");
  _exit(127);
}

pid_t spawn(ExecArgs& args, const ChildSetup& setup) {
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  // The child never returns from exec_child, so only the parent gets here.
  if (pid == 0) exec_child(args, setup);
  return pid;
}

}  // namespace harness
