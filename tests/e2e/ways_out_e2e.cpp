// SPDX-License-Identifier: MIT
// The ways out that the program does not choose: a genuine fault inside it,
// a continue without a stop, and what handling the signals costs per frame.
// The signals sent from outside, one by one, are in signals_e2e.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "expect.h"
#include "frame.h"
#include "pty_screen.h"
#include "temp_file.h"

namespace e2e {
namespace {

// A preloaded write makes the fault some frames in, inside the program's own
// output call, while curses holds the terminal. The plain build must end as
// the fault ends any program; the sanitizer build must still show the
// sanitizer's report, which the terminal's return must not swallow.
TEST(WaysOut, AGenuineFaultGivesTheTerminalBack) {
  struct Case {
    const char* kind;
    const char* exit;    // plain build
    const char* report;  // sanitizer build, on standard error
  };
  const Case cases[] = {
      {"null", "signal 11 (Segmentation fault)", "AddressSanitizer: SEGV"},
      {"stack", "signal 11 (Segmentation fault)", "AddressSanitizer: stack-overflow"},
      {"heap", "signal 6 (Aborted)", "AddressSanitizer: attempting double-free"},
  };
  for (const Case& c : cases) {
    for (bool redirected : {false, true}) {
      const std::string what = std::string(c.kind) + (redirected ? ", output to a file" : "");
      TempFile out;
      Launch launch;
      launch.env = {"LD_PRELOAD=" VANTREL_SHIM_FAULT_AFTER_WRITES,
                    "VANTREL_FAULT=" + std::string(c.kind), "VANTREL_FAULT_AFTER=6"};
      if (kSanitized) {
        // The shim comes before the sanitizer's runtime among the preloads.
        launch.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
      }
      if (redirected) launch.stdout_path = out.path();
      PtyScreen s(launch);
      // One frame a sample; the sixth write faults.
      for (int i = 0; i < 12 && s.running(); ++i) {
        s.write_stdin(std::to_string(i) + "\n");
        s.pump(Millis{60});
      }
      const std::string ended = exit_text(s.wait_exit());
      if (kSanitized) {
        EXPECT_NE(s.stderr_text().find(c.report), std::string::npos) << what << "\n"
                                                                     << s.stderr_text();
        EXPECT_NE(ended, "exit 0") << what;
        EXPECT_NE(ended, "still running") << what;
      } else {
        EXPECT_EQ(ended, c.exit) << what << "\n" << s.stderr_text();
      }
      expect_terminal_given_back(s, what);
    }
  }
}

// A fault while the program takes the terminal over, before its first frame
// is out (the first writes of curses carry the take-over: alternate screen,
// modes, the cleared screen): the terminal must be given back from the
// first of them.
TEST(WaysOut, AFaultDuringTheTakeOverGivesTheTerminalBack) {
  for (int write : {1, 2, 3}) {
    const std::string what = "fault in write " + std::to_string(write);
    Launch launch;
    launch.env = {"LD_PRELOAD=" VANTREL_SHIM_FAULT_AFTER_WRITES, "VANTREL_FAULT=null",
                  "VANTREL_FAULT_AFTER=" + std::to_string(write)};
    if (kSanitized) launch.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    PtyScreen s(launch);
    const std::string ended = exit_text(s.wait_exit());
    if (!kSanitized) {
      EXPECT_EQ(ended, "signal 11 (Segmentation fault)") << what;
    }
    EXPECT_NE(ended, "still running") << what;
    expect_terminal_given_back(s, what);
  }
}

// Output held with Ctrl-S when a fault comes: the fault handler, with every
// signal blocked, must not wait for ever on its write of the restore bytes.
TEST(WaysOut, AFaultWhileOutputIsHeldStillEnds) {
  Launch launch;
  if (kSanitized) launch.env = {"ASAN_OPTIONS=detect_leaks=0"};
  PtyScreen s(launch);
  ASSERT_TRUE(wait_started(s)) << s.screen_text();
  ASSERT_TRUE(s.wait_idle());
  ASSERT_TRUE(s.send_keys("\x13"));  // Ctrl-S: the terminal holds the program's output
  s.write_stdin("1\n2\n3\n");
  s.pump(Millis{200});
  s.signal(SIGSEGV);
  const std::string ended = exit_text(s.wait_exit());
  EXPECT_NE(ended, "still running") << s.stderr_text();
  if (!kSanitized) {
    EXPECT_EQ(ended, "signal 11 (Segmentation fault)");
  }
  expect_terminal_given_back(s, "after a fault with output held");
}

// SIGCONT without a stop (kill -CONT): one whole repaint, which also mends
// what another program drew over the frame, and nothing else changes.
TEST(WaysOut, AContinueWithoutAStopRepaints) {
  Launch launch;
  launch.fake_time = true;
  PtyScreen s(launch);
  ASSERT_TRUE(wait_started(s)) << s.screen_text();
  s.write_stdin("4\n");
  ASSERT_TRUE(s.wait_for([&] { return starts_with(stats_line(s), "last=4.0 "); }));
  ASSERT_TRUE(s.wait_idle());
  const std::string frame = s.screen_text();
  const struct termios modes = s.modes_now();

  s.inject("\x1b[5;10Hscribbled over the frame");
  ASSERT_NE(s.screen_text(), frame);
  s.signal(SIGCONT);
  EXPECT_TRUE(s.wait_for([&] { return s.screen_text() == frame; })) << s.screen_text();
  ASSERT_TRUE(s.wait_idle());
  EXPECT_TRUE(s.running());
  EXPECT_TRUE(s.altscreen());
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(modes_diff(modes, s.modes_now()), "");
  // Still the same history and the same keys.
  s.write_stdin("6\n");
  EXPECT_TRUE(s.wait_for([&] { return starts_with(stats_line(s), "last=6.0 min=4.0 max=6.0 "); }));
  s.send_keys("q");
  EXPECT_EQ(exit_text(s.wait_exit()), "exit 0");
  expect_terminal_given_back(s, "after SIGCONT");
}

// The system calls of signal handling are made once, at start: a run of many
// frames makes no more rt_sigaction or rt_sigprocmask calls than a run of few.
TEST(WaysOut, NoSignalSystemCallsPerFrame) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  auto calls = [](int frames) {
    TempFile summary;
    Launch launch;
    // LeakSanitizer cannot run under a tracer.
    if (kSanitized) launch.env = {"ASAN_OPTIONS=detect_leaks=0"};
    launch.wrapper = {
        "/usr/bin/strace", "-f", "-c", "-e", "trace=rt_sigaction,rt_sigprocmask", "-o",
        summary.path()};
    PtyScreen s(launch);
    EXPECT_TRUE(s.wait_for([&] { return frame_problems(s).empty(); }, Millis{20000}))
        << s.screen_text();
    for (int i = 1; i <= frames; ++i) {
      s.write_stdin(std::to_string(i) + "\n");
      // Each sample in a read of its own, so each makes a frame.
      EXPECT_TRUE(s.wait_for([&] {
        return starts_with(stats_line(s), "last=" + std::to_string(i) + ".0 ");
      })) << i;
    }
    s.send_keys("q");
    EXPECT_EQ(exit_text(s.wait_exit(Millis{20000})), "exit 0");
    // Rows of the summary: % time, seconds, usecs/call, calls, [errors,] name.
    std::ifstream in(summary.path());
    std::vector<long> counts(2, 0);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
      if (f.size() < 5) continue;
      if (f.back() == "rt_sigaction") counts[0] = std::stol(f[3]);
      if (f.back() == "rt_sigprocmask") counts[1] = std::stol(f[3]);
    }
    return counts;
  };
  const std::vector<long> few = calls(5);
  const std::vector<long> many = calls(60);
  EXPECT_GT(few[0], 0) << "strace counted no rt_sigaction at all";
  EXPECT_EQ(many, few) << "rt_sigaction, rt_sigprocmask calls: 5 frames " << few[0] << ", "
                       << few[1] << "; 60 frames " << many[0] << ", " << many[1];
}

}  // namespace
}  // namespace e2e
