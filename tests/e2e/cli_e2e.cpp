// SPDX-License-Identifier: MIT
// The answers the program gives before it takes over the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "expect.h"
#include "golden.h"
#include "pty_screen.h"
#include "temp_file.h"

namespace e2e {
namespace {

// Runs each command line plainly and expects its whole answer on standard output, standard error
// empty, exit 0 for help or version and 1 for a usage error.
TEST(CommandLine, AnswersOnStandardOutputAlone) {
  const std::string usage = read_golden("usage.txt").value_or("");
  // A missing golden file reads as "", so the test stops here rather than compare every case with
  // nothing.
  ASSERT_NE(usage, "") << "no " << golden_path("usage.txt");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string exit;
  };
  // After -h, -t with no argument still makes a usage error: usage text, exit 1.
  const Case cases[] = {
      {{"-h"}, usage, "exit 0"},       {{"-v"}, "vantrel " VANTREL_VERSION "\n", "exit 0"},
      {{"-v", "-h"}, usage, "exit 0"}, {{"-x"}, usage, "exit 1"},
      {{"-h", "-t"}, usage, "exit 1"},  // -t without its argument
  };
  for (const Case& c : cases) {
    const Captured run = run_plain(c.args);
    // Failure label from the first two arguments, e.g. "-h -t".
    const std::string what = c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(exit_text(run.status), c.exit) << what;
    EXPECT_EQ(run.out, c.out) << what;
    EXPECT_EQ(run.err, "") << what;
  }
}

TEST(CommandLine, UnknownTerminalIsReportedAndLeavesTheModes) {
  NewtermLeakRule leaks;
  Launch launch;
  launch.term = "vantrel-no-such-terminal";
  launch.env = {leaks.env()};
  PtyScreen s(launch);
  EXPECT_EQ(exit_text(s.wait_exit()), "exit 1");
  // Curses never starts on an unknown TERM: one error line, the pty's modes as found and a blank
  // screen, one newline per row.
  EXPECT_EQ(s.stderr_text(), "Error: failed to initialize ncurses\n");
  EXPECT_EQ(modes_diff(s.modes_at_start(), s.modes_now()), "");
  EXPECT_EQ(s.screen_text(), std::string(static_cast<std::size_t>(s.rows()), '\n'));
}

}  // namespace
}  // namespace e2e
