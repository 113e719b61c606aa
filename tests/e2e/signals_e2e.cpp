// SPDX-License-Identifier: MIT
// Every signal that ends a process by default, sent by process id to
// `yes 5 | vantrel` run by a plain sh in tmux, at random moments of the
// flood, when the program is as likely to be drawing a frame as between two:
// afterwards the pane must be out of the alternate screen with the cursor
// shown, the modes as `stty -g` had them before, and the shell's $? what the
// signal gives any program (0 for SIGINT, the orderly way out). Then Ctrl-Z
// and fg typed in an interactive sh, and signals that the shell had ignored.
#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "expect.h"
#include "frame.h"
#include "proc.h"
#include "tmux_pane.h"

namespace e2e {
namespace {

constexpr int kSendsToTheTerminal = 3;

struct SignalCase {
  const char* name;
  int signo;                 // 0: taken from the realtime range at run time, see realtime_offset
  int realtime_offset = -1;  // SIGRTMIN + this; -1 for SIGRTMAX
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

std::string case_name(const testing::TestParamInfo<SignalCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (ch == '+') ch = '_';
  }
  return name;
}

int signal_number(const SignalCase& c) {
  if (c.signo != 0) return c.signo;
  return c.realtime_offset < 0 ? SIGRTMAX : SIGRTMIN + c.realtime_offset;
}

// The sanitizers take these three over; their handler reports the signal and
// ends the program in its own way (an abort, with abort_on_error).
bool sanitizer_takes(int signo) {
  return kSanitized && (signo == SIGSEGV || signo == SIGBUS || signo == SIGFPE);
}

std::optional<std::string> tmux_or_skip_reason(std::string& reason) {
  const std::optional<std::string> tmux = find_program("tmux");
  if (!tmux) reason = "tmux is not installed";
  return tmux;
}

// The processes of the pane's session, for failure reports.
std::string processes(TmuxRun& run) {
  return harness::run({"/bin/ps", "-o", "pid,pgid,tpgid,stat,wchan:16,comm", "-s",
                       run.format("#{pane_pid}")},
                      {"PATH=/usr/bin:/bin"})
      .out;
}

class Signals : public testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    std::string reason;
    tmux_ = tmux_or_skip_reason(reason);
    if (!tmux_) GTEST_SKIP() << reason;
  }
  std::optional<std::string> tmux_;
};

TEST_P(Signals, EndTheProgramWithTheTerminalGivenBack) {
  const SignalCase& c = GetParam();
  const int signo = signal_number(c);
  const std::string expected = std::to_string(signo == SIGINT ? 0 : 128 + signo) + "\n";
  std::mt19937 random(static_cast<unsigned>(signo) * 7919u);
  std::uniform_int_distribution<int> delay_ms(0, 400);

  for (int send = 0; send <= kSendsToTheTerminal; ++send) {
    const bool redirected = send == kSendsToTheTerminal;
    const std::string what = std::string(c.name) + ", send " + std::to_string(send + 1) +
                             (redirected ? ", output to a file" : "");
    TmuxRun run(
        *tmux_, "xterm-256color",
        std::string("yes 5 | vantrel ") + (redirected ? "> \"$D/out\" " : "") + "2> \"$D/err\"");
    ASSERT_EQ(run.start_problem(), "") << what;
    ASSERT_TRUE(run.wait_for_frame(redirected)) << what << "\n"
                                                << run.pane().text() << run.errors();
    const std::optional<pid_t> pid = run.program_pid();
    ASSERT_TRUE(pid.has_value()) << what;
    // Somewhere in the flood: mid-frame as often as between frames.
    poll(nullptr, 0, delay_ms(random));
    ASSERT_EQ(kill(*pid, signo), 0) << what << ": " << std::strerror(errno);

    ASSERT_TRUE(wait_until([&] { return run.ended(); })) << what << ": still running\n"
                                                         << run.pane().text();
    if (sanitizer_takes(signo)) {
      EXPECT_NE(run.status(), "0\n") << what;
      EXPECT_NE(run.errors().find("AddressSanitizer"), std::string::npos) << what << run.errors();
    } else {
      EXPECT_EQ(run.status(), expected) << what << "\n" << run.errors();
    }
    EXPECT_NE(run.modes_before(), "") << what;
    expect_terminal_given_back(run, what);
  }
}

// SIGSTKFLT, SIGPWR and SIGEMT are not POSIX: each is missing on some Linux
// architecture, and then so is its row.
const SignalCase kSignals[] = {
    {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT}, {"SIGILL", SIGILL},
    {"SIGTRAP", SIGTRAP},     {"SIGABRT", SIGABRT}, {"SIGBUS", SIGBUS},   {"SIGFPE", SIGFPE},
    {"SIGUSR1", SIGUSR1},     {"SIGSEGV", SIGSEGV}, {"SIGUSR2", SIGUSR2}, {"SIGPIPE", SIGPIPE},
    {"SIGALRM", SIGALRM},     {"SIGTERM", SIGTERM}, {"SIGXCPU", SIGXCPU}, {"SIGXFSZ", SIGXFSZ},
    {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF}, {"SIGIO", SIGIO},     {"SIGSYS", SIGSYS},
#ifdef SIGSTKFLT
    {"SIGSTKFLT", SIGSTKFLT},
#endif
#ifdef SIGPWR
    {"SIGPWR", SIGPWR},
#endif
#ifdef SIGEMT
    {"SIGEMT", SIGEMT},
#endif
    {"SIGRTMIN", 0, 0},       {"SIGRTMIN+5", 0, 5}, {"SIGRTMAX", 0, -1},
};

INSTANTIATE_TEST_SUITE_P(Sent, Signals, testing::ValuesIn(kSignals), case_name);

// What the parent ignored stays ignored (nohup ignores SIGHUP, trap '' does
// the same for any signal), but for the interrupt, which always ends the
// program in its orderly way.
TEST(SignalsIgnored, StayIgnoredButTheInterrupt) {
  std::string reason;
  const std::optional<std::string> tmux = tmux_or_skip_reason(reason);
  if (!tmux) GTEST_SKIP() << reason;
  TmuxRun run(*tmux, "xterm-256color", "trap '' HUP USR1 TERM INT; yes 5 | vantrel 2> \"$D/err\"");
  ASSERT_EQ(run.start_problem(), "");
  ASSERT_TRUE(run.wait_for_frame()) << run.pane().text() << run.errors();
  const std::optional<pid_t> pid = run.program_pid();
  ASSERT_TRUE(pid.has_value());
  for (int signo : {SIGHUP, SIGUSR1, SIGTERM}) {
    ASSERT_EQ(kill(*pid, signo), 0);
    poll(nullptr, 0, 300);
    EXPECT_FALSE(run.ended()) << strsignal(signo) << " ended the program: " << run.status();
  }
  EXPECT_EQ(run.format("#{alternate_on}"), "1");
  ASSERT_EQ(kill(*pid, SIGINT), 0);
  ASSERT_TRUE(wait_until([&] { return run.ended(); })) << run.pane().text();
  expect_terminal_given_back(run, "", "0\n");
}

// A parent that blocked signals (a supervisor, a script's wrapper) passes the
// blocked set on through exec: the interrupt and the window change must
// reach the loop all the same.
TEST(SignalsBlocked, InheritedBlockedSignalsAreServed) {
  std::string reason;
  const std::optional<std::string> tmux = tmux_or_skip_reason(reason);
  if (!tmux) GTEST_SKIP() << reason;
  if (!find_program("perl")) GTEST_SKIP() << "perl is not installed";
  TmuxRun run(
      *tmux, "xterm-256color",
      "yes 5 | perl -MPOSIX -MConfig -e '@n{split \" \", $Config{sig_name}} = split \" \", "
      "$Config{sig_num}; sigprocmask(SIG_BLOCK, POSIX::SigSet->new(@n{qw(INT WINCH TERM)})) "
      "or die; exec @ARGV or die' vantrel 2> \"$D/err\"");
  ASSERT_EQ(run.start_problem(), "");
  ASSERT_TRUE(run.wait_for_frame()) << run.pane().text() << run.errors();
  const std::optional<pid_t> pid = run.program_pid();
  ASSERT_TRUE(pid.has_value());
  const std::optional<std::uint64_t> mask = blocked_signals(*pid);
  ASSERT_TRUE(mask.has_value());
  for (int signo : {SIGINT, SIGWINCH, SIGTERM}) {
    EXPECT_EQ(*mask & (1ULL << (signo - 1)), 0u) << strsignal(signo) << " still blocked";
  }
  ASSERT_EQ(kill(*pid, SIGINT), 0);
  ASSERT_TRUE(wait_until([&] { return run.ended(); })) << "the interrupt was not served\n"
                                                       << run.pane().text();
  expect_terminal_given_back(run, "", "0\n");
  EXPECT_EQ(run.errors(), "");
}

// Ctrl-Z and fg typed in an interactive sh, twice, then q: stopped, the
// terminal is the shell's (modes as before, no alternate screen, cursor
// shown); after fg the frame is back and keys act at once again. With the
// frames going to a file the key terminal must be given back and taken again
// all the same.
TEST(SignalsJobControl, CtrlZAndFgTwiceThenQ) {
  std::string reason;
  const std::optional<std::string> tmux = tmux_or_skip_reason(reason);
  if (!tmux) GTEST_SKIP() << reason;
  for (bool redirected : {false, true}) {
    const std::string what = redirected ? "output to a file" : "output to the terminal";
    TmuxRun run(*tmux, "xterm-256color", interactive_shell("sh"));
    ASSERT_EQ(run.start_problem(), "") << what;
    // The prompt alone on a line (the pane's lines come without trailing blanks).
    ASSERT_TRUE(wait_until([&] {
      return run.pane().text().find("\n$\n") != std::string::npos ||
             run.pane().text().rfind("$\n", 0) == 0;
    })) << what
        << run.pane().text();
    run.say("stty -g > \"$D/modes.shell\"; yes 5 | vantrel" +
            std::string(redirected ? " > \"$D/out\"" : "") + " 2> \"$D/err\"");
    for (int round = 1; round <= 2; ++round) {
      const std::string at = what + ", round " + std::to_string(round);
      ASSERT_TRUE(run.wait_for_frame(redirected)) << at << "\n" << run.pane().text();
      run.press("C-z");
      ASSERT_TRUE(wait_until([&] {
        return run.pane().text().find("Stopped") != std::string::npos &&
               run.format("#{alternate_on}") == "0";
      })) << at
          << ": not stopped\n"
          << run.pane().text() << processes(run);
      EXPECT_EQ(run.format("#{cursor_flag}"), "1") << at;
      run.say("clear; stty -g > \"$D/modes.stopped\"");
      ASSERT_TRUE(wait_until([&] { return !slurp(run.dir() + "/modes.stopped").empty(); })) << at;
      EXPECT_EQ(slurp(run.dir() + "/modes.stopped"), slurp(run.dir() + "/modes.shell")) << at;
      // Stopped, the program writes nothing; continued, it resumes curses,
      // which draws the whole frame again.
      const std::size_t stopped_at = slurp(run.dir() + "/out").size();
      run.say("fg");
      std::remove((run.dir() + "/modes.stopped").c_str());
      if (redirected) {
        const std::size_t before = stopped_at;
        ASSERT_TRUE(wait_until([&] { return slurp(run.dir() + "/out").size() > before; }))
            << at << "\n"
            << processes(run);
      }
    }
    ASSERT_TRUE(run.wait_for_frame(redirected)) << what << "\n" << run.pane().text();
    // Only a key terminal taken again reads this q without a line end.
    run.type("q");
    ASSERT_TRUE(wait_until([&] { return !run.program_pid(); })) << what << ": q did not end it\n"
                                                                << run.pane().text();
    run.say("echo $? > \"$D/status.q\"; stty -g > \"$D/modes.end\"");
    ASSERT_TRUE(wait_until([&] { return !slurp(run.dir() + "/modes.end").empty(); })) << what;
    EXPECT_EQ(slurp(run.dir() + "/status.q"), "0\n") << what;
    expect_terminal_given_back(run, what, slurp(run.dir() + "/modes.shell"),
                               slurp(run.dir() + "/modes.end"));
    EXPECT_EQ(run.errors(), "") << what;
  }
}

}  // namespace
}  // namespace e2e
