// SPDX-License-Identifier: MIT
// vantrel: a real-time plotter for the text terminal.
//
// The one header of the program. It declares the process-wide state, grouped
// by the unit that owns and defines it, and the functions the units share.
// Everything runs in one thread. signal_handler only writes a byte to the
// signal pipe, for every signal that ends, stops or continues the program;
// the loop decides. The one other handler, terminal.cpp's for a fault,
// writes bytes prepared at start-up and sets saved terminal modes, with
// async-signal-safe calls only, then hands the fault on.
#pragma once

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif

#include <curses.h>
#include <sys/time.h>

#include <array>
#include <cfloat>
#include <csignal>
#include <cstddef>
#include <cstdint>

// The version is the build's (the CMake project version).
inline constexpr const char* kVersion = VANTREL_VERSION;
// Project address plus a blank plus the version: 39 characters, ending at cols-2.
inline constexpr const char* kBanner = "https://vantrel.dev/terminal-plot " VANTREL_VERSION;

inline constexpr int kRingSize = 1024;                    // slots per history ring
inline constexpr int kMinPlotWidth = 40;                  // plot of the smallest window, 44 columns
inline constexpr int kMaxPlotWidth = 1022;                // widest plot the rings can hold
inline constexpr int kMaxScreenCols = kMaxPlotWidth + 4;  // 1026
inline constexpr int kMinScreenCols = kMinPlotWidth + 4;  // the smallest window with a frame
inline constexpr int kMinScreenRows = 5;
inline constexpr double kFltMax = FLT_MAX;  // "not set" value of hardmax, exactly

// Each variable below is written only by the unit under whose banner it is
// declared; the others, and the painter always, only read it. A build with
// VANTREL_CHECK_OWNERS (tests' ownership_check) compiles every unit with the
// other units' variables const, each unit naming itself by defining
// VANTREL_UNIT_<NAME> before this header, so that a write from outside does
// not compile.
#if defined(VANTREL_CHECK_OWNERS) && !defined(VANTREL_UNIT_SETTINGS)
#define SETTINGS_STATE const
#else
#define SETTINGS_STATE
#endif
#if defined(VANTREL_CHECK_OWNERS) && !defined(VANTREL_UNIT_LOOP)
#define LOOP_STATE const
#else
#define LOOP_STATE
#endif
#if defined(VANTREL_CHECK_OWNERS) && !defined(VANTREL_UNIT_TERMINAL)
#define TERMINAL_STATE const
#else
#define TERMINAL_STATE
#endif
#if defined(VANTREL_CHECK_OWNERS) && !defined(VANTREL_UNIT_INPUT)
#define INPUT_STATE const
#else
#define INPUT_STATE
#endif

// ---------------------------------------------------------------------------
// settings.cpp: command line, settings, colors

extern SETTINGS_STATE int two_values;    // -2: every sample is a pair, two series
extern SETTINGS_STATE int braille_mode;  // -b: sub-cell plot with 2x4 braille dots
extern SETTINGS_STATE int block_mode;    // -B: sub-cell plot with 2x2 quadrant blocks
extern SETTINGS_STATE int fill_mode;     // -f: fill under line 1 in the sub-cell modes
extern SETTINGS_STATE int rate_mode;     // -r, toggled by 'r': store rates of a counter
extern SETTINGS_STATE double softmax;    // -s: scale top that data may exceed (0.0)
extern SETTINGS_STATE double softmin;    // -S: scale bottom that data may go below (0.0)
extern SETTINGS_STATE double hardmax;    // -m: fixed scale top; kFltMax means not set
extern SETTINGS_STATE double hardmin;    // -M: fixed scale bottom; -kFltMax means not set
extern SETTINGS_STATE char title[256];   // -t: centred at the top
extern SETTINGS_STATE char unit[64];     // -u: printed after labels and statistics
extern SETTINGS_STATE bool fake_time;    // FAKETIME present: the clock shows a fixed text

// Glyph cells, as the command line made them: attribute words 0 (A_REVERSE
// for second_line_cell) and no color pair; the painter colors copies.
extern SETTINGS_STATE cchar_t plot_cell;         // -c: bar glyph, "|" or U+2502
extern SETTINGS_STATE cchar_t max_err_cell;      // -e: glyph above hardmax, "e"
extern SETTINGS_STATE cchar_t min_err_cell;      // -E: glyph below hardmin, "v"
extern SETTINGS_STATE cchar_t second_line_cell;  // reverse-video blank of series 2

// A cell of one wide character with these attributes and color pair.
inline cchar_t glyph_cell(wchar_t wc, attr_t attrs, short pair) {
  const wchar_t text[2] = {wc, L'\0'};
  cchar_t cell{};
  setcchar(&cell, text, attrs, pair, nullptr);
  return cell;
}

// Color roles, curses color numbers, -1 = not set.
enum color_role { ROLE_LINE, ROLE_AXES, ROLE_TEXT, ROLE_TITLE, ROLE_MAX_ERR, ROLE_MIN_ERR };
inline constexpr int kRoleCount = 6;
extern SETTINGS_STATE std::array<int, kRoleCount> colors;
extern SETTINGS_STATE int line2_color;  // line 2 of the sub-cell modes, -1 = not set

inline bool role_set(color_role r) {
  return colors[r] != -1;
}

// Returned by settings_read_command_line when start-up goes on.
inline constexpr int kKeepRunning = -1;

// Puts every setting back to its start value (the rings are input.cpp's).
void settings_reset();
// The 'r' key.
void settings_toggle_rate_mode();
// Start-up steps from FAKETIME to the three checks; the locale must already
// be set. Returns kKeepRunning, or the exit status after -h, -v or a usage
// error (whose text has then been written to standard output).
int settings_read_command_line(int argc, char** argv);
void parse_color_spec(const char* text);
void init_color_pairs();

// ---------------------------------------------------------------------------
// event_loop.cpp: start-up after the settings, wait_for_events, the loop

extern LOOP_STATE struct timeval now;  // time of the latest wake-up

// Time from now to the next whole second: 1 s on a whole second, else the
// microseconds that remain.
struct timespec wait_timeout(const struct timeval& from);
// The whole program after main's first line: settings, curses, the loop.
int vantrel_main(int argc, char** argv);

// ---------------------------------------------------------------------------
// terminal.cpp: taking the terminal and giving it back

extern TERMINAL_STATE int tty_fd;  // key terminal, -1 = none
// The size curses has, stored whenever it is learnt (terminal_learn_size).
extern TERMINAL_STATE int screen_rows;
extern TERMINAL_STATE int screen_cols;
// Rows of the plot area, screen_rows - 4, from the last size a frame fits;
// 0 before the first.
extern TERMINAL_STATE int plot_height;

enum take_result {
  TAKE_DONE,    // the terminal is the program's, on an empty screen
  TAKE_LATER,   // another process group has it (a background job)
  TAKE_FAILED,  // curses could not start on it
};

// Curses holds the terminal: its modes, screen, cursor and keypad are set,
// and a fault or an ending signal must give them back.
bool terminal_held();
// The key terminal, when standard input is not one.
void terminal_open_keys();
// Before curses: the modes found saved, the terminal's description checked
// for cursor addressing (false without) and the bytes that undo curses made.
bool terminal_prepare();
// Starts curses the first time, resumes it after that; stores the size.
take_result terminal_take();
// A window change: curses ended and resumed at the new size, when held.
void terminal_restart();
// Every way out, and a stop: modes, screen and cursor as found. From the
// background the modes are the shell's: only the screen is given back.
void terminal_give_back();
// The key terminal at its end: its modes given back, then closed.
void terminal_close_keys();
// Ctrl-Z: gives the terminal back and stops; returns once continued, with
// SIGTSTP's action as it was.
void terminal_stop();
// Stops the program's process group as a background access to the terminal
// would; returns once continued.
void terminal_wait_for_foreground();
// A continue: takes again what whoever stopped the program changed. True
// when a repaint is due.
bool terminal_continued();
void terminal_install_fault_handlers();
// The program's curses start-up, shared with the screens of the tests and
// benchmarks that draw with no terminal behind them: newterm on `out` and
// `in` for the terminal TERM names, set up as every frame expects (colors,
// no echo, the cursor hidden where it can be). Null when newterm fails.
SCREEN* terminal_new_screen(FILE* out, FILE* in);
// Ends curses and resumes it on an empty screen, whose size it learns.
// Needed once after terminal_new_screen as well:
// ncurses 6.4 sends its output after every cursor movement until the screen
// has been ended and resumed once, and in one write a frame from then on.
void terminal_resume_screen();
// Stores curses' size in screen_rows and screen_cols and, when a frame fits,
// the plot's geometry (plot_height, and plot_width, the rings' modulus). The
// program ends, the terminal given back, past the widest window the rings
// can hold: kMaxScreenCols.
void terminal_learn_size();

// ---------------------------------------------------------------------------
// input.cpp: input buffer, parser, history, rates

inline constexpr std::size_t kInputBufSize = 4096;
inline constexpr std::size_t kInputTrimAbove = 2048;  // a longer held rest is cut
inline constexpr std::size_t kInputTrimBy = 1024;     // by this many front bytes

// Bytes from standard input not yet consumed, from offset 0. Between turns at
// most 3071 bytes are held and they never contain a separator or a NUL.
extern INPUT_STATE char input_buf[kInputBufSize];
extern INPUT_STATE std::size_t input_len;

extern INPUT_STATE double values1[kRingSize];  // series 1, NaN = empty slot
extern INPUT_STATE double values2[kRingSize];  // series 2, all NaN in one-series mode
extern INPUT_STATE int newest_index;           // slot of the newest sample, -1 before the first
extern INPUT_STATE int plot_width;             // ring modulus and visible samples, 40..1022
extern INPUT_STATE std::int64_t sample_count;  // samples stored since start, a pair counts once

// The slot after `slot` in a ring of `width` slots, oldest to newest. After
// the window narrowed, `slot` can lie at or beyond the width; the remainder
// brings it back.
inline int ring_next(int slot, int width) {
  const int next = slot + 1;
  return next < width ? next : next % width;
}

extern INPUT_STATE double last_sample_time;  // rate mode: seconds of the previous conversion
extern INPUT_STATE double prev_raw1;         // rate mode: previous raw value, series 1
extern INPUT_STATE double prev_raw2;         // rate mode: previous raw value, series 2
extern INPUT_STATE double last_interval;     // rate mode: latest measured interval, seconds
extern INPUT_STATE double pending_first;     // two-series mode: first value of an open pair
extern INPUT_STATE int pair_pending;

// Empties the buffer and the rings and puts history, rate and pairing state
// back to their start values.
void input_reset();
// Stores one sample at the next ring slot as the parser does (v2 NaN in
// one-series mode), without the rate conversion; counts it.
void input_store_sample(double v1, double v2);
// A new ring modulus, from the window's width (terminal_learn_size).
void input_set_plot_width(int width);
// What one read of standard input brought: the samples it stored, and the
// stream's end ("input stream closed", or the read error's text; standard
// input is then closed), or nullptr while it goes on.
struct input_read {
  std::int64_t samples;
  const char* end;
};
input_read read_input();
std::size_t parse_samples(int length);
// Exact conversion of a plain decimal token of `length` bytes: sign, digits,
// `point` (the locale's decimal point, or 0 for none) and digits, exponent.
// When it answers true the value is exactly strtod's; it answers false for
// anything it cannot convert exactly, which strtod then decides.
bool input_fast_number(const char* token, std::size_t length, char point, double& value);

// ---------------------------------------------------------------------------
// paint.cpp: frame, character-cell plot, sub-cell plot

extern const std::array<unsigned char, 8> braille_bits;
extern const std::array<unsigned char, 4> quadrant_bits;
extern const std::array<wchar_t, 16> quadrant_glyphs;

void paint_plot(const char* message);
// paint_plot without its final wrefresh: the frame drawn into stdscr only.
void paint_frame(const char* message);
// waddnstr of `text` at (row, col) when the move succeeds, faster for a short
// printable ASCII text over cells that hold no part of a wide character.
void paint_plain_text(int row, int col, const char* text);
// Writes `value` as "%.1f" formats it, with `point` (the locale's decimal
// point) as the separator, into `out` of `size` bytes, terminated; returns
// the length. 24 bytes hold every value below 1e15, 314 any double.
std::size_t paint_tenths(char* out, std::size_t size, double value, const char* point);
void draw_char_columns(int H, int W, const double* series2, int newest, double top, double bottom);
void draw_subcell_plot(int rows, int cols, const double* series2, int newest, int dots_per_cell,
                       const unsigned char* dot_bits, const wchar_t* glyphs, double top,
                       double bottom);
