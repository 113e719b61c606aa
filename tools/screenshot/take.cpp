// SPDX-License-Identifier: MIT
// take.cpp: the program in its pseudo-terminal, fed and watched until its
// screen is complete and settled.
#include "take.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "child.h"
#include "feeds.h"
#include "frame.h"
#include "pty_screen.h"

namespace shots {

namespace {

using harness::Millis;

constexpr Millis kSettle{300};  // quiet time before the screen is taken
constexpr const char* kFakeClock = "Thu Jan  1 00:00:00 1970";

void pump_for(harness::PtyScreen& s, Millis how_long) {
  const auto until = harness::Clock::now() + how_long;
  while (harness::Clock::now() < until) s.pump(std::max(harness::left_until(until), Millis{1}));
}

[[noreturn]] void give_up(const Case& c, const std::string& what, const harness::PtyScreen& s) {
  throw std::runtime_error(std::string(c.name) + ": " + what + "\n" + s.screen_text());
}

// The case's real pipeline, run by the shell in a process group of its own
// for `seconds`, its output passed on to the program as it comes. The
// producer is ended by its group id; it never sees the terminal.
void feed_live(const Case& c, harness::PtyScreen& s, int seconds) {
  int out[2];
  if (pipe(out) != 0) give_up(c, std::string("pipe: ") + std::strerror(errno), s);
  const int out_r = harness::fd_above_stdio(out[0]);
  const int out_w = harness::fd_above_stdio(out[1]);
  const int null_fd = harness::fd_above_stdio(open("/dev/null", O_RDONLY));
  harness::ExecArgs args({"/bin/sh", "-c", c.producer}, harness::environment_with({}, {}));
  harness::ChildSetup setup;
  setup.stdin_fd = null_fd;
  setup.stdout_fd = out_w;
  setup.own_group = true;
  pid_t pid = -1;
  try {
    pid = harness::spawn(args, setup);
  } catch (const std::exception& e) {
    give_up(c, e.what(), s);
  }
  close(out_w);
  close(null_fd);
  harness::set_nonblocking(out_r);
  const auto until = harness::Clock::now() + std::chrono::seconds(seconds);
  while (harness::Clock::now() < until) {
    char buf[4096];
    const ssize_t n = read(out_r, buf, sizeof buf);
    if (n > 0) s.write_stdin(std::string_view(buf, static_cast<std::size_t>(n)));
    if (n == 0) break;  // the producer ended
    s.pump(Millis{20});
  }
  kill(-pid, SIGTERM);
  close(out_r);
  waitpid(pid, nullptr, 0);
}

}  // namespace

Shot take(const Case& c, int live_seconds) {
  harness::Launch launch;
  launch.args = c.args;
  launch.rows = kRows;
  launch.cols = kCols;
  launch.locale = kLocale;
  launch.fake_time = true;
  if (c.rate && live_seconds == 0) {
    // Every reading one step of the step clock after the previous one. A
    // sanitizer runtime, when the program has one, need not come first.
    launch.env.push_back(std::string("LD_PRELOAD=") + VANTREL_STEP_CLOCK);
    launch.env.push_back(std::string("VANTREL_STEP_CLOCK_US=") + kStepMicros);
    const char* asan = std::getenv("ASAN_OPTIONS");
    launch.env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                         (asan != nullptr && *asan != '\0' ? ":" : "") +
                         "verify_asan_link_order=0");
  }
  harness::PtyScreen s(launch);

  const std::string title = title_of(c);
  auto frame_whole = [&] { return harness::frame_problems(s, title).empty(); };
  if (!s.wait_for(frame_whole) || !s.wait_idle()) give_up(c, "no first frame", s);

  const std::vector<std::string> lines = c.feed();
  if (live_seconds > 0) {
    feed_live(c, s, live_seconds);
  } else {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    if (!s.write_stdin(all)) give_up(c, "write failed", s);
  }

  // Complete: the newest reading is in the statistics (its value, where the
  // feed decides it), the program waits again, and nothing more comes.
  const std::string last =
      c.rate || live_seconds > 0
          ? std::string("last=")
          : "last=" + format("%.1f", std::strtod(lines.back().c_str(), nullptr)) + " ";
  if (!s.wait_for([&] { return harness::starts_with(harness::stats_line(s), last); })) {
    give_up(c, "statistics never showed \"" + last + "\"", s);
  }
  std::string before;
  do {  // until a settling time passes without a change
    before = s.screen_text();
    pump_for(s, kSettle);
    if (!s.wait_idle()) give_up(c, "the program did not settle", s);
  } while (s.screen_text() != before);
  if (!frame_whole()) give_up(c, "frame broken: " + harness::frame_problems(s, title), s);
  if (!s.running()) give_up(c, "the program ended", s);
  // Nothing runs over anything: the statistics lines end before the clock
  // and the banner, which stand whole.
  const int clock_col = kCols - 1 - static_cast<int>(std::strlen(kFakeClock));
  if (s.text_at(kRows - 2, clock_col - 1, 1 + static_cast<int>(std::strlen(kFakeClock))) !=
      std::string(" ") + kFakeClock) {
    give_up(c, "the statistics line runs into the clock", s);
  }
  const int banner_col = kCols - 1 - static_cast<int>(harness::kBanner.size());
  if (s.text_at(kRows - 1, banner_col - 1, 1) != " ") {
    give_up(c, "the second statistics line runs into the banner", s);
  }

  Shot shot;
  shot.text = s.screen_text();
  for (int row = 0; row < s.rows(); ++row) {
    std::vector<Cell> line;
    for (int col = 0; col < s.cols(); ++col) {
      line.push_back({s.cell_char(row, col), s.cell_fg(row, col), s.cell_reverse(row, col)});
    }
    shot.cells.push_back(line);
  }
  s.send_keys("q");
  s.wait_exit();
  return shot;
}

}  // namespace shots
