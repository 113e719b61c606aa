// SPDX-License-Identifier: MIT
// temp_file.h: files the end-to-end tests hand to the program, removed again
// at the end of the scope.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace harness {

// A file under /tmp holding `text`. Throws std::runtime_error when it cannot
// be made, which fails the test that wanted it.
class TempFile {
 public:
  explicit TempFile(std::string_view text = {}) {
    const int fd = mkstemp(path_);
    if (fd < 0) throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
    const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    if (written != static_cast<ssize_t>(text.size())) {
      unlink(path_);
      throw std::runtime_error(std::string("cannot write ") + path_);
    }
  }
  ~TempFile() { unlink(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const char* path() const { return path_; }
  std::string text() const {
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  char path_[32] = "/tmp/vantrel-e2e-XXXXXX";
};

// ncurses leaks the pre-screen it made when newterm fails, and the program
// has no way to free it. The sanitizer build's leak check would turn the
// orderly exit 1 into an abort; env() is the LSAN_OPTIONS entry that passes
// over it.
class NewtermLeakRule {
 public:
  std::string env() const {
    return std::string("LSAN_OPTIONS=suppressions=") + rules_.path() + ":print_suppressions=0";
  }

 private:
  TempFile rules_{"leak:new_prescr\n"};
};

}  // namespace harness
