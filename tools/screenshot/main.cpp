// SPDX-License-Identifier: MIT
// vantrel-screenshot: the README gallery, drawn by the real program. Each case
// runs vantrel in a pseudo-terminal of 100x24 with a UTF-8 locale and
// FAKETIME set (so the clock text is fixed), feeds it samples shaped like the
// output of a real pipeline, reads the screen back through libvterm and writes
// it as a text block (NAME.txt) and as an SVG image (NAME.svg).
//
//   vantrel-screenshot [--out DIR] [NAME...]        write the screenshots that
//                                                    changed
//   vantrel-screenshot --compare DIR [--readme FILE] [NAME...]
//                                                    regenerate and compare
//   vantrel-screenshot --live SECONDS [--out DIR] [NAME...]
//                                                    the real pipelines instead
//   vantrel-screenshot --gallery                     the README gallery text
//   vantrel-screenshot --list
//
// The feeds are synthetic and seeded, so the same program draws the same
// screen. In rate mode the program divides each counter step by the time
// between its reads; those cases run with the step clock preloaded
// (tools/step_clock.cpp), under which every reading comes exactly one second
// after the previous one, so they too are the same on every run.
//
// 100 columns, not 80: the drawing order puts the statistics lines over the
// clock and the banner when they are longer than the room beside them, and at
// 80 columns the longer ones of the gallery are. Each screenshot is checked
// for that: clock and banner whole, with a blank before each.
//
// Here the command line and the files; the cases and the README text in
// gallery.cpp, their feeds in feeds.cpp, the run in the pseudo-terminal in
// take.cpp, the image in svg.cpp.
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "gallery.h"
#include "svg.h"
#include "take.h"

namespace {

using namespace shots;

bool write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out.flush());
}

bool read_file(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  *content = buf.str();
  return true;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Empty when equal; otherwise where the two first differ.
std::string first_difference(const std::string& want, const std::string& got) {
  if (want == got) return "";
  const std::vector<std::string> a = split_lines(want);
  const std::vector<std::string> b = split_lines(got);
  for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const std::string wa = i < a.size() ? a[i] : "(end of file)";
    const std::string gb = i < b.size() ? b[i] : "(end of file)";
    if (wa != gb) {
      return "line " + std::to_string(i + 1) + "\n  committed: " + wa + "\n  now drawn: " + gb;
    }
  }
  return "line ends differ";
}

int usage() {
  std::cerr << "usage: vantrel-screenshot [--out DIR] [NAME...]\n"
               "       vantrel-screenshot --compare DIR [--readme FILE] [NAME...]\n"
               "       vantrel-screenshot --live SECONDS [--out DIR] [NAME...]\n"
               "       vantrel-screenshot --gallery | --list\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_dir = "doc/screenshots";
  std::string compare_dir;
  std::string readme;
  int live_seconds = 0;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--out" && has_value) {
      out_dir = argv[++i];
    } else if (arg == "--compare" && has_value) {
      compare_dir = argv[++i];
    } else if (arg == "--readme" && has_value) {
      readme = argv[++i];
    } else if (arg == "--live" && has_value) {
      live_seconds = std::atoi(argv[++i]);
      if (live_seconds <= 0) return usage();
    } else if (arg == "--gallery") {
      std::cout << gallery();
      return 0;
    } else if (arg == "--list") {
      for (const Case& c : cases()) {
        std::cout << c.name << (c.rate ? "  (rate mode, under the step clock)" : "") << "\n";
      }
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else {
      names.push_back(arg);
    }
  }

  if (live_seconds > 0 && !compare_dir.empty()) return usage();  // live runs never repeat

  std::vector<const Case*> chosen;
  for (const Case& c : cases()) {
    bool named = names.empty();
    for (const std::string& n : names) named = named || n == c.name;
    if (named) chosen.push_back(&c);
  }
  for (const std::string& n : names) {
    bool known = false;
    for (const Case& c : cases()) known = known || n == c.name;
    if (!known) {
      std::cerr << "vantrel-screenshot: no case named " << n << "\n";
      return 2;
    }
  }

  // Without the UTF-8 locale the program would draw other glyphs; a
  // comparison would then fail for a reason that is not the program's.
  if (locale_t probe = newlocale(LC_ALL_MASK, kLocale, nullptr)) {
    freelocale(probe);
  } else {
    std::cerr << (compare_dir.empty() ? "vantrel-screenshot: " : "skipped: ") << "the locale "
              << kLocale << " is not installed\n";
    return compare_dir.empty() ? 1 : 77;
  }

  int failures = 0;
  if (!readme.empty()) {
    std::string text;
    if (!read_file(readme, &text)) {
      std::cerr << readme << ": cannot read\n";
      ++failures;
    } else if (text.find(gallery()) == std::string::npos) {
      std::cerr << readme << ": the gallery differs from `vantrel-screenshot --gallery`\n";
      ++failures;
    }
  }

  std::string dir = out_dir;
  if (!compare_dir.empty()) {
    char pattern[] = "/tmp/vantrel-screenshots.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = pattern;
  } else {
    mkdir(dir.c_str(), 0777);
  }

  std::vector<std::string> written;
  for (const Case* c : chosen) {
    try {
      const Shot shot = take(*c, live_seconds);
      const std::string base = dir + "/" + c->name;
      const std::pair<std::string, std::string> files[] = {{base + ".txt", shot.text},
                                                           {base + ".svg", svg_of(shot, c->name)}};
      for (const auto& [path, content] : files) {
        // A picture the program draws as before stays as it is, file and all.
        std::string before;
        if (compare_dir.empty() && read_file(path, &before) && before == content) {
          std::cout << path << " unchanged\n";
          continue;
        }
        if (!write_file(path, content)) {
          std::cerr << path << ": cannot write\n";
          ++failures;
          continue;
        }
        written.push_back(path);
        if (compare_dir.empty()) {
          std::cout << path << " written\n";
          continue;
        }
        const std::string committed_path =
            compare_dir + "/" + path.substr(path.find_last_of('/') + 1);
        std::string committed;
        if (!read_file(committed_path, &committed)) {
          std::cerr << committed_path << ": cannot read\n";
          ++failures;
          continue;
        }
        const std::string diff = first_difference(committed, content);
        if (!diff.empty()) {
          std::cerr << committed_path << " is not what the program draws now (" << path << "), "
                    << diff << "\n";
          ++failures;
        }
      }
    } catch (const std::exception& e) {
      std::cerr << "vantrel-screenshot: " << e.what() << "\n";
      ++failures;
    }
  }

  if (!compare_dir.empty()) {
    if (failures == 0) {
      for (const std::string& path : written) std::remove(path.c_str());
      rmdir(dir.c_str());
      std::cout << chosen.size() << " screenshots match " << compare_dir << "\n";
    } else {
      std::cerr << "the screenshots drawn now are kept in " << dir
                << "; `make screenshots` writes them over the committed ones\n";
    }
  }
  return failures == 0 ? 0 : 1;
}
