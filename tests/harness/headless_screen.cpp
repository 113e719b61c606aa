// SPDX-License-Identifier: MIT
#include "headless_screen.h"

#include <cstdlib>

namespace harness {

HeadlessScreen::HeadlessScreen(int rows, int cols, const char* term, int out_fd) {
  setenv("TERM", term, 1);
  out_ = out_fd >= 0 ? fdopen(out_fd, "w") : std::fopen("/dev/null", "w");
  in_ = std::fopen("/dev/null", "r");
  if (out_ == nullptr || in_ == nullptr) return;
  screen_ = terminal_new_screen(out_, in_);
  if (screen_ == nullptr) return;
  // Resized before the first end and resume, which draws the empty screen
  // and stores its size.
  resize_term(rows, cols);
  terminal_resume_screen();
}

HeadlessScreen::~HeadlessScreen() {
  if (screen_ != nullptr) {
    endwin();
    delscreen(screen_);
  }
  if (out_ != nullptr) std::fclose(out_);
  if (in_ != nullptr) std::fclose(in_);
}

void HeadlessScreen::resize(int rows, int cols) {
  resize_term(rows, cols);
  terminal_learn_size();
}

}  // namespace harness
