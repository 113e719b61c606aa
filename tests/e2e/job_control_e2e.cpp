// SPDX-License-Identifier: MIT
// Job control as a user drives it from an interactive bash in tmux: a job
// started in the background or sent there and then killed, a stop by another
// process followed by fg, and starts with a standard descriptor closed.
// Whatever the way, the program must end by the signal sent (or go on, keys
// acting at once, after fg) and leave the terminal in the shell's modes.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "expect.h"
#include "frame.h"
#include "proc.h"
#include "tmux_pane.h"

namespace e2e {
namespace {

class JobControl : public testing::Test {
 protected:
  void SetUp() override {
    tmux_ = find_program("tmux");
    if (!tmux_) GTEST_SKIP() << "tmux is not installed";
    if (!find_program("bash")) GTEST_SKIP() << "bash is not installed";
  }

  // An interactive bash at its prompt, with job control on, its own modes
  // written to $D/modes.shell.
  std::unique_ptr<TmuxRun> bash() {
    auto run = std::make_unique<TmuxRun>(*tmux_, "xterm-256color", interactive_shell("bash"));
    if (!run->start_problem().empty() || !run->wait_for_prompt()) return run;
    run->say("stty -g > \"$D/modes.shell\"");
    wait_until([&] { return !slurp(run->dir() + "/modes.shell").empty(); });
    return run;
  }

  // Asks the shell for its own modes once the job has gone. bash's report
  // of the job says how it ended; `wait` may answer for the stop it last
  // saw, or for nothing once the job was reaped.
  static void report_after_wait(TmuxRun& run) {
    run.say("while kill -0 %1 2> /dev/null; do sleep 0.1; done; stty -g > \"$D/modes.end\"");
  }

  // bash's report of a job that a signal ended ("[1]+  Terminated ..."); the
  // word alone, as typed-ahead text may wrap the report's line anywhere.
  static bool reported(TmuxRun& run, const std::string& how) {
    return wait_until([&] {
      std::string joined;
      for (const std::string& line : run.pane().lines) joined += line;
      return joined.find(how) != std::string::npos;
    });
  }

  // The same for the job in the foreground, once it has ended.
  static void report_after_foreground(TmuxRun& run) {
    run.say("echo $? > \"$D/status.job\"; stty -g > \"$D/modes.end\"");
  }

  // The program stopped, for the terminal or by a signal.
  static bool stopped(TmuxRun& run) {
    return wait_until([&] {
      const std::optional<pid_t> pid = run.program_pid();
      return pid && stat_field(*pid, 3) == "T";
    });
  }

  static void expect_shell_modes_at_end(TmuxRun& run, const std::string& what) {
    ASSERT_TRUE(wait_until([&] { return !slurp(run.dir() + "/modes.end").empty(); }))
        << what << ": the shell's wait did not return\n"
        << run.pane().text();
    expect_terminal_given_back(run, what, slurp(run.dir() + "/modes.shell"),
                               slurp(run.dir() + "/modes.end"));
    EXPECT_FALSE(run.program_pid().has_value()) << what << ": still there";
  }

  std::optional<std::string> tmux_;
};

// `kill %1` and `kill -HUP %1` on a job that waits stopped for the
// terminal: started with &, or stopped with Ctrl-Z and sent on with bg; the
// program alone, reading the pane's never-ending FIFO, or at the end of a
// pipeline. bash sends the signal and then a continue to a job it knows is
// stopped, which it does only once every process of the job has stopped: the
// program stops its whole job, as the kernel does for a background access.
TEST_F(JobControl, KillEndsAJobWaitingForTheTerminal) {
  struct Case {
    const char* kill;
    const char* report;  // bash's word for the signal
  };
  for (const Case& c : {Case{"kill %1", "Terminated"}, Case{"kill -HUP %1", "Hangup"}}) {
    for (const char* job : {"vantrel < \"$D/in\" 2> \"$D/err\"", "yes 5 | vantrel 2> \"$D/err\""}) {
      for (bool from_ctrl_z : {false, true}) {
        const std::string what = std::string(c.kill) + ", " + job +
                                 (from_ctrl_z ? ", after Ctrl-Z and bg" : ", started with &");
        std::unique_ptr<TmuxRun> run = bash();
        ASSERT_EQ(run->start_problem(), "") << what;
        ASSERT_FALSE(slurp(run->dir() + "/modes.shell").empty()) << what << run->pane().text();
        if (from_ctrl_z) {
          run->say(job);
          ASSERT_TRUE(run->wait_for_frame()) << what << "\n" << run->pane().text() << run->errors();
          run->press("C-z");
          ASSERT_TRUE(run->wait_for_prompt()) << what << ": no prompt after Ctrl-Z\n"
                                              << run->pane().text();
          run->say("bg");
          // Running again for a moment, then stopped for the terminal.
          poll(nullptr, 0, 300);
        } else {
          run->say(std::string(job) + " &");
        }
        ASSERT_TRUE(stopped(*run)) << what << ": not waiting for the terminal\n"
                                   << run->pane().text();
        EXPECT_EQ(run->format("#{alternate_on}"), "0") << what;
        // Once bash has seen the stop, as a user would by then.
        run->say("until jobs %1 > \"$D/jobs\"; grep -q Stopped \"$D/jobs\"; do sleep 0.1; done; " +
                 std::string(c.kill));
        report_after_wait(*run);
        expect_shell_modes_at_end(*run, what);
        EXPECT_TRUE(reported(*run, c.report)) << what << "\n" << run->pane().text();
        EXPECT_EQ(run->errors(), "") << what;
      }
    }
  }
}

// Stopped by another process (as kill -STOP, or a terminal access signal
// sent by hand), the shell takes the terminal with its own modes; after fg
// the program must take everything again: keys unechoed and one at a time,
// so that q acts without a line end.
TEST_F(JobControl, FgAfterAStopByAnotherProcessTakesTheTerminalAgain) {
  for (int signo : {SIGSTOP, SIGTTIN, SIGTTOU}) {
    const std::string what = strsignal(signo);
    std::unique_ptr<TmuxRun> run = bash();
    ASSERT_EQ(run->start_problem(), "") << what;
    ASSERT_FALSE(slurp(run->dir() + "/modes.shell").empty()) << what << run->pane().text();
    run->say("yes 5 | vantrel 2> \"$D/err\"");
    ASSERT_TRUE(run->wait_for_frame()) << what << "\n" << run->pane().text() << run->errors();
    const std::string modes_running = run->modes_now();
    ASSERT_NE(modes_running, slurp(run->dir() + "/modes.shell")) << what;
    const std::optional<pid_t> pid = run->program_pid();
    ASSERT_TRUE(pid.has_value()) << what;
    const pid_t group = static_cast<pid_t>(std::atol(stat_field(*pid, 5).c_str()));
    ASSERT_EQ(kill(-group, signo), 0) << what << ": " << std::strerror(errno);
    ASSERT_TRUE(run->wait_for_prompt()) << what << ": no prompt after the stop\n"
                                        << run->pane().text();

    run->say("fg");
    ASSERT_TRUE(wait_until([&] {
      return run->modes_now() == modes_running &&
             run->pane().text().find("$ fg") == std::string::npos;
    })) << what
        << ": after fg, modes " << run->modes_now() << "\n"
        << run->pane().text();
    ASSERT_TRUE(run->wait_for_frame()) << what << "\n" << run->pane().text();
    run->type("q");
    ASSERT_TRUE(wait_until([&] { return !run->program_pid(); }))
        << what << ": q without a line end did not end it\n"
        << run->pane().text();
    report_after_foreground(*run);
    expect_shell_modes_at_end(*run, what);
    EXPECT_EQ(slurp(run->dir() + "/status.job"), "0\n") << what;
    EXPECT_EQ(run->errors(), "") << what;
  }
}

// Stopped by another process while it held the terminal, then killed from
// the shell, which has the terminal in its own modes by then: the program
// must not touch the modes, but must not leave the shell on its alternate
// screen with the cursor hidden either.
TEST_F(JobControl, KillAfterAStopByAnotherProcessGivesTheScreenBack) {
  std::unique_ptr<TmuxRun> run = bash();
  ASSERT_EQ(run->start_problem(), "");
  ASSERT_FALSE(slurp(run->dir() + "/modes.shell").empty()) << run->pane().text();
  run->say("vantrel < \"$D/in\" 2> \"$D/err\"");
  ASSERT_TRUE(run->wait_for_frame()) << run->pane().text() << run->errors();
  const std::optional<pid_t> pid = run->program_pid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(kill(*pid, SIGSTOP), 0) << std::strerror(errno);
  ASSERT_TRUE(run->wait_for_prompt()) << "no prompt after the stop\n" << run->pane().text();
  run->say("kill %1");
  report_after_wait(*run);
  expect_shell_modes_at_end(*run, "kill after a stop");
  EXPECT_TRUE(reported(*run, "Terminated")) << run->pane().text();
  EXPECT_EQ(run->errors(), "");
}

// A standard descriptor closed by whoever started the program: /dev/null
// takes its place before anything else is opened, so that no pipe or
// terminal of the program's lands there. Without standard output there is
// no screen to draw on, which is an error.
TEST_F(JobControl, ClosedStandardDescriptors) {
  struct Case {
    const char* redirection;
    int fd;  // the descriptor closed at start
  };
  for (const Case& c : {Case{"2>&-", 2}, Case{"<&-", 0}}) {
    TmuxRun run(
        *tmux_, "xterm-256color",
        std::string("vantrel ") + c.redirection + (c.fd == 0 ? " 2> \"$D/err\"" : " < \"$D/in\""));
    ASSERT_EQ(run.start_problem(), "") << c.redirection;
    ASSERT_TRUE(run.wait_for_frame()) << c.redirection << "\n" << run.pane().text();
    const std::optional<pid_t> pid = run.program_pid();
    ASSERT_TRUE(pid.has_value()) << c.redirection;
    // Neither the signal pipe nor the key terminal in a standard slot; the
    // closed one /dev/null (standard input is closed again at its end).
    for (const auto& [fd, target] : open_fds(*pid)) {
      if (fd > 2) break;
      EXPECT_NE(target.rfind("pipe:", 0), 0u) << c.redirection << ": fd " << fd;
      EXPECT_NE(target, "/dev/tty") << c.redirection << ": fd " << fd;
      if (fd == c.fd) {
        EXPECT_EQ(target, "/dev/null") << c.redirection;
      }
    }
    run.type("q");
    ASSERT_TRUE(wait_until([&] { return run.ended(); })) << c.redirection << run.pane().text();
    expect_terminal_given_back(run, c.redirection, "0\n");
  }

  TmuxRun run(*tmux_, "xterm-256color", "vantrel >&- 2> \"$D/err\" < \"$D/in\"");
  ASSERT_EQ(run.start_problem(), "");
  ASSERT_TRUE(wait_until([&] { return run.ended(); })) << run.pane().text();
  EXPECT_EQ(run.status(), "1\n");
  EXPECT_EQ(run.errors(), "Error: standard output is closed, there is no screen to draw on\n");
  EXPECT_EQ(run.modes_after(), run.modes_before());
}

}  // namespace
}  // namespace e2e
