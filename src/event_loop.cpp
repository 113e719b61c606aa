// SPDX-License-Identifier: MIT
// event_loop.cpp: curses start-up once the settings are final, the wait for
// input, keys, signals and clock ticks, the loop that serves them, and every
// way out. Each signal that can end or stop the program reaches the loop as a
// byte in the signal pipe, and the loop gives the terminal back before it
// acts. A fault cannot come back to the loop: its handler writes the bytes
// endwin would send, prepared beforehand, and sets the modes found at start.
// SIGKILL alone leaves the terminal as it was at that moment.
#include <fcntl.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "vantrel.h"

struct timeval now;
bool redraw_needed;
const char* status_msg;
int signal_pipe[2] = {-1, -1};
int tty_fd = -1;
bool stdin_open;
int screen_rows;
int screen_cols;

// The sanitizers' runtime defines it; elsewhere the weak reference stays null.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

constexpr long kMicrosPerSecond = 1000000;
constexpr char kCtrlL = 0x0c;

// Signals from outside whose default action ends a process. SIGINT is the
// orderly one, status 0; the others end the program as they would end any,
// once the terminal is given back. The realtime signals join them at run
// time, since glibc's SIGRTMIN is not a constant. SIGPWR, SIGSTKFLT and
// SIGEMT are not POSIX, and a Linux architecture may lack any of them (mips
// has no SIGSTKFLT and has SIGEMT instead).
constexpr int kEndSignals[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,
    SIGUSR2,   SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
// Signals of a fault in the program itself (SIGABRT from the C library's
// checks as well), after which there is no loop to go back to.
constexpr std::array<int, 7> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                              SIGTRAP, SIGSYS, SIGABRT};

// ---- What the fault handler reads. The main flow writes each of these in an
// order that leaves them usable wherever a fault interrupts it: a flag goes
// down before the value it guards changes and up only once it is complete.

// curses holds the output terminal (alternate screen, hidden cursor, modes).
volatile sig_atomic_t terminal_taken;
// The modes of standard output and standard error before curses started,
// where they are terminals: curses sets the modes of one of them (standard
// error's when standard output is not a terminal).
constexpr std::array<int, 2> kOutputFds = {STDOUT_FILENO, STDERR_FILENO};
std::array<struct termios, kOutputFds.size()> out_modes_found;
std::array<volatile sig_atomic_t, kOutputFds.size()> out_modes_saved;
// The key terminal's modes as found, while the loop has set them itself.
struct termios key_modes_found;
volatile sig_atomic_t key_modes_changed;

// The bytes endwin sends, made from the terminal's description for the
// current size. Two of them, so that a new size is prepared in the one the
// handler does not read and then published by flipping the index.
struct restore_bytes {
  std::array<char, 512> text;
  std::size_t length;
};
std::array<restore_bytes, 2> restore;
volatile sig_atomic_t restore_current;
restore_bytes* restore_preparing;

// Where each fault signal went before the program's own handler.
std::array<struct sigaction, kFaultSignals.size()> fault_before;
// A stack of its own for the fault handler, so that a stack overflow is
// covered too; static, so that it costs nothing until a fault touches it.
alignas(16) std::array<char, 64 * 1024> fault_stack;

// Main flow only: the loop set the key terminal's modes itself and takes
// them again after a stop.
bool key_modes_mine;

void loop_publish() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// A closed descriptor 0 would be handed out by the next open, the key
// terminal's, and then be watched as input and keys at once. /dev/null keeps
// the slot, so the input simply ends.
void loop_guard_stdin() {
  if (fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF) {
    const int fd = open("/dev/null", O_RDONLY);
    if (fd > STDIN_FILENO) close(fd);
  }
}

// ---- The terminal's modes

// Async-signal-safe.
void loop_give_back_key_modes() {
  if (key_modes_changed) tcsetattr(tty_fd, TCSANOW, &key_modes_found);
  key_modes_changed = 0;
}

// Keys one at a time and unechoed, unless the terminal is so already (curses
// set it, drawing on it).
bool loop_take_key_modes() {
  struct termios modes {};
  if (tcgetattr(tty_fd, &modes) != 0 || (modes.c_lflag & ICANON) == 0) return false;
  key_modes_changed = 0;
  loop_publish();
  key_modes_found = modes;
  loop_publish();
  key_modes_changed = 1;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(tty_fd, TCSANOW, &modes) == 0) return true;
  key_modes_changed = 0;
  return false;
}

// curses sets the modes of the terminal it draws on; with the output sent
// elsewhere (vantrel > log) that is not the key terminal, which would stay
// line-buffered and echo every key. Then the loop sets the modes itself and
// puts them back on every way out, atexit covering the calls of exit.
void loop_key_terminal_modes() {
  if (!loop_take_key_modes()) return;
  key_modes_mine = true;
  std::atexit(loop_give_back_key_modes);
}

// ---- The bytes that give the output terminal back

int loop_put_restore_byte(int c) {
  restore_bytes& r = *restore_preparing;
  if (r.length < r.text.size()) r.text[r.length++] = static_cast<char>(c);
  return c;
}

void loop_put_capability(const char* text) {
  if (text != nullptr && text != reinterpret_cast<char*>(-1)) tputs(text, 1, loop_put_restore_byte);
}

// What endwin sends, from the terminal's own description: default attributes
// and colors, the cursor to the bottom line and shown, the alternate screen
// left, the keypad back in its local mode. Called whenever the size is taken.
void loop_prepare_restore() {
  restore_bytes& next = restore[1 - restore_current];
  next.length = 0;
  restore_preparing = &next;
  loop_put_capability(tigetstr("sgr0"));
  loop_put_capability(tigetstr("op"));
  const char* cup = tigetstr("cup");
  if (cup != nullptr && cup != reinterpret_cast<char*>(-1)) {
    loop_put_capability(tiparm(cup, screen_rows > 0 ? screen_rows - 1 : 0, 0));
  }
  loop_put_capability(tigetstr("cnorm"));
  loop_put_capability(tigetstr("rmcup"));
  loop_put_capability(tigetstr("cr"));
  loop_put_capability(tigetstr("rmkx"));
  loop_publish();
  restore_current = 1 - restore_current;
}

// Async-signal-safe.
void loop_write_all(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// The terminal given back with async-signal-safe calls only, from the bytes
// and modes prepared beforehand: for a fault, and for a sanitizer's report,
// which ends the program without a signal.
extern "C" void loop_give_back_from_anywhere() {
  if (terminal_taken) {
    terminal_taken = 0;
    const restore_bytes& r = restore[restore_current];
    loop_write_all(STDOUT_FILENO, r.text.data(), r.length);
    for (std::size_t i = 0; i < kOutputFds.size(); ++i) {
      if (out_modes_saved[i]) tcsetattr(kOutputFds[i], TCSANOW, &out_modes_found[i]);
    }
  }
  loop_give_back_key_modes();
}

// A fault: the terminal given back with async-signal-safe calls only, then
// the signal handed on to whoever had it before (a sanitizer's report), or
// to its default action, so that the status and the core dump are the
// fault's. Returning re-runs a faulting instruction, which then meets the
// default action; a signal sent from outside is raised again instead.
extern "C" void loop_on_fault(int signo, siginfo_t* info, void* context) {
  const int saved = errno;
  loop_give_back_from_anywhere();

  std::size_t slot = 0;
  while (slot + 1 < kFaultSignals.size() && kFaultSignals[slot] != signo) ++slot;
  const struct sigaction& before = fault_before[slot];
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(signo, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signo);
  } else {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signo, &fallback, nullptr);
    raise(signo);  // pending until the handler returns
  }
  errno = saved;
}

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

bool loop_ends_program(int signo) {
  for (int s : kEndSignals) {
    if (s == signo) return true;
  }
  return signo >= SIGRTMIN && signo <= SIGRTMAX;
}

// Before curses starts, so that ncurses, finding SIGINT, SIGTERM, SIGWINCH
// and SIGTSTP taken, installs no handlers of its own: none of its code then
// runs inside a signal, and it no longer switches its stop handler off and on
// around every screen update. A signal that the parent had ignored (nohup,
// trap '') stays ignored, but the interrupt and the window change.
void loop_install_handlers() {
  loop_install_handler(SIGWINCH);
  loop_install_handler(SIGINT);
  for (int signo = 1; signo <= SIGRTMAX; ++signo) {
    const bool wanted = signo == SIGTSTP || signo == SIGCONT || loop_ends_program(signo);
    if (wanted && signo != SIGINT && !loop_ignored_at_start(signo)) loop_install_handler(signo);
  }
}

void loop_install_fault_handlers() {
  // Only in a sanitizer build: a report it makes ends the program by exit or
  // abort from inside the sanitizer, past the handlers below.
  if (__sanitizer_set_death_callback != nullptr) {
    __sanitizer_set_death_callback(loop_give_back_from_anywhere);
  }
  // A stack already set (a sanitizer's) serves as well.
  stack_t found{};
  if (sigaltstack(nullptr, &found) == 0 && (found.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = fault_stack.data();
    ours.ss_size = fault_stack.size();
    sigaltstack(&ours, nullptr);
  }
  for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
    if (sigaction(kFaultSignals[i], nullptr, &fault_before[i]) != 0) continue;
    if ((fault_before[i].sa_flags & SA_SIGINFO) == 0 && fault_before[i].sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction sa {};
    sa.sa_sigaction = loop_on_fault;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(kFaultSignals[i], &sa, nullptr);
  }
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

// ---- Taking the terminal and giving it back

// Ends curses and resumes it on an empty screen of the terminal's current
// size, which it stores. ncurses' second initscr would build a second screen
// when the first came from newterm; after endwin, the first refresh takes up
// the new size, which is all a restart needs. At start-up it matters too:
// ncurses 6.4 sends its output after every cursor movement, dozens of writes
// a frame, until the screen has once been ended and resumed; from then on a
// frame goes out in one write. The price is one leave and enter of the
// alternate screen before the first frame.
void loop_resume_curses() {
  endwin();
  werase(stdscr);
  wrefresh(stdscr);
  screen_rows = getmaxy(stdscr);
  screen_cols = getmaxx(stdscr);
  loop_prepare_restore();
  terminal_taken = 1;
}

void loop_give_back() {
  loop_give_back_key_modes();
  endwin();
  terminal_taken = 0;
}

// Ctrl-Z: the terminal and the key terminal given back, a stop as the
// default action would make it, and after the shell's fg both taken again,
// from the modes the shell left. Without job control (an orphaned process
// group) the kernel drops the stop and the program goes straight on.
void loop_stop() {
  loop_give_back();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  raise(SIGTSTP);  // returns once the program continues
  loop_install_handler(SIGTSTP);
  if (key_modes_mine && tty_fd != -1) loop_take_key_modes();
  loop_resume_curses();
  redraw_needed = true;
}

// Ends the program for a terminating signal other than SIGINT the way the
// signal would have, once the terminal is restored.
[[noreturn]] void loop_die_of(int signo) {
  loop_give_back();
  signal(signo, SIG_DFL);
  raise(signo);
  std::_Exit(128 + signo);
}

// The loop's own consistency check, live in every build: with the terminal
// given back first, so that the report can be read.
[[noreturn]] void loop_check_failed(const char* function, const char* condition) {
  loop_give_back();
  std::fprintf(stderr, "vantrel: %s: %s: Assertion `%s' failed.\n", __FILE__, function, condition);
  std::abort();
}

// A terminal that cannot place the cursor (TERM=dumb) cannot show a frame:
// curses would start and then write nothing useful. The description is read
// without touching the terminal, and dropped again for newterm's own.
bool loop_terminal_can_address() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const char* cup = tigetstr("cup");
  const bool can = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  // set_curterm hands back the description it replaces, so the program never
  // names ncurses' data object cur_term (of which a program may hold a copy
  // that the library must then share).
  del_curterm(set_curterm(nullptr));
  return can;
}

// ---- One turn

// Returns true when the program is to end with status 0.
bool loop_serve_signal() {
  unsigned char byte;
  if (read(signal_pipe[0], &byte, 1) != 1) return false;
  switch (byte) {
    case SIGINT: loop_give_back(); return true;
    case SIGWINCH:
      loop_resume_curses();
      redraw_needed = true;
      return false;
    case SIGTSTP: loop_stop(); return false;
    case SIGCONT:  // whoever stopped the program may have drawn meanwhile
      wclear(stdscr);
      redraw_needed = true;
      return false;
    default:
      if (loop_ends_program(byte)) loop_die_of(byte);
      return false;
  }
}

// Returns true when the program is to end with status 0.
bool loop_serve_key() {
  char key;
  const ssize_t n = read(tty_fd, &key, 1);
  if (n == 0) {
    loop_give_back_key_modes();
    close(tty_fd);
    tty_fd = -1;
    return false;
  }
  if (n < 0) return false;
  switch (key) {
    case 'q': loop_give_back(); return true;
    case 'r': rate_mode = !rate_mode; return false;
    case kCtrlL:
      wclear(stdscr);
      redraw_needed = true;
      return false;
    default: return false;
  }
}

int loop_run() {
  for (;;) {
    const int events = wait_for_events();
    if ((events & EVENT_SIGNAL) && loop_serve_signal()) return 0;
    if ((events & EVENT_TTY) && loop_serve_key()) return 0;
    if (events & EVENT_STDIN) read_input();
    if (redraw_needed) {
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

// ppoll rather than select: it takes descriptors of any number (a key
// terminal opened with many descriptors in use can lie beyond FD_SETSIZE)
// and keeps the microsecond time-out.
int wait_for_events() {
  const struct timespec timeout = wait_timeout(now);
  std::array<struct pollfd, 3> fds{};
  nfds_t count = 0;
  fds[count++] = {signal_pipe[0], POLLIN, 0};
  const nfds_t stdin_slot = stdin_open ? count++ : 0;
  if (stdin_open) fds[stdin_slot] = {STDIN_FILENO, POLLIN, 0};
  const nfds_t tty_slot = tty_fd != -1 ? count++ : 0;
  if (tty_fd != -1) fds[tty_slot] = {tty_fd, POLLIN, 0};

  const int result = ppoll(fds.data(), count, &timeout, nullptr);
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
    if (stdin_open && ready(stdin_slot)) ret |= EVENT_STDIN;
    if (tty_fd != -1 && ready(tty_slot)) ret |= EVENT_TTY;
  }
  if (ret == 0) loop_check_failed(__func__, "ret != 0");

  const time_t before = now.tv_sec;
  gettimeofday(&now, nullptr);
  if (now.tv_sec != before) redraw_needed = true;
  return ret;
}

extern "C" void signal_handler(int signo) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  while (write(signal_pipe[1], &byte, 1) == -1 && errno == EINTR) {
  }
  errno = saved;
}

int vantrel_main(int argc, char** argv) {
  input_reset();
  std::setlocale(LC_ALL, "");
  if (int status = settings_read_command_line(argc, argv); status != kKeepRunning) return status;

  loop_guard_stdin();
  // The pipe and every handler come before curses: a signal from here on is
  // served by the loop, and ncurses keeps out of the signals it finds taken.
  loop_make_signal_pipe();
  loop_install_handlers();
  loop_install_fault_handlers();
  for (std::size_t i = 0; i < kOutputFds.size(); ++i) {
    out_modes_saved[i] = tcgetattr(kOutputFds[i], &out_modes_found[i]) == 0 ? 1 : 0;
  }
  // newterm, unlike initscr, returns instead of exiting when the terminal
  // cannot be set up, so the error line is ours.
  if (!loop_terminal_can_address() || newterm(nullptr, stdout, stdin) == nullptr) {
    std::fputs("Error: failed to initialize ncurses\n", stderr);
    return 1;
  }
  // Left on, ncurses polls standard input while it updates the screen, to
  // flush early when input is waiting (an extra poll about every fifth frame
  // of a flood). That buys nothing here: the loop reads the input itself.
  typeahead(-1);
  init_color_pairs();
  gettimeofday(&now, nullptr);
  noecho();
  // With the cursor hidden, curses need not bring it back to the window's
  // cursor after every update: one cursor movement less per frame. Where it
  // cannot be hidden it stays where the frame puts it, as before.
  leaveok(stdscr, curs_set(0) != ERR);
  loop_resume_curses();
  paint_plot(status_msg);

  if (!isatty(STDIN_FILENO)) {
    tty_fd = open("/dev/tty", O_RDONLY);
    if (tty_fd != -1) {
      fcntl(tty_fd, F_SETFD, FD_CLOEXEC);
      cbreak();
      loop_key_terminal_modes();
    }
  }
  stdin_open = true;
  return loop_run();
}
