// SPDX-License-Identifier: MIT
// pty_screen.cpp: the program under test in its pseudo-terminal (started
// through child.h), the emulator that reads its output, and the plain runs
// without a terminal.
#include "pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "proc.h"
#include "utf8.h"

#ifndef VANTREL_BINARY
#error "VANTREL_BINARY must name the program under test"
#endif

namespace harness {
namespace {

constexpr Millis kPumpSlice{20};
constexpr Millis kQuiet{10};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// What the child inherits of the environment: only what a sanitizer build or
// an unusual terminfo location needs. LINES and COLUMNS in particular would
// override the pty size.
std::vector<std::string> child_env(const Launch& launch) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  if (!launch.term.empty()) env.push_back("TERM=" + launch.term);
  env.push_back("LANG=" + launch.locale);
  env.push_back("LC_ALL=" + launch.locale);
  if (launch.fake_time) env.push_back("FAKETIME=");
  auto given = [&](const std::string& name) {
    return std::any_of(launch.env.begin(), launch.env.end(),
                       [&](const std::string& entry) { return starts_with(entry, name + "="); });
  };
  for (const char* name :
       {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TERMINFO", "TERMINFO_DIRS"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && !given(name)) env.push_back(std::string(name) + "=" + value);
  }
  env.insert(env.end(), launch.env.begin(), launch.env.end());
  return env;
}

std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < s.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

int on_termprop(VTermProp prop, VTermValue* val, void* user) {
  auto* props = static_cast<PtyScreen::Props*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) props->altscreen = val->boolean != 0;
  return 1;
}

// Answers of the emulator (to a status query, say) go back to the child, as
// a real terminal's would.
void on_output(const char* bytes, std::size_t len, void* user) {
  const int master = *static_cast<int*>(user);
  while (len > 0) {
    const ssize_t n = write(master, bytes, len);
    if (n <= 0) return;
    bytes += n;
    len -= static_cast<std::size_t>(n);
  }
}

const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, on_termprop, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

// ---- start and end

PtyScreen::PtyScreen(const Launch& launch) : rows_(launch.rows), cols_(launch.cols) {
  // A write to a pipe whose reader has gone must fail, not end the tests.
  std::signal(SIGPIPE, SIG_IGN);

  const Pty pty = open_pty(rows_, cols_);
  master_ = pty.master;
  slave_ = pty.slave;
  set_nonblocking(master_);
  if (tcgetattr(slave_, &modes_at_start_) != 0) fail("tcgetattr");

  int err_pipe[2];
  if (pipe(err_pipe) != 0) fail("pipe");
  stderr_r_ = fd_above_stdio(err_pipe[0]);
  const int stderr_w = fd_above_stdio(err_pipe[1]);
  set_nonblocking(stderr_r_);

  int stdin_r = -1;
  switch (launch.stdin_kind) {
    case StdinKind::kPipe: {
      int in_pipe[2];
      if (pipe(in_pipe) != 0) fail("pipe");
      stdin_r = fd_above_stdio(in_pipe[0]);
      stdin_w_ = fd_above_stdio(in_pipe[1]);
      set_nonblocking(stdin_w_);
      break;
    }
    case StdinKind::kDevNull: stdin_r = fd_above_stdio(open("/dev/null", O_RDONLY)); break;
    case StdinKind::kPath:
      stdin_r = fd_above_stdio(open(launch.stdin_path.c_str(), O_RDONLY));
      break;
    case StdinKind::kClosed: break;
    case StdinKind::kTerminal: stdin_r = slave_; break;
    case StdinKind::kFd: stdin_r = launch.stdin_fd; break;
  }
  // A flag of the open file, so the child's descriptor 0 shares it.
  if (launch.stdin_nonblocking && stdin_r >= 0) set_nonblocking(stdin_r);
  const int stdout_w =
      launch.stdout_path.empty()
          ? slave_
          : fd_above_stdio(open(launch.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));

  std::vector<std::string> argv = launch.wrapper;
  argv.push_back(VANTREL_BINARY);
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  ExecArgs exec_args(std::move(argv), child_env(launch));
  ChildSetup setup;
  setup.stdin_fd = stdin_r;
  setup.stdout_fd = stdout_w;
  setup.stderr_fd = stderr_w;
  setup.terminal_fd = slave_;
  setup.controlling = launch.controlling_terminal;
  setup.nofile_limit = launch.nofile_limit;
  setup.occupy_fds_below = launch.occupy_fds_below;

  if (launch.job_control) {
    const Job job = spawn_job(exec_args, setup);
    pid_ = job.leader;
    program_pid_ = job.program;
    job_control_ = true;
  } else {
    pid_ = spawn(exec_args, setup);
  }
  close(stderr_w);
  if (stdout_w != slave_) close(stdout_w);
  if (stdin_r >= 0 && stdin_r != slave_ && launch.stdin_kind != StdinKind::kFd) close(stdin_r);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, on_output, &master_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, &props_);
  vterm_screen_reset(screen_, 1);
}

PtyScreen::~PtyScreen() {
  if (pid_ > 0 && !exited_) {
    if (job_control_) kill(program_pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, slave_, stdin_w_, stderr_r_}) {
    if (fd >= 0) close(fd);
  }
  if (vt_ != nullptr) vterm_free(vt_);
}

void PtyScreen::reap() {
  if (exited_) return;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  exited_ = true;
  status_ = status;
  // All the child wrote is in the buffers now; the slave stays open on our
  // side, so the master keeps it readable.
  drain_master();
  drain_stderr();
}

bool PtyScreen::running() {
  reap();
  return !exited_;
}

bool PtyScreen::wait_idle(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  const bool idle = wait_for([&] { return in_wait_call(pid()); }, timeout);
  // What the child wrote before it began to wait can still be on its way
  // through the pty; take it in until the line has been quiet for a moment.
  while (idle && Clock::now() < deadline && pump(kQuiet)) {
  }
  return idle;
}

std::optional<int> PtyScreen::wait_exit(Millis timeout) {
  const bool ended = wait_until(
      [&] {
        reap();
        return exited_;
      },
      timeout, kPumpSlice,
      [&](Millis slice) {
        pump(slice);
        return true;
      });
  return ended ? std::optional<int>(status_) : std::nullopt;
}

void PtyScreen::signal(int signo) {
  if (!exited_) kill(pid(), signo);
}

std::vector<std::pair<int, std::string>> PtyScreen::child_fds() const {
  return open_fds(pid());
}

// ---- input to the child

bool PtyScreen::write_stdin(std::string_view bytes) {
  if (stdin_w_ < 0) return false;
  const auto deadline = Clock::now() + kWait;
  while (!bytes.empty()) {
    const ssize_t n = write(stdin_w_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
      pump(Millis{5});  // the child may be waiting for its output to be read
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

void PtyScreen::close_stdin() {
  if (stdin_w_ >= 0) close(stdin_w_);
  stdin_w_ = -1;
}

bool PtyScreen::send_keys(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pump(Millis{5});
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

void PtyScreen::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &size);
}

// ---- reading the child's output

void PtyScreen::drain_master() {
  std::string bytes;
  read_available(master_, &bytes);
  if (bytes.empty()) return;
  note_cursor_requests(bytes);
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

// The emulator keeps one saved cursor for DECSC and for the alternate screen,
// and it saves the cursor's visibility with it: an ESC 7 that curses sends
// while the cursor is hidden is then restored on leaving the alternate
// screen, after the program had shown the cursor again. xterm keeps a saved
// cursor per screen and no visibility in it, so what counts is the program's
// last request, read from the stream itself.
void PtyScreen::note_cursor_requests(const std::string& bytes) {
  static constexpr std::string_view kShow = "\x1b[?25h";
  static constexpr std::string_view kHide = "\x1b[?25l";
  std::string window = cursor_carry_ + bytes;
  const std::size_t show = window.rfind(kShow);
  const std::size_t hide = window.rfind(kHide);
  if (show != std::string::npos || hide != std::string::npos) {
    cursor_visible_ = hide == std::string::npos || (show != std::string::npos && show > hide);
  }
  // Too short to hold a whole request, long enough for one cut between reads.
  const std::size_t keep = std::min(window.size(), kShow.size() - 1);
  cursor_carry_ = window.substr(window.size() - keep);
}

void PtyScreen::drain_stderr() {
  if (stderr_r_ < 0) return;
  if (!read_available(stderr_r_, &stderr_)) {
    close(stderr_r_);
    stderr_r_ = -1;
  }
}

bool PtyScreen::pump(Millis wait) {
  struct pollfd fds[2] = {{master_, POLLIN, 0}, {stderr_r_, POLLIN, 0}};
  const nfds_t count = stderr_r_ >= 0 ? 2 : 1;
  const int ready = poll(fds, count, static_cast<int>(wait.count()));
  bool got = false;
  if (ready > 0) {
    if (fds[0].revents & POLLIN) {
      drain_master();
      got = true;
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP))) {
      drain_stderr();
      got = true;
    }
  }
  reap();
  return got;
}

bool PtyScreen::wait_for(const std::function<bool()>& pred, Millis timeout) {
  return wait_until(pred, timeout, kPumpSlice,
                    [&](Millis slice) { return pump(slice) || !exited_; });
}

bool PtyScreen::wait_for_text(int row, int col, std::string_view utf8, Millis timeout) {
  const int cells = static_cast<int>(decode_utf8(utf8).size());
  return wait_for([&] { return text_at(row, col, cells) == utf8; }, timeout);
}

// ---- the screen

void PtyScreen::inject(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

char32_t PtyScreen::cell_char(int row, int col) const {
  VTermScreenCell cell;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) return U'\0';
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

bool PtyScreen::cell_reverse(int row, int col) const {
  VTermScreenCell cell;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) return false;
  return cell.attrs.reverse != 0;
}

int PtyScreen::cell_fg(int row, int col) const {
  VTermScreenCell cell;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) return kDefaultColor;
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return kDefaultColor;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg)) return cell.fg.indexed.idx;
  return kRgbColor;
}

std::string PtyScreen::text_at(int row, int col, int cells) const {
  std::string out;
  for (int c = col; c < col + cells && c < cols_; ++c) append_utf8(out, cell_char(row, c));
  return out;
}

std::string PtyScreen::row_text(int row) const {
  std::string out = text_at(row, 0, cols_);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

int PtyScreen::find(int row, std::string_view utf8) const {
  std::u32string cells;
  for (int c = 0; c < cols_; ++c) cells += cell_char(row, c);
  const std::size_t at = cells.find(decode_utf8(utf8));
  return at == std::u32string::npos ? -1 : static_cast<int>(at);
}

std::string PtyScreen::screen_text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) out += row_text(r) + "\n";
  return out;
}

struct termios PtyScreen::modes_now() const {
  struct termios modes {};
  tcgetattr(slave_, &modes);
  return modes;
}

// ---- plain runs

Captured run_plain(const std::vector<std::string>& args, Millis timeout) {
  Launch launch;
  std::vector<std::string> argv = launch.wrapper;
  argv.push_back(VANTREL_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  ExecArgs exec_args(std::move(argv), child_env(launch));
  return run_captured(exec_args, timeout);
}

// ---- descriptions for assertions

std::string modes_diff(const struct termios& before, const struct termios& after) {
  std::ostringstream out;
  auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) out << name << " " << std::hex << a << " -> " << b << std::dec << "; ";
  };
  flags("c_iflag", before.c_iflag, after.c_iflag);
  flags("c_oflag", before.c_oflag, after.c_oflag);
  flags("c_cflag", before.c_cflag, after.c_cflag);
  flags("c_lflag", before.c_lflag, after.c_lflag);
  const std::pair<const char*, int> cc[] = {{"VMIN", VMIN},   {"VTIME", VTIME},   {"VINTR", VINTR},
                                            {"VQUIT", VQUIT}, {"VERASE", VERASE}, {"VKILL", VKILL},
                                            {"VEOF", VEOF},   {"VSUSP", VSUSP}};
  for (const auto& [name, index] : cc) {
    if (before.c_cc[index] != after.c_cc[index]) {
      out << name << " " << int{before.c_cc[index]} << " -> " << int{after.c_cc[index]} << "; ";
    }
  }
  return out.str();
}

}  // namespace harness
