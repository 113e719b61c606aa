// SPDX-License-Identifier: MIT
#include "support/curses_screen.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "golden.h"
#include "support/locales.h"
#include "utf8.h"

namespace {

// Maps the ACS letters of the six line-drawing pieces to their box-drawing characters: 'q' becomes
// U+2500 and 'm' becomes U+2514. Any other letter is returned as it is.
wchar_t acs_as_unicode(wchar_t letter) {
  switch (letter) {
    case L'q': return L'\u2500';
    case L'x': return L'\u2502';
    case L'm': return L'\u2514';
    case L'l': return L'\u250C';
    case L'j': return L'\u2518';
    case L'k': return L'\u2510';
    default: return letter;
  }
}

void trim_right(std::string& s, char c) {
  // When the string is empty or made only of c, find_last_not_of gives npos, and the whole string
  // is erased.
  const std::size_t end = s.find_last_not_of(c);
  s.erase(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

curses_screen::curses_screen(int rows, int cols, const char* term) {
  // The name is copied at once, because the next setlocale call may overwrite the string it
  // returned.
  saved_locale_ = std::setlocale(LC_ALL, nullptr);
  // The wide glyphs (U+2502, braille, blocks) need a UTF-8 locale.
  if (!test_support::switch_locale({"C.UTF-8", "C.utf8", "en_US.UTF-8"})) {
    // The failure is recorded, but the screen is still opened so that the test can report further
    // differences.
    ADD_FAILURE() << "no UTF-8 locale to draw in";
  }
  // The destructor sets TERM back to this value, or unsets it when it was not set.
  if (const char* t = std::getenv("TERM")) {
    had_term_ = true;
    saved_term_ = t;
  }
  // The shared globals go back to their defaults before curses starts, so no earlier test's
  // settings, samples, plot height or clock reach this screen.
  settings_reset();
  input_reset();
  plot_height = 0;
  now = {};

  // screen_ is held in an optional so the destructor can end curses before it restores TERM and
  // the locale.
  screen_.emplace(rows, cols, term);
  if (!screen_->started()) ADD_FAILURE() << "newterm failed for " << term;
}

curses_screen::~curses_screen() {
  screen_.reset();
  if (had_term_) {
    setenv("TERM", saved_term_.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
  std::setlocale(LC_ALL, saved_locale_.c_str());
}

void curses_screen::resize(int rows, int cols) {
  screen_->resize(rows, cols);
}

screen_cell cell_at(int row, int col) {
  cchar_t cc{};
  screen_cell cell{L'\0', 0, 0};
  // A read outside the window fails the test and yields a cell with a null character.
  if (mvwin_wch(stdscr, row, col, &cc) == ERR) {
    ADD_FAILURE() << "no cell at row " << row << " column " << col;
    return cell;
  }
  // The extra element leaves room for the terminating null that getcchar writes.
  wchar_t text[CCHARW_MAX + 1] = {};
  getcchar(&cc, text, &cell.attrs, &cell.pair, nullptr);
  cell.ch = text[0];
  return cell;
}

std::string utf8(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) harness::append_utf8(out, static_cast<char32_t>(wc));
  return out;
}

std::string cell_text(int row, int col) {
  const screen_cell c = cell_at(row, col);
  // A line-drawing cell gives back its box-drawing character, and a null character reads as a
  // blank.
  const wchar_t wc = c.altcharset() ? acs_as_unicode(c.ch) : c.ch;
  return utf8(std::wstring(1, wc == L'\0' ? L' ' : wc));
}

std::string row_text(int row, int from, int to) {
  std::string out;
  for (int col = from; col <= to; ++col) out += cell_text(row, col);
  return out;
}

std::string row_text(int row) {
  std::string out = row_text(row, 0, getmaxx(stdscr) - 1);
  trim_right(out, ' ');
  return out;
}

std::string row_pairs(int row, int from, int to) {
  std::string out;
  for (int col = from; col <= to; ++col) out += std::to_string(cell_at(row, col).pair);
  return out;
}

std::vector<screen_cell> column_cells(int col) {
  std::vector<screen_cell> out;
  for (int row = 0; row < getmaxy(stdscr); ++row) out.push_back(cell_at(row, col));
  return out;
}

std::string screen_dump() {
  const int rows = getmaxy(stdscr);
  const int cols = getmaxx(stdscr);
  std::ostringstream text;
  std::ostringstream attrs;
  std::ostringstream pairs;
  for (int row = 0; row < rows; ++row) {
    text << row_text(row) << '\n';
    std::string a;
    std::string p;
    for (int col = 0; col < cols; ++col) {
      const screen_cell c = cell_at(row, col);
      // 'B' is checked first because a cell can have both reverse video and line drawing.
      a += c.reverse() && c.altcharset() ? 'B' : c.reverse() ? 'R' : c.altcharset() ? 'A' : '.';
      // Pairs 1 to 9 are written as one digit, and any higher pair as '+', so each cell takes one
      // column.
      p += c.pair == 0 ? '.' : c.pair < 10 ? static_cast<char>('0' + c.pair) : '+';
    }
    trim_right(a, '.');
    trim_right(p, '.');
    attrs << a << '\n';
    pairs << p << '\n';
  }
  return text.str() + "~~ attributes: R reverse, A line drawing, B both\n" + attrs.str() +
         "~~ color pairs\n" + pairs.str();
}

::testing::AssertionResult matches_golden(const std::string& name) {
  const std::string actual = screen_dump();
  const std::string path = harness::golden_path(name + ".txt");
  const char* update = std::getenv("UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the file. Any other value compares against it.
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  const std::optional<std::string> expected = harness::read_golden(name + ".txt");
  if (!expected) {
    return ::testing::AssertionFailure()
           << "no golden file " << path << " (UPDATE_GOLDEN=1 writes it)";
  }
  if (*expected == actual) return ::testing::AssertionSuccess();
  // Name the first row that differs; the whole screen follows for the diff.
  std::istringstream e(*expected);
  std::istringstream a(actual);
  std::string el;
  std::string al;
  int line = 0;
  while (std::getline(e, el) && std::getline(a, al) && el == al) ++line;
  return ::testing::AssertionFailure()
         << path << " differs from line " << line + 1 << "\nexpected: " << el
         << "\nactual:   " << al << "\nwhole screen:\n"
         << actual;
}
