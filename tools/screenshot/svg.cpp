// SPDX-License-Identifier: MIT
// svg.cpp: a screen drawn as an SVG image: block elements, braille dots and
// box-drawing lines as shapes, so that they meet across cells whatever font
// the viewer has, and the rest as text on the cell grid.
#include "svg.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "utf8.h"
#include "vantrel.h"

namespace shots {

namespace {

constexpr int kCellW = 9;  // the advance of a 15 px monospace font
constexpr int kCellH = 18;
constexpr int kPad = 12;
constexpr int kFontSize = 15;
constexpr int kBaseline = 14;  // from the top of a cell
constexpr const char* kBackground = "#1d1f21";
constexpr const char* kForeground = "#d8d8d8";

// The 16 ANSI colors of a dark terminal theme; above 15 the xterm cube and
// gray ramp, which vantrel never asks for but a color list could.
std::string palette(int index) {
  static const char* const kAnsi[16] = {
      "#000000", "#cd3131", "#0dbc79", "#e5e510", "#2472c8", "#bc3fbc", "#11a8cd", "#e5e5e5",
      "#666666", "#f14c4c", "#23d18b", "#f5f543", "#3b8eea", "#d670d6", "#29b8db", "#ffffff",
  };
  if (index < 0) return kForeground;
  if (index < 16) return kAnsi[index];
  int r, g, b;
  if (index < 232) {
    const int levels[6] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    r = levels[i / 36];
    g = levels[(i / 6) % 6];
    b = levels[i % 6];
  } else {
    r = g = b = 8 + 10 * (index - 232);
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r & 0xff, g & 0xff, b & 0xff);
  return buf;
}

void append_xml_char(std::string& out, char32_t c) {
  switch (c) {
    case U'&': out += "&amp;"; break;
    case U'<': out += "&lt;"; break;
    case U'>': out += "&gt;"; break;
    default: harness::append_utf8(out, c);
  }
}

// Quadrant mask (upper left 1, upper right 2, lower left 4, lower right 8) of
// a block element, or 0. The program's own table is indexed by that mask, so
// the mask of a glyph is where it stands there. These are drawn as
// rectangles, so that blocks meet across rows whatever font the viewer has.
int quadrant_mask(char32_t c) {
  for (std::size_t mask = 1; mask < quadrant_glyphs.size(); ++mask) {
    if (static_cast<char32_t>(quadrant_glyphs[mask]) == c) return static_cast<int>(mask);
  }
  return 0;
}

bool is_braille(char32_t c) {
  return c >= U'\u2800' && c <= U'\u28FF';
}

// The light box-drawing lines of the axes and the bars: 1 up, 2 down, 4 left,
// 8 right half of the cell; drawn as lines through the cell's centre.
int box_arms(char32_t c) {
  switch (c) {
    case U'\u2500': return 4 | 8;
    case U'\u2502': return 1 | 2;
    case U'\u2514': return 1 | 8;
    case U'\u250C': return 2 | 8;
    case U'\u2510': return 2 | 4;
    case U'\u2518': return 1 | 4;
    case U'\u253C': return 1 | 2 | 4 | 8;
    default: return 0;
  }
}

std::string rect(int x, int y, int w, int h, const std::string& fill) {
  return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
         std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" fill=\"" + fill + "\"/>";
}

// Rectangles along one line of the image, added in order and merged where
// they touch or overlap and share a color, so that a bar or a filled area costs a few elements, not
// one per cell.
class Spans {
 public:
  // Horizontal: the spans run along x at y = fixed, thickness high;
  // otherwise along y at x = fixed, thickness wide.
  Spans(std::ostringstream& out, bool horizontal, int fixed, int thickness)
      : out_(out), horizontal_(horizontal), fixed_(fixed), thickness_(thickness) {}
  ~Spans() { flush(); }
  Spans(const Spans&) = delete;
  Spans& operator=(const Spans&) = delete;

  void add(int from, int to, const std::string& color) {
    if (open_ && from <= to_ && color == color_) {
      to_ = std::max(to_, to);
      return;
    }
    flush();
    open_ = true;
    from_ = from;
    to_ = to;
    color_ = color;
  }

  void flush() {
    if (!open_) return;
    out_ << (horizontal_ ? rect(from_, fixed_, to_ - from_, thickness_, color_)
                         : rect(fixed_, from_, thickness_, to_ - from_, color_))
         << "\n";
    open_ = false;
  }

 private:
  std::ostringstream& out_;
  bool horizontal_;
  int fixed_;
  int thickness_;
  bool open_ = false;
  int from_ = 0;
  int to_ = 0;
  std::string color_;
};

}  // namespace

std::string svg_of(const Shot& shot, const std::string& name) {
  const int rows = static_cast<int>(shot.cells.size());
  const int cols = rows > 0 ? static_cast<int>(shot.cells[0].size()) : 0;
  const int width = 2 * kPad + cols * kCellW;
  const int height = 2 * kPad + rows * kCellH;
  auto cell_at = [&](int row, int col) -> const Cell& {
    return shot.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
  };
  auto x_of = [](int col) { return kPad + col * kCellW; };
  auto y_of = [](int row) { return kPad + row * kCellH; };
  // What a cell looks like: reverse video swaps foreground and background.
  auto ink = [](const Cell& cell) {
    return cell.reverse ? std::string(kBackground) : palette(cell.fg);
  };
  auto paper = [](const Cell& cell) { return palette(cell.fg); };  // reverse video only

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
      << "<title>vantrel: " << name << "</title>\n"
      << "<rect width=\"" << width << "\" height=\"" << height << "\" rx=\"6\" fill=\""
      << kBackground << "\"/>\n";

  // Backgrounds of reverse video.
  for (int row = 0; row < rows; ++row) {
    Spans spans(svg, true, y_of(row), kCellH);
    for (int col = 0; col < cols; ++col) {
      if (cell_at(row, col).reverse) spans.add(x_of(col), x_of(col + 1), paper(cell_at(row, col)));
    }
  }

  // Block elements, as the two half rows of quadrants in each cell row. The
  // left and right quadrants overlap by a pixel, so no seam shows between
  // them.
  const int half_w = kCellW / 2 + 1;
  const int half_h = kCellH / 2;
  for (int row = 0; row < rows; ++row) {
    for (int half = 0; half < 2; ++half) {
      Spans spans(svg, true, y_of(row) + half * half_h, half == 0 ? half_h : kCellH - half_h);
      for (int col = 0; col < cols; ++col) {
        const Cell& cell = cell_at(row, col);
        const int mask = quadrant_mask(cell.ch) >> (2 * half);
        if (mask & 1) spans.add(x_of(col), x_of(col) + half_w, ink(cell));
        if (mask & 2) spans.add(x_of(col + 1) - half_w, x_of(col + 1), ink(cell));
      }
    }
  }

  // Braille dots: 1-3 and 7 down the left column, 4-6 and 8 down the right.
  // The centres are 4 or 5 px apart, within a cell and across cells.
  static const int kDot[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {0, 3}, {1, 3}};
  static const int kDotX[2] = {2, 6};
  static const int kDotY[4] = {2, 6, 11, 15};
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const Cell& cell = cell_at(row, col);
      if (!is_braille(cell.ch)) continue;
      const unsigned bits = static_cast<unsigned>(cell.ch - U'\u2800');
      for (int bit = 0; bit < 8; ++bit) {
        if ((bits & (1u << bit)) == 0) continue;
        svg << "<circle cx=\"" << x_of(col) + kDotX[kDot[bit][0]] << "\" cy=\""
            << y_of(row) + kDotY[kDot[bit][1]] << "\" r=\"1.6\" fill=\"" << ink(cell) << "\"/>";
      }
      svg << "\n";
    }
  }

  // Box-drawing lines through the cell centres: the horizontal arms row by
  // row, the vertical ones column by column, so a bar is one rectangle.
  const int mid_x = kCellW / 2;
  const int mid_y = kCellH / 2;
  for (int row = 0; row < rows; ++row) {
    Spans spans(svg, true, y_of(row) + mid_y, 1);
    for (int col = 0; col < cols; ++col) {
      const Cell& cell = cell_at(row, col);
      const int arms = box_arms(cell.ch);
      const int x = x_of(col);
      if (arms & 4) spans.add(x, x + mid_x + 1, ink(cell));
      if (arms & 8) spans.add(x + mid_x, x + kCellW, ink(cell));
    }
  }
  for (int col = 0; col < cols; ++col) {
    Spans spans(svg, false, x_of(col) + mid_x, 1);
    for (int row = 0; row < rows; ++row) {
      const Cell& cell = cell_at(row, col);
      const int arms = box_arms(cell.ch);
      const int y = y_of(row);
      if (arms & 1) spans.add(y, y + mid_y + 1, ink(cell));
      if (arms & 2) spans.add(y + mid_y, y + kCellH, ink(cell));
    }
  }

  // The rest as text, one element per run of one color; every character
  // gets its own x, so the grid holds whatever the font's advance.
  svg << "<g font-family=\"'DejaVu Sans Mono', Menlo, Consolas, 'Liberation Mono', monospace\" "
      << "font-size=\"" << kFontSize << "\">\n";
  auto as_text = [](const Cell& c) {
    return c.ch != U' ' && quadrant_mask(c.ch) == 0 && !is_braille(c.ch) && box_arms(c.ch) == 0;
  };
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols;) {
      const Cell& cell = cell_at(row, col);
      if (!as_text(cell)) {
        ++col;
        continue;
      }
      std::string xs;
      std::string chars;
      int end = col;
      while (end < cols && as_text(cell_at(row, end)) && ink(cell_at(row, end)) == ink(cell)) {
        xs += (xs.empty() ? "" : " ") + std::to_string(x_of(end));
        append_xml_char(chars, cell_at(row, end).ch);
        ++end;
      }
      svg << "<text x=\"" << xs << "\" y=\"" << y_of(row) + kBaseline << "\" fill=\"" << ink(cell)
          << "\">" << chars << "</text>\n";
      col = end;
    }
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

}  // namespace shots
