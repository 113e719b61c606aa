// SPDX-License-Identifier: MIT
// The program under the terminal types it meets in practice, inside tmux, a
// second real terminal emulator besides the one of the other tests. Each type
// must give the same frame, colors only where it has them, and the terminal
// back as it was; a type that cannot draw the frame must fail the start with
// the usual message.
// Each run is a tmux_pane.h run with the FIFO of three samples as standard input.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "expect.h"
#include "frame.h"
#include "temp_file.h"
#include "tmux_pane.h"

namespace e2e {
namespace {

constexpr Millis kPoll{50};
constexpr int kRows = 24;
constexpr int kCols = 80;
constexpr const char* kUnknownTerm = "vantrel-no-such-terminal";
constexpr const char* kStats = "last=3.0 min=1.0 max=3.0 avg=2.0 ";
constexpr const char* kCommand = "vantrel -C dark1 < \"$D/in\" 2> \"$D/err\"";

// The frame once the three samples are on it and it has stopped changing.
bool settled(TmuxRun& run, Pane& pane) {
  return wait_until([&] {
    Pane first = run.pane();
    if (first.text().find(kStats) == std::string::npos) return false;
    poll(nullptr, 0, static_cast<int>(kPoll.count()));
    pane = run.pane();
    return pane.text() == first.text();
  });
}

struct TermCase {
  const char* term;
  bool draws;   // false: the start fails
  bool colors;  // the terminal type has colors
};

// Test names and failure reports name the type, not the bytes of the case.
void PrintTo(const TermCase& c, std::ostream* os) {
  *os << c.term;
}

std::string case_name(const testing::TestParamInfo<TermCase>& info) {
  std::string name = info.param.term;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

class Terminals : public testing::TestWithParam<TermCase> {
 protected:
  void SetUp() override {
    tmux_ = find_program("tmux");
    if (!tmux_) {
      GTEST_SKIP() << "tmux is not installed";
    }
    if (!find_program("infocmp")) {
      GTEST_SKIP() << "infocmp is not installed: install ncurses-bin";
    }
    const TermCase& c = GetParam();
    const bool known =
        run({"/bin/sh", "-c", "infocmp " + shell_quoted(c.term) + " >/dev/null 2>&1"},
            {"PATH=/usr/bin:/bin"})
            .status == 0;
    if (c.term == std::string(kUnknownTerm)) {
      if (known) {
        GTEST_SKIP() << "terminfo has an entry named " << kUnknownTerm;
      }
    } else if (!known) {
      GTEST_SKIP() << "terminfo entry " << c.term << " missing: install ncurses-term";
    }
  }

  // The frame under xterm-256color, the type every other one is held to.
  std::string reference_frame() {
    TmuxRun run(*tmux_, "xterm-256color", kCommand);
    EXPECT_EQ(run.start_problem(), "");
    Pane pane;
    EXPECT_TRUE(settled(run, pane)) << run.pane().text() << run.errors();
    run.type("q");
    EXPECT_TRUE(wait_until([&] { return run.ended(); }));
    return pane.text();
  }

  std::optional<std::string> tmux_;
};

TEST_P(Terminals, FrameColorsExitAndModes) {
  const TermCase& c = GetParam();
  const std::string reference =
      c.draws && c.term != std::string("xterm-256color") ? reference_frame() : std::string();
  TmuxRun run(*tmux_, c.term, kCommand);
  ASSERT_EQ(run.start_problem(), "");

  if (c.draws) {
    Pane pane;
    ASSERT_TRUE(settled(run, pane)) << run.pane().text() << run.errors();
    const std::vector<std::string>& lines = pane.lines;
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRows)) << pane.text();
    // What xterm-256color must show, so that the comparison means something.
    const std::string axis = "  +" + std::string(kCols - 5, '-') + ">";
    EXPECT_EQ(lines[0], std::string(kCols / 2 - kTitle.size() / 2, ' ') + std::string(kTitle));
    EXPECT_EQ(lines[kRows - 3], axis) << pane.text();
    EXPECT_EQ(lines[kRows - 2], "     | " + std::string(kStats) +
                                    std::string(kCols - 25 - 7 - std::strlen(kStats), ' ') +
                                    "Thu Jan  1 00:00:00 1970")
        << pane.text();
    EXPECT_EQ(lines[kRows - 1], std::string(kCols - 40, ' ') + std::string(kBanner)) << pane.text();
    if (!reference.empty()) {
      EXPECT_EQ(pane.text(), reference) << "the frame differs from xterm-256color's";
    }
    EXPECT_EQ(pane.colored, c.colors) << "whether the pane shows colors";
    run.type("q");
  }

  ASSERT_TRUE(wait_until([&] { return run.ended(); })) << "still running, the pane shows:\n"
                                                       << run.pane().text();
  EXPECT_EQ(run.status(), c.draws ? "0\n" : "1\n");
  EXPECT_EQ(run.errors(), c.draws ? "" : "Error: failed to initialize ncurses\n");
  EXPECT_NE(run.modes_before(), "");
  EXPECT_EQ(run.modes_after(), run.modes_before());
  if (!c.draws) {
    EXPECT_TRUE(run.pane().blank()) << run.pane().text();
  }
}

// A fault cannot call endwin; what its handler sends instead is made from the
// same terminal description at start-up. After a SIGSEGV the pane must be
// exactly as after q: the same text, cursor place and modes of the terminal.
class DrawingTerminals : public Terminals {};

TEST_P(DrawingTerminals, AFaultLeavesThePaneAsQDoes) {
  const TermCase& c = GetParam();
  struct After {
    std::string status, text, state, modes_before, modes_after;
  };
  auto end_by = [&](bool fault) {
    After after;
    TmuxRun run(*tmux_, c.term, kCommand);
    EXPECT_EQ(run.start_problem(), "");
    Pane pane;
    EXPECT_TRUE(settled(run, pane)) << run.pane().text() << run.errors();
    if (fault) {
      const std::optional<pid_t> pid = run.program_pid();
      EXPECT_TRUE(pid.has_value());
      if (pid) kill(*pid, SIGSEGV);
    } else {
      run.type("q");
    }
    EXPECT_TRUE(wait_until([&] { return run.ended(); })) << run.pane().text();
    after.status = run.status();
    after.text = run.pane().text();
    after.state = run.format(
        "alternate #{alternate_on}, cursor shown #{cursor_flag} at #{cursor_x},#{cursor_y}, "
        "keypad #{keypad_flag}, cursor keys #{keypad_cursor_flag}, insert #{insert_flag}");
    after.modes_before = run.modes_before();
    after.modes_after = run.modes_after();
    return after;
  };
  const After q = end_by(false);
  const After fault = end_by(true);
  EXPECT_EQ(q.status, "0\n");
  if (kSanitized) {
    // The sanitizer takes SIGSEGV over and ends the program its own way.
    EXPECT_NE(fault.status, "0\n");
  } else {
    EXPECT_EQ(fault.status, "139\n");
  }
  EXPECT_EQ(fault.state, q.state);
  EXPECT_EQ(fault.text, q.text);
  EXPECT_EQ(fault.modes_after, fault.modes_before);
}

const TermCase kTerms[] = {
    {"xterm-256color", true, true}, {"xterm", true, true},  {"screen-256color", true, true},
    {"tmux-256color", true, true},  {"linux", true, true},  {"vt100", true, false},
    {"xterm-mono", true, false},    {"dumb", false, false}, {kUnknownTerm, false, false},
};

INSTANTIATE_TEST_SUITE_P(Types, Terminals, testing::ValuesIn(kTerms), case_name);

std::vector<TermCase> drawing_terms() {
  std::vector<TermCase> terms;
  for (const TermCase& c : kTerms) {
    if (c.draws) terms.push_back(c);
  }
  return terms;
}

INSTANTIATE_TEST_SUITE_P(Types, DrawingTerminals, testing::ValuesIn(drawing_terms()), case_name);

}  // namespace
}  // namespace e2e
