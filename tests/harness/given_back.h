// SPDX-License-Identifier: MIT
// given_back.h: the check that a program has given its terminal back as it
// found it, for a pseudo-terminal of pty_screen.h and for a tmux pane of
// tmux_pane.h. For tests only: it reports through GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pty_screen.h"
#include "tmux_pane.h"

namespace harness {

// After the program has ended: the terminal modes as they were at start, the
// alternate screen left, the cursor shown again.
inline void expect_terminal_given_back(PtyScreen& s, const std::string& what) {
  EXPECT_EQ(modes_diff(s.modes_at_start(), s.modes_now()), "") << what;
  EXPECT_FALSE(s.altscreen()) << what;
  EXPECT_TRUE(s.cursor_visible()) << what;
}

// The same in a tmux pane: the alternate screen left and the cursor shown,
// the modes `stty -g` printed after the program (`modes_after`) those it
// printed before (`modes_before`), and, unless null, the shell's $? after it.
inline void expect_terminal_given_back(TmuxRun& run, const std::string& what,
                                       const std::string& modes_before,
                                       const std::string& modes_after,
                                       const char* status = nullptr) {
  if (status != nullptr) {
    EXPECT_EQ(run.status(), status) << what;
  }
  EXPECT_EQ(run.format("#{alternate_on} #{cursor_flag}"), "0 1")
      << what << ": alternate screen, cursor shown";
  EXPECT_EQ(modes_after, modes_before) << what;
}

// The pane's script's own record of the modes around the command.
inline void expect_terminal_given_back(TmuxRun& run, const std::string& what,
                                       const char* status = nullptr) {
  expect_terminal_given_back(run, what, run.modes_before(), run.modes_after(), status);
}

}  // namespace harness
