// SPDX-License-Identifier: MIT
// gallery.cpp: the cases as data (name, caption, pipeline, arguments, feed)
// and the README gallery made from them.
#include "gallery.h"

#include <algorithm>
#include <sstream>

#include "feeds.h"
#include "frame.h"

namespace shots {

namespace {

// The paragraph above the pictures, for a reader of the README; how they are
// drawn and checked is told beside the other checks, in doc/testing.md.
constexpr const char* kIntroduction =
    "Each picture is the real program in a terminal of 100 columns by 24 rows, fed "
    "samples shaped like the pipeline's output; the text of each screen is beside it "
    "in `doc/screenshots/`.";

// The argument as a reader would type it in a shell.
std::string shell_word(const std::string& word) {
  // A word made only of these letters, digits and punctuation is written bare; any other
  // character, such as the space in "ping deb.debian.org", puts the word in double quotes.
  const bool plain = word.find_first_not_of(
                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./,%") ==
                     std::string::npos;
  // An empty word passes the test above, since find_first_not_of finds nothing, so the empty check
  // is what quotes it as "" rather than letting it vanish from the command.
  return plain && !word.empty() ? word : "\"" + word + "\"";
}

// The producer and vantrel go on two lines, split after the pipe. gallery() breaks this string at
// that newline and indents each piece as a code block.
std::string command_of(const Case& c) {
  std::string line = std::string(c.producer) + " |\n  vantrel";
  for (const std::string& a : c.args) line += " " + shell_word(a);
  return line;
}

// Words of a paragraph in lines of at most 78 columns, as the rest of the
// README is written.
std::string wrapped(const std::string& text) {
  // Greedy wrapping: a word joins the current line unless the line, one space and the word would
  // pass 78 columns. A single word longer than that still takes a line of its own, unbroken.
  constexpr std::size_t kWidth = 78;
  std::istringstream in(text);
  std::string out;
  std::string line;
  for (std::string word; in >> word;) {
    // A code span stays on one line.
    auto ticks = [](const std::string& w) { return std::count(w.begin(), w.end(), '`'); };
    // An odd count of backticks means a code span is open, so the following words are glued on
    // until the count is even again or the text ends. For example, "`doc/screenshots/`." has two
    // backticks and stays a single word.
    for (std::string more; ticks(word) % 2 == 1 && in >> more;) word += " " + more;
    // The empty check keeps a too-long first word from pushing out a blank line before it.
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // The last line is always ended, so empty text gives a single "\n".
  return out + line + "\n";
}

}  // namespace

const std::vector<Case>& cases() {
  // Built once on the first call and returned by reference, so the Case pointers that main keeps
  // stay valid. This order is both the gallery's order and the order the cases run in.
  static const std::vector<Case> all = {
      {"ping",
       "Ping round-trip times in milliseconds, in the default mode: one bar per reply "
       "(`ping` is in the Debian package `iputils-ping`).",
       "ping -n -i 0.5 deb.debian.org | sed -u -n 's/.*time=\\([0-9.]*\\).*/\\1/p'",
       {"-t", "ping deb.debian.org", "-u", "ms"},
       false,
       ping_feed},
      {"cpu",
       "CPU busy percentage from `vmstat` (package `procps`) as a braille line: each round "
       "of the loop runs vmstat for one second and prints 100 less its idle column.",
       "while vmstat 1 2 | awk 'END { print 100 - $15 }'; do :; done",
       {"-b", "-s", "100", "-u", "%", "-t", "cpu busy"},
       false,
       cpu_feed},
      {"memory",
       "Memory in use in MiB from `/proc/meminfo`, in quadrant blocks filled below the line, "
       "with the foot of the scale fixed at 2500 MiB by `-M` (pick a figure a little below "
       "your machine's usual use).",
       "while awk '/^MemTotal:/ { t = $2 } /^MemAvailable:/ { a = $2 }\n"
       "             END { printf \"%.0f\\n\", (t - a) / 1024 }' /proc/meminfo; do\n"
       "  sleep 1\n"
       "done",
       {"-B", "-f", "-M", "2500", "-u", "MiB", "-t", "memory in use"},
       false,
       memory_feed},
      {"network",
       "Network receive and transmit rates of one interface from `/proc/net/dev`, two series in "
       "rate mode, braille lines in the scheme dark1 (put your interface in place of eth0; "
       "without it, awk fails and the loop ends).",
       "while awk '$1 == \"eth0:\" { printf \"%.0f %.0f\\n\", $2 / 1024, $10 / 1024; n++ }\n"
       "           END { exit !n }' /proc/net/dev; do\n"
       "  sleep 1\n"
       "done",
       {"-2", "-r", "-b", "-C", "dark1", "-u", "KiB/s", "-t", "eth0 receive / transmit"},
       true,
       net_feed},
      {"disk",
       "Disk read and write rates in MiB/s from `/proc/diskstats` (fields 6 and 10 count "
       "512-byte sectors; put your disk in place of vda), two series in rate mode as bars, "
       "writes in reverse video, in the scheme dark2.",
       "while awk '$3 == \"vda\" { printf \"%.3f %.3f\\n\", $6 / 2048, $10 / 2048; n++ }\n"
       "           END { exit !n }' /proc/diskstats; do\n"
       "  sleep 1\n"
       "done",
       {"-2", "-r", "-C", "dark2", "-u", "MiB/s", "-t", "vda read / write"},
       true,
       disk_feed},
      {"load",
       "The one-minute load average from `/proc/loadavg` with a hard maximum of 5: readings "
       "above it are drawn with the error glyph. The color list gives green bars, cyan axes, "
       "white text, a yellow title and red error glyphs.",
       "while cut -d ' ' -f 1 /proc/loadavg; do sleep 1; done",
       {"-m", "5", "-C", "2,6,7,3,1", "-t", "load average"},
       false,
       load_feed},
  };
  return all;
}

std::string title_of(const Case& c) {
  // Stopping at size - 1 skips a trailing "-t" that has no value after it. The first "-t" that has
  // a value wins.
  for (std::size_t i = 0; i + 1 < c.args.size(); ++i) {
    if (c.args[i] == "-t") return c.args[i + 1];
  }
  return std::string(harness::kTitle);
}

std::string gallery() {
  // main checks that the README contains this text word for word. Any change to the introduction,
  // the captions or the commands therefore needs the README regenerated.
  std::string md = "### Gallery\n\n" + wrapped(kIntroduction);
  for (const Case& c : cases()) {
    md += "\n" + wrapped(c.caption) + "\n";
    std::istringstream in(command_of(c));
    // Four spaces of indent make each command line a Markdown code block.
    for (std::string line; std::getline(in, line);) md += "    " + line + "\n";
    md += "\n![" + std::string(c.name) + "](doc/screenshots/" + c.name + ".svg)\n";
  }
  return md;
}

}  // namespace shots
