// SPDX-License-Identifier: MIT
// terminal.cpp: taking the terminal and giving it back. It owns curses' start
// and restart, the modes found before curses and set since (the output
// terminal's and the key terminal's), the bytes that undo what curses sent,
// the fault handler, and what a stop and a continue do to all of these.
//
// The terminal is taken only while this process group is its foreground:
// from the background every mode change would stop the program inside a
// system call that the kernel restarts, where the loop can never serve the
// signal that should end it. So a
// take from the background answers "later", and the loop stops the program
// from its own code, where a continue brings it back to serve its signals.
//
// Safe in a signal: terminal_on_fault, terminal_give_back_from_anywhere (the
// sanitizers' death callback too) and what they call, which read only what
// the main flow publishes (terminal_taken, key_modes_changed,
// key_modes_found, tty_fd, out_modes_saved, out_modes_found, restore,
// restore_current, owner_fd) and call only
// async-signal-safe functions. Everything else runs in the main flow.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#define VANTREL_UNIT_TERMINAL  // the state this unit writes
#include "vantrel.h"

int tty_fd = -1;
int screen_rows;
int screen_cols;
int plot_height;

// The sanitizers' runtime defines it; elsewhere the weak reference stays null.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// Curses holds the terminal: its modes, screen, cursor and keypad are set,
// and a fault or an ending signal must give them back.
volatile sig_atomic_t terminal_taken;

// Signals of a fault in the program itself (SIGABRT from the C library's
// checks as well), after which there is no loop to go back to.
constexpr std::array<int, 7> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                              SIGTRAP, SIGSYS, SIGABRT};

// ---- What the fault handler reads. The main flow writes each of these in an
// order that leaves them usable wherever a fault interrupts it: a flag goes
// down before the value it guards changes and up only once it is complete.

// The modes of standard output and standard error before curses started,
// where they are terminals: curses sets the modes of one of them (standard
// error's when standard output is not a terminal).
constexpr std::array<int, 2> kOutputFds = {STDOUT_FILENO, STDERR_FILENO};
std::array<struct termios, kOutputFds.size()> out_modes_found;
std::array<volatile sig_atomic_t, kOutputFds.size()> out_modes_saved;
// The key terminal's modes as found, while the terminal code has set them.
struct termios key_modes_found;
volatile sig_atomic_t key_modes_changed;
// The descriptor whose foreground process group decides whether the
// terminal is this program's to touch; -1 when none is a terminal.
volatile sig_atomic_t owner_fd = -1;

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

// ---- Main flow only

bool curses_started;
// The key terminal's modes are set here, not by curses (see terminal_take).
bool key_modes_mine;
// The output terminal's modes once curses had set them, to tell on a
// continue whether somebody else (the shell) has set its own since.
struct termios modes_taken;
bool modes_taken_known;

void terminal_publish() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Async-signal-safe (tcgetpgrp and getpgrp are). Without a terminal, or with
// one that is not this session's, nobody else can want it.
bool terminal_ours() {
  const int fd = owner_fd;
  if (fd < 0) return true;
  const pid_t group = tcgetpgrp(fd);
  return group == -1 || group == getpgrp();
}

// ---- The key terminal's modes

// Async-signal-safe. From the background the modes are the shell's by now.
void terminal_give_back_key_modes() {
  if (key_modes_changed && terminal_ours()) tcsetattr(tty_fd, TCSANOW, &key_modes_found);
  key_modes_changed = 0;
}

// Keys one at a time and unechoed, unless the terminal is so already (curses
// set it, drawing on it).
void terminal_take_key_modes() {
  struct termios modes {};
  if (tcgetattr(tty_fd, &modes) != 0 || (modes.c_lflag & ICANON) == 0) return;
  key_modes_changed = 0;
  terminal_publish();
  key_modes_found = modes;
  terminal_publish();
  key_modes_changed = 1;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(tty_fd, TCSANOW, &modes) != 0) key_modes_changed = 0;
}

// ---- The bytes that give the output terminal back

int terminal_put_restore_byte(int c) {
  restore_bytes& r = *restore_preparing;
  if (r.length < r.text.size()) r.text[r.length++] = static_cast<char>(c);
  return c;
}

// tigetstr answers null for a capability the terminal lacks and -1 for a
// name that is not a string capability.
bool terminal_has(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<char*>(-1);
}

void terminal_put_capability(const char* text) {
  if (terminal_has(text)) tputs(text, 1, terminal_put_restore_byte);
}

// What endwin sends, from the terminal's own description: default attributes
// and colors, the cursor to the bottom line and shown, the alternate screen
// left, the keypad back in its local mode. Made whenever the size is taken.
void terminal_prepare_restore(int rows) {
  restore_bytes& next = restore[1 - restore_current];
  next.length = 0;
  restore_preparing = &next;
  terminal_put_capability(tigetstr("sgr0"));
  terminal_put_capability(tigetstr("op"));
  const char* cup = tigetstr("cup");
  if (terminal_has(cup)) {
    terminal_put_capability(tiparm(cup, rows > 0 ? rows - 1 : 0, 0));
  }
  terminal_put_capability(tigetstr("cnorm"));
  terminal_put_capability(tigetstr("rmcup"));
  terminal_put_capability(tigetstr("cr"));
  terminal_put_capability(tigetstr("rmkx"));
  terminal_publish();
  restore_current = 1 - restore_current;
}

// Async-signal-safe.
void terminal_write_all(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe. Output stopped by Ctrl-S (XOFF) goes on only when the
// terminal gets Ctrl-Q or loses IXON, and by tcflow only when it was tcflow
// that stopped it: both are undone, or a write would wait for ever.
void terminal_release_output() {
  struct termios modes {};
  // Only where the modes found are there to bring IXON back.
  if (out_modes_saved[0] && tcgetattr(STDOUT_FILENO, &modes) == 0 && (modes.c_iflag & IXON) != 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
  }
  tcflow(STDOUT_FILENO, TCOON);
}

// Async-signal-safe. The restore bytes alone, for a terminal that the shell
// holds in its own modes but that still shows curses' screen: leaving the
// alternate screen and showing the cursor need no mode of the terminal, and
// with SIGTTOU blocked a write from the background goes out even under
// `stty tostop`.
void terminal_send_restore_only() {
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  const restore_bytes& r = restore[restore_current];
  terminal_write_all(STDOUT_FILENO, r.text.data(), r.length);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The terminal given back with async-signal-safe calls only, from the bytes
// and modes prepared beforehand: for a fault, and for a sanitizer's report,
// which ends the program without a signal. Output held by Ctrl-S is let go
// first, or the write would wait for ever with every signal blocked; the
// modes found then bring IXON back. From the background the modes are the
// shell's, and only the screen is given back.
extern "C" void terminal_give_back_from_anywhere() {
  if (!terminal_taken) {
    // nothing of the output terminal to give back
  } else if (terminal_ours()) {
    terminal_taken = 0;
    terminal_release_output();
    const restore_bytes& r = restore[restore_current];
    terminal_write_all(STDOUT_FILENO, r.text.data(), r.length);
    for (std::size_t i = 0; i < kOutputFds.size(); ++i) {
      if (out_modes_saved[i]) tcsetattr(kOutputFds[i], TCSANOW, &out_modes_found[i]);
    }
  } else {
    terminal_taken = 0;
    terminal_send_restore_only();
  }
  terminal_give_back_key_modes();
}

// A fault: the terminal given back with async-signal-safe calls only, then
// the signal handed on to whoever had it before (a sanitizer's report), or
// to its default action, so that the status and the core dump are the
// fault's. Returning re-runs a faulting instruction, which then meets the
// default action; a signal sent from outside is raised again instead.
extern "C" void terminal_on_fault(int signo, siginfo_t* info, void* context) {
  const int saved = errno;
  terminal_give_back_from_anywhere();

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

// ---- Curses

// Rows of the terminal on `fd`, or the description's when it does not say.
int terminal_rows(int fd) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  const int described = tigetnum("lines");
  return described > 0 ? described : 24;
}

void terminal_note_modes() {
  modes_taken_known = false;
  for (int fd : kOutputFds) {
    if (tcgetattr(fd, &modes_taken) == 0) {
      modes_taken_known = true;
      return;
    }
  }
}

bool terminal_modes_changed() {
  if (!modes_taken_known) return false;
  struct termios now_set {};
  for (int fd : kOutputFds) {
    if (tcgetattr(fd, &now_set) != 0) continue;
    return now_set.c_iflag != modes_taken.c_iflag || now_set.c_oflag != modes_taken.c_oflag ||
           now_set.c_cflag != modes_taken.c_cflag || now_set.c_lflag != modes_taken.c_lflag ||
           std::memcmp(now_set.c_cc, modes_taken.c_cc, sizeof now_set.c_cc) != 0;
  }
  return false;
}

// Ends curses and resumes it on an empty screen of the terminal's current
// size, which it stores. ncurses' second initscr would build a second screen
// when the first came from newterm; after endwin, the first refresh takes up
// the new size, which is all a restart needs. At start-up it matters too:
// ncurses 6.4 sends its output after every cursor movement, dozens of writes
// a frame, until the screen has once been ended and resumed; from then on a
// frame goes out in one write. The price is one leave and enter of the
// alternate screen before the first frame.
void terminal_resume_curses() {
  // Taken from the first byte on; the restore bytes of the old size serve
  // until those of the new one are made.
  terminal_taken = 1;
  terminal_resume_screen();
  terminal_prepare_restore(screen_rows);
  if (key_modes_mine) terminal_take_key_modes();
  terminal_note_modes();
}

// curses sets the modes of the terminal it draws on; with the output sent
// elsewhere (vantrel > log) that is not the key terminal, which would stay
// line-buffered and echo every key. Then the key terminal's modes are set
// here and put back on every way out, atexit covering the calls of exit.
void terminal_start_keys() {
  cbreak();
  struct termios modes {};
  if (tcgetattr(tty_fd, &modes) != 0 || (modes.c_lflag & ICANON) == 0) return;
  key_modes_mine = true;
  std::atexit(terminal_give_back_key_modes);
}

// newterm, unlike initscr, returns instead of exiting when the terminal
// cannot be set up. The terminal counts as taken from before its first byte
// or mode change: terminal_prepare made the bytes that undo them.
bool terminal_start_curses() {
  terminal_taken = 1;
  if (terminal_new_screen(stdout, stdin) == nullptr) {
    terminal_taken = 0;
    return false;
  }
  curses_started = true;
  if (tty_fd != -1) terminal_start_keys();
  return true;
}

}  // namespace

SCREEN* terminal_new_screen(FILE* out, FILE* in) {
  SCREEN* screen = newterm(nullptr, out, in);
  if (screen == nullptr) return nullptr;
  // Left on, ncurses polls standard input while it updates the screen, to
  // flush early when input is waiting (an extra poll about every fifth frame
  // of a flood). That buys nothing here: the loop reads the input itself.
  typeahead(-1);
  init_color_pairs();
  noecho();
  // With the cursor hidden, curses need not bring it back to the window's
  // cursor after every update: one cursor movement less per frame. Where it
  // cannot be hidden it stays where the frame puts it, as before.
  leaveok(stdscr, curs_set(0) != ERR);
  return screen;
}

void terminal_resume_screen() {
  endwin();
  werase(stdscr);
  wrefresh(stdscr);
  terminal_learn_size();
}

// A window the frame cannot be drawn in keeps the geometry of the last one
// it could; the painter then says it is too small.
void terminal_learn_size() {
  screen_rows = getmaxy(stdscr);
  screen_cols = getmaxx(stdscr);
  if (screen_cols < kMinScreenCols || screen_rows < kMinScreenRows) return;
  if (screen_cols - 4 > kMaxPlotWidth) {
    // The rings cannot hold a wider history. Give the terminal back first.
    terminal_give_back();
    std::fprintf(stderr, "vantrel: the window is wider than %d columns, the widest it can plot\n",
                 kMaxScreenCols);
    std::exit(1);
  }
  input_set_plot_width(screen_cols - 4);
  plot_height = screen_rows - 4;
}

bool terminal_prepare() {
  for (std::size_t i = 0; i < kOutputFds.size(); ++i) {
    out_modes_saved[i] = tcgetattr(kOutputFds[i], &out_modes_found[i]) == 0 ? 1 : 0;
  }
  for (int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO, tty_fd}) {
    if (fd != -1 && isatty(fd)) {
      owner_fd = fd;
      break;
    }
  }
  // A terminal that cannot place the cursor (TERM=dumb) cannot show a frame:
  // curses would start and then write nothing useful. The description is
  // read without touching the terminal and dropped again for newterm's own;
  // set_curterm hands it over without naming ncurses' cur_term variable.
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const bool can = terminal_has(tigetstr("cup"));
  if (can) terminal_prepare_restore(terminal_rows(STDOUT_FILENO));
  del_curterm(set_curterm(nullptr));
  return can;
}

bool terminal_held() {
  return terminal_taken != 0;
}

void terminal_open_keys() {
  tty_fd = open("/dev/tty", O_RDONLY);
  if (tty_fd != -1) fcntl(tty_fd, F_SETFD, FD_CLOEXEC);
}

take_result terminal_take() {
  if (terminal_taken) return TAKE_DONE;
  if (!terminal_ours()) return TAKE_LATER;
  if (!curses_started && !terminal_start_curses()) return TAKE_FAILED;
  terminal_resume_curses();
  return TAKE_DONE;
}

void terminal_restart() {
  if (terminal_taken) terminal_resume_curses();
}

// Curses may be running while the terminal is not held: continued in the
// background, it is the shell's, and only its screen is given back; a screen
// of the tests', it is in the foreground and ends.
void terminal_give_back() {
  if (terminal_ours()) {
    terminal_give_back_key_modes();
    if (!isendwin()) endwin();
  } else if (terminal_taken) {
    terminal_send_restore_only();
  }
  terminal_taken = 0;
}

void terminal_close_keys() {
  terminal_give_back_key_modes();
  // It was the one terminal the program had, when it decided ownership.
  if (owner_fd == tty_fd) owner_fd = -1;
  close(tty_fd);
  tty_fd = -1;
}

// SIGTSTP's own action is what stops the program; the loop's handler is put
// back once it continues.
void terminal_stop() {
  terminal_give_back();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction before {};
  sigaction(SIGTSTP, &stop, &before);
  raise(SIGTSTP);  // returns once the program continues
  sigaction(SIGTSTP, &before, nullptr);
}

// Stops the program's whole process group, as the kernel does on a
// background access to the terminal (so the shell sees the job stopped and
// continues it when it kills it), but from here, so that a continue returns
// to the loop and its signals.
void terminal_wait_for_foreground() {
  struct sigaction found {};
  sigaction(SIGTTOU, nullptr, &found);
  const bool stops = (found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_DFL;
  if (stops && !terminal_ours()) kill(0, SIGTTOU);
}

bool terminal_continued() {
  if (!terminal_taken) return false;
  if (!terminal_ours()) {
    // Continued in the background: the shell has the terminal, in its own
    // modes, but on curses' screen; that much is given back. The loop takes
    // the terminal again once the program is in the foreground.
    terminal_give_back();
    return false;
  }
  // Whoever stopped the program (the shell after Ctrl-Z or a stop from
  // another process) set modes of its own: take everything again. A
  // continue without a stop only repaints, in case somebody drew meanwhile.
  if (terminal_modes_changed()) {
    terminal_resume_curses();
  } else {
    wclear(stdscr);
    if (key_modes_mine) terminal_take_key_modes();
  }
  return true;
}

void terminal_install_fault_handlers() {
  // Only in a sanitizer build: a report it makes ends the program by exit or
  // abort from inside the sanitizer, past the handlers below.
  if (__sanitizer_set_death_callback != nullptr) {
    __sanitizer_set_death_callback(terminal_give_back_from_anywhere);
  }
  // A stack already set (a sanitizer's) serves as well.
  stack_t found{};
  if (sigaltstack(nullptr, &found) == 0 && (found.ss_flags & SS_DISABLE) != 0) {
    // A stack of its own, so that a stack overflow is covered too.
    const platform_stack stack = platform_fault_stack();
    stack_t ours{};
    ours.ss_sp = stack.base;
    ours.ss_size = stack.size;
    sigaltstack(&ours, nullptr);
  }
  sigset_t faults;
  sigemptyset(&faults);
  for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
    sigaddset(&faults, kFaultSignals[i]);
    if (sigaction(kFaultSignals[i], nullptr, &fault_before[i]) != 0) continue;
    if ((fault_before[i].sa_flags & SA_SIGINFO) == 0 && fault_before[i].sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction sa {};
    sa.sa_sigaction = terminal_on_fault;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(kFaultSignals[i], &sa, nullptr);
  }
  // A fault while its signal is blocked ends the program past any handler.
  sigprocmask(SIG_UNBLOCK, &faults, nullptr);
}
