// SPDX-License-Identifier: MIT
// event_loop.cpp: start-up once the settings are final, the wait for input,
// keys, signals and clock ticks, the loop that serves them, and every way
// out. Each signal that can end, stop or continue the program reaches the
// loop as a byte in the signal pipe, and the loop decides in one switch;
// taking the terminal and giving it back is terminal.cpp's. SIGKILL alone
// leaves the terminal as it was at that moment.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform.h"
#define VANTREL_UNIT_LOOP  // the state this unit writes
#include "vantrel.h"

struct timeval now;

namespace {

bool redraw_needed;             // repaint at the end of this turn
const char* status_msg;         // centred on every repaint; nullptr = none
int signal_pipe[2] = {-1, -1};  // read end, write end
bool stdin_open;                // standard input still watched

// What a wait ended on: wait_for_events' result.
constexpr int EVENT_TIMEOUT = 1;
constexpr int EVENT_SELECT_ERROR = 2;
constexpr int EVENT_SIGNAL = 4;
constexpr int EVENT_STDIN = 8;
constexpr int EVENT_TTY = 16;

int wait_for_events();
void signal_handler(int signo);

constexpr long kMicrosPerSecond = 1000000;
constexpr char kCtrlL = 0x0c;

// Standard input is a terminal: then it is read only while the program
// holds the terminal, like the key terminal.
bool stdin_is_terminal;

// ---- Installing the handlers

bool loop_ignored_at_start(int signo) {
  struct sigaction found {};
  return sigaction(signo, nullptr, &found) == 0 && (found.sa_flags & SA_SIGINFO) == 0 &&
         found.sa_handler == SIG_IGN;
}

void loop_install_handler(int signo) {
  struct sigaction sa {};
  sa.sa_handler = signal_handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // the handler stays installed, reads restart
  sigaction(signo, &sa, nullptr);
}

// Before curses starts, so that ncurses, finding SIGINT, SIGTERM, SIGWINCH
// and SIGTSTP taken, installs no handlers of its own: none of its code then
// runs inside a signal, and it no longer switches its stop handler off and on
// around every screen update. A signal that the parent had ignored (nohup,
// trap '') stays ignored, but the interrupt and the window change; one it
// had blocked is let through, or the loop would never hear of it.
void loop_install_handlers() {
  sigset_t served;
  sigemptyset(&served);
  for (int signo = 1; signo <= platform_last_signal(); ++signo) {
    const bool wanted =
        signo == SIGWINCH || signo == SIGTSTP || signo == SIGCONT || platform_ends_process(signo);
    if (!wanted) continue;
    sigaddset(&served, signo);
    if (signo == SIGWINCH || signo == SIGINT || !loop_ignored_at_start(signo)) {
      loop_install_handler(signo);
    }
  }
  sigprocmask(SIG_UNBLOCK, &served, nullptr);
}

void loop_make_signal_pipe() {
  if (pipe(signal_pipe) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  // A full pipe must never block the handler; the byte is dropped instead.
  for (int fd : signal_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

// A descriptor of 0, 1 and 2 that the parent closed would be handed out by
// the next open: the signal pipe's or the key terminal's, which would then be
// written to as standard error or watched as input. /dev/null keeps each
// slot. Returns false when standard output was closed: there is no screen.
bool loop_guard_standard_fds() {
  bool output_open = true;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) output_open = false;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  return output_open;
}

// Ends the program for a terminating signal other than SIGINT the way the
// signal would have, once the terminal is restored.
[[noreturn]] void loop_die_of(int signo) {
  terminal_give_back();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signo, &fallback, nullptr);
  raise(signo);
  std::_Exit(128 + signo);
}

// The loop's own consistency check, live in every build: with the terminal
// given back first, so that the report can be read.
[[noreturn]] void loop_check_failed(const char* function, const char* condition) {
  terminal_give_back();
  std::fprintf(stderr, "vantrel: %s: %s: Assertion `%s' failed.\n", __FILE__, function, condition);
  std::abort();
}

// ---- One turn

// Returns true when the program is to end with status 0.
bool loop_serve_signal() {
  unsigned char byte;
  if (read(signal_pipe[0], &byte, 1) != 1) return false;
  switch (byte) {
    case SIGINT: terminal_give_back(); return true;
    case SIGWINCH:
      terminal_restart();
      redraw_needed = true;
      return false;
    case SIGTSTP: terminal_stop(); return false;
    case SIGCONT:
      if (terminal_continued()) redraw_needed = true;
      return false;
    default:
      if (platform_ends_process(byte)) loop_die_of(byte);
      return false;
  }
}

// Returns true when the program is to end with status 0.
bool loop_serve_key() {
  char key;
  const ssize_t n = read(tty_fd, &key, 1);
  if (n == 0) {
    terminal_close_keys();
    return false;
  }
  if (n < 0) return false;
  switch (key) {
    case 'q': terminal_give_back(); return true;
    case 'r': settings_toggle_rate_mode(); return false;
    case kCtrlL:
      wclear(stdscr);
      redraw_needed = true;
      return false;
    default: return false;
  }
}

// The stream's end, or an error reading it, is said on every frame from now
// on; the program goes on with what it has.
void loop_serve_input() {
  const input_read got = read_input();
  if (got.samples > 0) redraw_needed = true;
  if (got.end != nullptr) {
    status_msg = got.end;
    stdin_open = false;
    redraw_needed = true;
  }
}

// A continue comes with the signals that were sent while the program was
// stopped (bash's kill sends SIGTERM, then SIGCONT), and the first byte
// served may be the continue's: the rest must be served before the program
// stops again for the terminal.
bool loop_signal_waiting() {
  struct pollfd fd = {signal_pipe[0], POLLIN, 0};
  return poll(&fd, 1, 0) == 1;
}

// A turn begins by taking the terminal where it is not held: at start, after
// a stop. From the background the program stops until it is continued,
// unless a signal is waiting to be served. A turn whose wait a signal cut
// short leaves its repaint to the next one, which serves the signal's byte
// first: a frame must not go out in the background after a stop.
int loop_run() {
  for (;;) {
    if (!terminal_held()) {
      switch (terminal_take()) {
        case TAKE_DONE:
          paint_plot(status_msg);
          redraw_needed = false;
          break;
        case TAKE_LATER:
          if (!loop_signal_waiting()) terminal_wait_for_foreground();
          break;
        case TAKE_FAILED: std::fputs("Error: failed to initialize ncurses\n", stderr); return 1;
      }
    }
    const int events = wait_for_events();
    if ((events & EVENT_SIGNAL) && loop_serve_signal()) return 0;
    // The signal served may have been a stop or a continue in the
    // background: a read of the terminal would then stop the program.
    if ((events & EVENT_TTY) && terminal_held() && loop_serve_key()) return 0;
    if ((events & EVENT_STDIN) && (terminal_held() || !stdin_is_terminal)) loop_serve_input();
    if (redraw_needed && terminal_held() && events != EVENT_SELECT_ERROR) {
      paint_plot(status_msg);
      redraw_needed = false;
    }
  }
}

}  // namespace

struct timespec wait_timeout(const struct timeval& from) {
  const long r = kMicrosPerSecond - static_cast<long>(from.tv_usec);
  struct timespec ts {};
  ts.tv_sec = r / kMicrosPerSecond;
  ts.tv_nsec = (r % kMicrosPerSecond) * 1000;
  return ts;
}

namespace {

// poll rather than select: it takes descriptors of any number (a key
// terminal opened with many descriptors in use can lie beyond FD_SETSIZE).
// A terminal is read only while the
// program holds it: from the background a read would stop the program.
int wait_for_events() {
  const struct timespec timeout = wait_timeout(now);
  const bool keys = tty_fd != -1 && terminal_held();
  const bool input = stdin_open && (terminal_held() || !stdin_is_terminal);
  std::array<struct pollfd, 3> fds{};
  nfds_t count = 0;
  fds[count++] = {signal_pipe[0], POLLIN, 0};
  const nfds_t stdin_slot = input ? count++ : 0;
  if (input) fds[stdin_slot] = {STDIN_FILENO, POLLIN, 0};
  const nfds_t tty_slot = keys ? count++ : 0;
  if (keys) fds[tty_slot] = {tty_fd, POLLIN, 0};

  const int result = platform_wait(fds.data(), count, timeout);
  // What select would call readable: data, end of file, or an error to read.
  auto ready = [&](nfds_t slot) {
    return (fds[slot].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  };
  int ret = 0;
  if (result == 0) {
    ret = EVENT_TIMEOUT;
  } else if (result < 0) {
    ret = EVENT_SELECT_ERROR;
  } else {
    if (ready(0)) ret |= EVENT_SIGNAL;
    if (input && ready(stdin_slot)) ret |= EVENT_STDIN;
    if (keys && ready(tty_slot)) ret |= EVENT_TTY;
  }
  if (ret == 0) loop_check_failed(__func__, "ret != 0");

  const time_t before = now.tv_sec;
  gettimeofday(&now, nullptr);
  if (now.tv_sec != before) redraw_needed = true;
  return ret;
}

// Only records: every reaction to a signal is the loop's.
void signal_handler(int signo) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  while (write(signal_pipe[1], &byte, 1) == -1 && errno == EINTR) {
  }
  errno = saved;
}

}  // namespace

int vantrel_main(int argc, char** argv) {
  if (!loop_guard_standard_fds()) {
    std::fputs("Error: standard output is closed, there is no screen to draw on\n", stderr);
    return 1;
  }
  input_reset();
  std::setlocale(LC_ALL, "");
  if (int status = settings_read_command_line(argc, argv); status != kKeepRunning) return status;

  // The pipe and every handler come before curses: a signal from here on is
  // served by the loop, and ncurses keeps out of the signals it finds taken.
  loop_make_signal_pipe();
  loop_install_handlers();
  terminal_install_fault_handlers();
  stdin_is_terminal = isatty(STDIN_FILENO) != 0;
  if (!stdin_is_terminal) terminal_open_keys();
  if (!terminal_prepare()) {
    std::fputs("Error: failed to initialize ncurses\n", stderr);
    return 1;
  }
  gettimeofday(&now, nullptr);
  stdin_open = true;
  return loop_run();
}
