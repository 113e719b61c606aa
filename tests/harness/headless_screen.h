// SPDX-License-Identifier: MIT
// headless_screen.h: a real curses screen of a chosen size with no terminal
// behind it, for the painter's tests and the benchmarks. It starts as the
// program starts (terminal_new_screen and terminal_resume_screen of
// src/terminal.cpp), so what is drawn on it is what the program would draw.
#pragma once

#include <cstdio>

#include "vantrel.h"

namespace harness {

// Sets TERM to `term` for curses and starts it with its input on /dev/null
// and its output on `out_fd`, which it takes over (-1: /dev/null), at rows x
// cols; screen_rows and screen_cols are stored as start-up stores them. One
// screen at a time; the destructor ends curses.
class HeadlessScreen {
 public:
  HeadlessScreen(int rows, int cols, const char* term = "xterm-256color", int out_fd = -1);
  ~HeadlessScreen();
  HeadlessScreen(const HeadlessScreen&) = delete;
  HeadlessScreen& operator=(const HeadlessScreen&) = delete;

  // False when curses could not start for the terminal type.
  bool started() const { return screen_ != nullptr; }
  // The size change a window change would bring: curses resized, then the
  // size and the plot geometry learnt as the program learns them.
  void resize(int rows, int cols);

 private:
  SCREEN* screen_ = nullptr;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
};

}  // namespace harness
