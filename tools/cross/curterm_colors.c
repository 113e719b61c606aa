// SPDX-License-Identifier: MIT
// Colours on a screen made by newterm, the program naming cur_term or not.
// Built twice by tools/cross/curterm-repro: with -DNAME_CUR_TERM the
// program refers to the variable behind a branch never taken.
#include <curses.h>
#include <stdio.h>
#include <term.h>

int main(int argc, char **argv) {
  (void)argv;
  SCREEN *screen = newterm("xterm-256color", stdout, stdin);
  if (screen == NULL) return 2;
#ifdef NAME_CUR_TERM
  if (argc > 5) del_curterm(cur_term);
#else
  (void)argc;
#endif
  start_color();
  use_default_colors();
  init_pair(1, COLOR_RED, -1);
  endwin();
  delscreen(screen);
  puts("colours set");
  return 0;
}
