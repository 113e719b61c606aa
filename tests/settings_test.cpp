// SPDX-License-Identifier: MIT
// Tests of the command line, the settings it fills, the three checks and the
// -C parser. Every test starts in the "C" locale with fresh settings and
// leaves the locale at "C" again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "golden.h"
#include "support/locales.h"
#include "vantrel.h"

namespace {

// The help text exactly as users see it, from tests/golden/usage.txt (which
// the end-to-end tests read as well); a change there is a change of the
// program's interface.
const std::string& expected_usage() {
  // The text is read once per test run. A missing file becomes an empty string, which the help
  // test rejects with its ASSERT_NE before any case runs.
  static const std::string text = harness::read_golden("usage.txt").value_or("");
  return text;
}

// The version macro is joined to the literal at compile time. The trailing newline is part of what
// -v must print.
constexpr char kExpectedVersion[] = "vantrel " VANTREL_VERSION "\n";

// Sends one descriptor into a temporary file until finish() returns its text.
class fd_capture {
 public:
  // All stdio streams are flushed before the descriptor is redirected, so text buffered earlier
  // reaches the real terminal and not the capture. saved_ keeps a duplicate of the original
  // descriptor. If tmpfile fails, the descriptor is left alone and finish() reports "<no temporary
  // file>".
  explicit fd_capture(int fd) : fd_(fd), file_(std::tmpfile()) {
    std::fflush(nullptr);
    saved_ = dup(fd_);
    if (file_ != nullptr) dup2(fileno(file_), fd_);
  }
  // A copy would restore and close the same saved descriptor and temporary file a second time.
  fd_capture(const fd_capture&) = delete;
  fd_capture& operator=(const fd_capture&) = delete;
  // The destructor restores the descriptor even when an ASSERT leaves the test early. A second
  // finish() does nothing, because saved_ is then -1.
  ~fd_capture() { finish(); }

  // finish() flushes again so that text still in stdout's buffer lands in the file. It restores
  // the descriptor before reading, so nothing written during or after the read is captured.
  std::string finish() {
    std::string text;
    if (saved_ < 0) return text;
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    if (file_ == nullptr) return "<no temporary file>";
    // Writes through the descriptor left the shared offset at the end, so the stream is moved back
    // to the start before it is read.
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file_);
    file_ = nullptr;
    return text;
  }

 private:
  int fd_;
  // A value of -1 means there is nothing to restore: the capture is already finished, or dup
  // failed.
  int saved_ = -1;
  std::FILE* file_;
};

struct cli_result {
  int status;
  std::string out;
  std::string err;
};

// Runs the command line "vantrel <words...>" and captures both output streams.
cli_result run_cli(const std::vector<std::string>& words) {
  // argv[0] is the program name, as in main. storage owns the strings and is not changed
  // afterwards, so the pointers taken from it stay valid.
  std::vector<std::string> storage{"vantrel"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  // A null pointer ends the list, as it ends main's argv.
  argv.push_back(nullptr);
  fd_capture out(STDOUT_FILENO);
  fd_capture err(STDERR_FILENO);
  cli_result r{};
  // The cases below pin the status down: 0 after help or version, 1 after a usage error, and
  // kKeepRunning when the program is to go on.
  r.status = settings_read_command_line(static_cast<int>(storage.size()), argv.data());
  r.err = err.finish();
  r.out = out.finish();
  return r;
}

// Each word is put in single quotes, so empty words and words with blanks stay visible in failure
// messages.
std::string show(const std::vector<std::string>& words) {
  std::string s = "vantrel";
  for (const std::string& w : words) s += " '" + w + "'";
  return s;
}

// Returns the first wide character of a cell and, on request, its attribute word. The color pair
// is read but not returned.
wchar_t glyph_of(const cchar_t& cell, attr_t* attrs = nullptr) {
  wchar_t text[CCHARW_MAX + 1] = {};
  attr_t a = 0;
  short pair = 0;
  getcchar(&cell, text, &a, &pair, nullptr);
  if (attrs != nullptr) *attrs = a;
  return text[0];
}

// NaN equals NaN here: a NaN from an option must survive the checks.
::testing::AssertionResult same_double(const char* what, double seen, double expected) {
  if ((std::isnan(seen) && std::isnan(expected)) || seen == expected) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << what << " is " << seen << ", expected " << expected;
}

#define REQUIRE_UTF8_LOCALE() REQUIRE_LOCALE("en_US.UTF-8 or C.UTF-8", "en_US.UTF-8", "C.UTF-8")

class SettingsTest : public ::testing::Test {
 protected:
  // Settings are globals shared by every test. The locale is set first because parsing numbers and
  // glyphs depends on it.
  void SetUp() override {
    std::setlocale(LC_ALL, "C");
    settings_reset();
  }
  // Some tests switch to a UTF-8 or de_DE locale, so the next test must not inherit it.
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    settings_reset();
  }
};

using SettingsCommandLine = SettingsTest;

// Help wins over version in either order, even in one group ("-vh"). Any usage error gives status
// 1 with the usage text on stdout and nothing on stderr. Scanning stops at the first non-option or
// "--", and an option's argument is taken even when it looks like an option.
TEST_F(SettingsCommandLine, HelpVersionAndUsageErrorsInEitherOrder) {
  const std::string& usage = expected_usage();
  ASSERT_NE(usage, "") << "no " << harness::golden_path("usage.txt");
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"-h"}, 0, usage},
      {{"-v"}, 0, kExpectedVersion},
      {{"-v", "-h"}, 0, usage},
      {{"-h", "-v"}, 0, usage},
      {{"-vh"}, 0, usage},
      {{"-2", "-s", "3", "-v"}, 0, kExpectedVersion},
      {{"-h", "-x"}, 1, usage},
      {{"-x", "-h"}, 1, usage},
      {{"-v", "-x"}, 1, usage},
      {{"-hx"}, 1, usage},
      {{"-h", "-t"}, 1, usage},  // -t as the last word lacks its argument
      {{"-t"}, 1, usage},
      {{"-2", "-c"}, 1, usage},
      {{"-v", "-2", "-rb", "-C"}, 1, usage},
      {{"-2s"}, 1, usage},  // a group whose last letter lacks its argument
      // '+' only tells glibc not to permute; a getopt that reads it as an
      // option letter (the BSDs') would take "-+" as an option.
      {{"-+"}, 1, usage},
      {{"-2+"}, 1, usage},
      // Not options: an argument, a word after a non-option, a word after "--".
      {{"-t", "-h"}, kKeepRunning, ""},
      {{"-C", "-v"}, kKeepRunning, ""},
      {{"5", "-h"}, kKeepRunning, ""},
      {{"--", "-x"}, kKeepRunning, ""},
      {{"-v", "--", "-x"}, 0, kExpectedVersion},
      {{"-2", "5", "-h", "-x"}, kKeepRunning, ""},
  };
  for (const Case& c : cases) {
    const cli_result r = run_cli(c.words);
    EXPECT_EQ(r.status, c.status) << show(c.words);
    EXPECT_EQ(r.out, c.out) << show(c.words);
    EXPECT_EQ(r.err, "") << show(c.words);  // getopt's own diagnostics stay off
  }
}

TEST_F(SettingsCommandLine, LimitsAndTheirChecks) {
  const double nan = std::nan("");
  struct Case {
    std::vector<std::string> words;
    double softmax;
    double softmin;
    double hardmax;
    double hardmin;
  };
  // The cases show -M setting hardmin and -m setting hardmax. A hardmax not above hardmin returns
  // to kFltMax: with -M 10 -m 5, 5 <= 10 gives kFltMax. A softmax below hardmin becomes hardmin +
  // 1: 0 < 10 gives 11. Text that is not a number reads as 0, and a number's leading part counts:
  // "12.5xyz" gives 12.5.
  const Case cases[] = {
      {{}, 0.0, 0.0, kFltMax, -kFltMax},
      {{"-M", "10", "-m", "5"}, 11.0, 0.0, kFltMax, 10.0},
      {{"-M", "10", "-m", "10"}, 11.0, 0.0, kFltMax, 10.0},
      {{"-M", "5"}, 6.0, 0.0, kFltMax, 5.0},
      {{"-s", "100", "-M", "-5"}, 100.0, 0.0, kFltMax, -5.0},
      {{"-m", "5", "-M", "3"}, 4.0, 0.0, 5.0, 3.0},
      {{"-s", "2", "-m", "1", "-S", "7"}, 2.0, 7.0, 1.0, -kFltMax},  // no other relation tested
      {{"-s", "-5"}, -5.0, 0.0, kFltMax, -kFltMax},
      {{"-s-5"}, -5.0, 0.0, kFltMax, -kFltMax},
      {{"-s5", "-S", "-2.5"}, 5.0, -2.5, kFltMax, -kFltMax},
      {{"-s", "1", "-s", "2"}, 2.0, 0.0, kFltMax, -kFltMax},
      {{"-s", "abc"}, 0.0, 0.0, kFltMax, -kFltMax},
      {{"-s", "12.5xyz"}, 12.5, 0.0, kFltMax, -kFltMax},
      {{"-s", "1e3"}, 1000.0, 0.0, kFltMax, -kFltMax},
      {{"-s", ""}, 0.0, 0.0, kFltMax, -kFltMax},
      // A comparison with NaN is false, so the checks leave everything alone.
      {{"-m", "nan"}, 0.0, 0.0, nan, -kFltMax},
      {{"-M", "nan"}, 0.0, 0.0, kFltMax, nan},
      {{"-M", "nan", "-m", "5"}, 0.0, 0.0, 5.0, nan},
      {{"-s", "nan", "-M", "5"}, nan, 0.0, kFltMax, 5.0},
  };
  for (const Case& c : cases) {
    // The status is checked first so that a failed scan stops before the globals are read.
    ASSERT_EQ(run_cli(c.words).status, kKeepRunning) << show(c.words);
    EXPECT_TRUE(same_double("softmax", softmax, c.softmax)) << show(c.words);
    EXPECT_TRUE(same_double("softmin", softmin, c.softmin)) << show(c.words);
    EXPECT_TRUE(same_double("hardmax", hardmax, c.hardmax)) << show(c.words);
    EXPECT_TRUE(same_double("hardmin", hardmin, c.hardmin)) << show(c.words);
  }
}

TEST_F(SettingsCommandLine, FlagsGroupingAndTheEndOfTheScan) {
  struct Case {
    std::vector<std::string> words;
    int two;
    int rate;
    int fill;
    double softmax;
  };
  // A letter that takes an argument uses the rest of its group ("-2s7" gives 7) or else the next
  // word ("-r2s", "7"). After a non-option or "--" nothing is read, so a later -2 stays 0.
  const Case cases[] = {
      {{"-2", "-r"}, 1, 1, 0, 0.0},
      {{"-2rf"}, 1, 1, 1, 0.0},
      {{"-r2s", "7"}, 1, 1, 0, 7.0},
      {{"-2s7", "-f"}, 1, 0, 1, 7.0},
      {{"5", "-2"}, 0, 0, 0, 0.0},
      {{"-r", "5", "-2"}, 0, 1, 0, 0.0},
      {{"-r", "--", "-2"}, 0, 1, 0, 0.0},
      {{"-s", "--", "-2"}, 1, 0, 0, 0.0},  // "--" taken as -s's argument
      {{"-", "-2"}, 0, 0, 0, 0.0},         // a lone "-" is not an option
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run_cli(c.words).status, kKeepRunning) << show(c.words);
    EXPECT_EQ(two_values, c.two) << show(c.words);
    EXPECT_EQ(rate_mode, c.rate) << show(c.words);
    EXPECT_EQ(fill_mode, c.fill) << show(c.words);
    EXPECT_EQ(softmax, c.softmax) << show(c.words);
  }
}

TEST_F(SettingsCommandLine, TitleAndUnitAreCutToTheirBuffers) {
  std::string text;
  // Because 7 and 26 share no factor, neighbouring bytes always differ: 'a', 'h', 'o', and so on.
  // A cut one byte too early or too late would therefore show.
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>('a' + i * 7 % 26));
  struct Case {
    const char* option;
    std::size_t given;
    std::size_t kept;
  };
  // The title keeps at most 255 bytes and the unit at most 63. Shorter texts, including an empty
  // one, are kept whole.
  const Case cases[] = {{"-t", 300, 255}, {"-t", 256, 255}, {"-t", 255, 255}, {"-t", 0, 0},
                        {"-u", 300, 63},  {"-u", 64, 63},   {"-u", 63, 63}};
  for (const Case& c : cases) {
    const std::vector<std::string> words{c.option, text.substr(0, c.given)};
    ASSERT_EQ(run_cli(words).status, kKeepRunning);
    // The option's second letter chooses which global to compare.
    const char* seen = c.option[1] == 't' ? title : unit;
    EXPECT_EQ(std::string(seen), text.substr(0, c.kept)) << c.option << " of " << c.given;
  }

  // control characters would move the cursor when drawn: each becomes a '?'
  ASSERT_EQ(run_cli({"-t", "a\nb\tc\rd\be\x1b[2Jf\x7f", "-u", "\n\n\nms"}).status, kKeepRunning);
  // Newline, tab, carriage return, backspace, ESC and DEL each become one '?', while the printable
  // "[2J" after the ESC stays as it is.
  EXPECT_STREQ(title, "a?b?c?d?e?[2Jf?");
  EXPECT_STREQ(unit, "???ms");

  // Both option arguments look like options, yet they are taken as text.
  ASSERT_EQ(run_cli({"-t", "-h", "-u", "--"}).status, kKeepRunning);
  EXPECT_STREQ(title, "-h");
  EXPECT_STREQ(unit, "--");
  // An empty command line brings back the default title and an empty unit, which shows that the
  // scan resets the settings itself.
  ASSERT_EQ(run_cli({}).status, kKeepRunning);
  EXPECT_STREQ(title, ".: vantrel :.");
  EXPECT_STREQ(unit, "");
}

TEST_F(SettingsCommandLine, ColorOptionsApplyInOrder) {
  // dark1 sets all roles to {1,6,7,3,1,2} and line2_color to 2. The later "5" replaces only the
  // first role, so the order of the -C options decides the result.
  ASSERT_EQ(run_cli({"-C", "dark1", "-2", "-C", "5"}).status, kKeepRunning);
  EXPECT_EQ(colors, (std::array<int, kRoleCount>{5, 6, 7, 3, 1, 2}));
  EXPECT_EQ(line2_color, 2);
  EXPECT_EQ(two_values, 1);
}

// Each call must scan its own argv from the first word, whatever the previous
// call left behind (an index past the end, or a position inside a word).
TEST_F(SettingsCommandLine, EveryCallScansAfresh) {
  ASSERT_EQ(run_cli({"-2", "-r", "-s", "3", "-t", "first"}).status, kKeepRunning);
  ASSERT_EQ(run_cli({"-u", "kg"}).status, kKeepRunning);
  EXPECT_STREQ(unit, "kg");
  EXPECT_EQ(two_values, 0);  // settings start afresh as well
  EXPECT_STREQ(title, ".: vantrel :.");

  // The scan stops at 'x', in the middle of the first word. The next call must not resume from
  // that position.
  EXPECT_EQ(run_cli({"-2x3", "-f"}).status, 1);  // stops inside a word
  ASSERT_EQ(run_cli({"-r"}).status, kKeepRunning);
  EXPECT_EQ(rate_mode, 1);

  // After an error on the first word, help is still found at the start of the next call.
  EXPECT_EQ(run_cli({"-x", "-2", "-3", "-4"}).status, 1);
  const cli_result r = run_cli({"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected_usage());

  ASSERT_EQ(run_cli({"-rf", "-s", "9", "-2"}).status, kKeepRunning);
  EXPECT_EQ(two_values, 1);
  EXPECT_EQ(softmax, 9.0);
}

TEST_F(SettingsCommandLine, FakeTimeIsItsPresenceOnly) {
  const char* old = std::getenv("FAKETIME");
  // The value is copied because setenv and unsetenv may invalidate the pointer that getenv
  // returned.
  const std::string saved = old != nullptr ? old : "";
  // An empty value is enough, which shows that only the variable's presence is read.
  setenv("FAKETIME", "", 1);
  run_cli({});
  EXPECT_TRUE(fake_time);
  unsetenv("FAKETIME");
  run_cli({});
  EXPECT_FALSE(fake_time);
  // If the variable was not set before, it stays unset after the unsetenv above.
  if (old != nullptr) setenv("FAKETIME", saved.c_str(), 1);
}

using SettingsLocale = SettingsTest;

TEST_F(SettingsLocale, SingleByteLocaleGlyphsAndSubcellModes) {
  // In the "C" locale, -b and -B are dropped while -f is kept. The glyphs fall back to ASCII, and
  // the second line is drawn as a reverse-video blank.
  ASSERT_EQ(run_cli({"-b", "-B", "-f"}).status, kKeepRunning);
  EXPECT_EQ(braille_mode, 0);
  EXPECT_EQ(block_mode, 0);
  EXPECT_EQ(fill_mode, 1);
  EXPECT_EQ(glyph_of(plot_cell), L'|');
  EXPECT_EQ(glyph_of(max_err_cell), L'e');
  EXPECT_EQ(glyph_of(min_err_cell), L'v');
  attr_t attrs = 0;
  EXPECT_EQ(glyph_of(second_line_cell, &attrs), L' ');
  EXPECT_EQ(attrs, A_REVERSE);

  // "-x" is taken as the argument of the last -c, and the glyph is its first character '-'. That
  // replaces "ab" and clears the reverse attribute.
  ASSERT_EQ(run_cli({"-c", "ab", "-e", "#", "-E", "", "-c", "-x"}).status, kKeepRunning);
  EXPECT_EQ(glyph_of(plot_cell, &attrs), L'-');
  EXPECT_EQ(attrs, 0u);
  EXPECT_EQ(glyph_of(max_err_cell), L'#');
  EXPECT_EQ(glyph_of(min_err_cell), L'v');  // an empty glyph keeps the default
}

TEST_F(SettingsLocale, Utf8GlyphsAndSubcellModes) {
  REQUIRE_UTF8_LOCALE();
  struct Case {
    std::vector<std::string> words;
    wchar_t plot;
    wchar_t max_err;
    wchar_t min_err;
  };
  // The first character of each argument is taken. Invalid or cut UTF-8 keeps the default or the
  // earlier glyph. After "é" a combining accent is ignored, while a combining accent alone is
  // refused.
  const Case cases[] = {
      {{}, L'\u2502', L'e', L'v'},
      {{"-c", "\u2588"}, L'\u2588', L'e', L'v'},
      {{"-c", "\u25cf\u2588", "-e", "\u00e9", "-E", "\u25bc"}, L'\u25cf', L'\u00e9', L'\u25bc'},
      {{"-c", "ab"}, L'a', L'e', L'v'},
      {{"-c", ""}, L'\u2502', L'e', L'v'},
      {{"-c", "\xff"}, L'\u2502', L'e', L'v'},
      {{"-e", "\xe2\x96"}, L'\u2502', L'e', L'v'},  // cut inside a character
      {{"-c", "*", "-c", "\x80x"}, L'*', L'e', L'v'},
      // a glyph fills one column: wide, zero-width and control characters
      // keep the default, an earlier glyph too
      {{"-c", "\u4e2d", "-e", "\U0001f525", "-E", "\u4e2d"}, L'\u2502', L'e', L'v'},
      {{"-c", "\u0301"}, L'\u2502', L'e', L'v'},
      {{"-c", "#", "-c", "\x01", "-e", "\t"}, L'#', L'e', L'v'},
      {{"-c", "\u00e9\u0301"}, L'\u00e9', L'e', L'v'},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run_cli(c.words).status, kKeepRunning) << show(c.words);
    EXPECT_EQ(static_cast<unsigned>(glyph_of(plot_cell)), static_cast<unsigned>(c.plot))
        << show(c.words);
    EXPECT_EQ(static_cast<unsigned>(glyph_of(max_err_cell)), static_cast<unsigned>(c.max_err))
        << show(c.words);
    EXPECT_EQ(static_cast<unsigned>(glyph_of(min_err_cell)), static_cast<unsigned>(c.min_err))
        << show(c.words);
  }

  // Unlike in the "C" locale, -b and -B both stay set here.
  ASSERT_EQ(run_cli({"-2rbBf"}).status, kKeepRunning);
  EXPECT_EQ(braille_mode, 1);
  EXPECT_EQ(block_mode, 1);
  EXPECT_EQ(fill_mode, 1);
}

TEST_F(SettingsLocale, CommaDecimalSeparator) {
  REQUIRE_LOCALE("de_DE.UTF-8", "de_DE.UTF-8");
  struct Case {
    const char* arg;
    double softmax;
  };
  // The decimal separator follows the locale. "1.5" reads only up to the point and gives 1.0, and
  // "-2,25e1" gives -22.5.
  const Case cases[] = {{"1.5", 1.0}, {"1,5", 1.5}, {"-2,25e1", -22.5}};
  for (const Case& c : cases) {
    ASSERT_EQ(run_cli({"-s", c.arg}).status, kKeepRunning);
    EXPECT_EQ(softmax, c.softmax) << c.arg;
  }
}

using SettingsColorSpec = SettingsTest;

TEST_F(SettingsColorSpec, ListsAndSchemes) {
  using roles = std::array<int, kRoleCount>;
  // This marks an unset role and is also the result of an explicit -1.
  const int u = -1;  // not set
  struct Case {
    std::vector<const char*> specs;
    roles expected;
    int line2;
  };
  // A scheme replaces all six roles and sets line2_color only when it has one of its own. A list
  // fills roles from the first, skips empty fields, ignores a seventh value and reads "x" as 0.
  // "Dark1" and "dark1 " are not scheme names, so they too give 0. A slash sets line2_color only
  // after a single number.
  const Case cases[] = {
      {{"1"}, {1, u, u, u, u, u}, u},
      {{"1,2,3,4,5,6,7"}, {1, 2, 3, 4, 5, 6}, u},
      {{"1/"}, {1, u, u, u, u, u}, 0},
      {{"/5"}, {u, u, u, u, u, u}, 5},
      {{"3", "/5"}, {3, u, u, u, u, u}, 5},
      {{"1,2/3"}, {1, 2, u, u, u, u}, u},
      {{"Dark1"}, {0, u, u, u, u, u}, u},
      {{"dark1 "}, {0, u, u, u, u, u}, u},
      {{"dark1", "5"}, {5, 6, 7, 3, 1, 2}, 2},
      {{"1/3", "light1"}, {2, 4, 0, 1, 1, 5}, 3},
      {{"-1"}, {u, u, u, u, u, u}, u},
      {{"dark2", "-1,-1"}, {u, u, 7, 2, 1, 5}, 3},
      {{",2"}, {2, u, u, u, u, u}, u},
      {{"1,,3"}, {1, 3, u, u, u, u}, u},
      {{",,"}, {u, u, u, u, u, u}, u},
      {{"99, 4,+5,x"}, {99, 4, 5, 0, u, u}, u},
      {{"4/2", "1,2,3"}, {1, 2, 3, u, u, u}, 2},
      {{"dark1"}, {1, 6, 7, 3, 1, 2}, 2},
      {{"dark2"}, {4, 6, 7, 2, 1, 5}, 3},
      {{"light1"}, {2, 4, 0, 1, 1, 5}, u},
      {{"light2"}, {4, 2, 0, 3, 1, 5}, u},
      {{"1,2,3,4,5,6", "light2"}, {4, 2, 0, 3, 1, 5}, u},
  };
  for (const Case& c : cases) {
    // parse_color_spec adds to the current state, so each case starts again from the defaults.
    settings_reset();
    std::string applied;
    for (const char* color_arg : c.specs) {
      parse_color_spec(color_arg);
      applied += std::string(" -C '") + color_arg + "'";
    }
    EXPECT_EQ(colors, c.expected) << applied;
    EXPECT_EQ(line2_color, c.line2) << applied;
  }
}

}  // namespace
