// SPDX-License-Identifier: MIT
// floor: the least a terminal plotter's turn can cost, to measure vantrel
// against. It makes only the calls that a turn of one read and one repaint
// cannot do without, and draws nothing:
//
//   ppoll on standard input and the key terminal, with the time-out to the
//   next whole second; one clock read; one read of standard input; and, when
//   the read brought bytes, one write of a frame of FRAME bytes. When the
//   wait times out on a new second, one clock read and one write of CLOCK
//   bytes (the clock's digits, as an idle repaint sends them).
//
// The key terminal is opened and set to deliver keys one at a time, as the
// program's is, so that the flood driver's `q` ends it. End of input stops
// the watching of standard input, as in the program.
//
// Usage: floor FRAME CLOCK   (byte counts, at least 1)
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr long kMicrosPerSecond = 1000000;
constexpr std::size_t kReadSize = 4095;  // the program's input buffer, less its terminator

// Bytes that look like a frame to the terminal: a cursor placement, then
// printable text, so that the pseudo-terminal's output processing does what
// it does for a real frame.
std::vector<char> floor_frame(std::size_t size) {
  std::vector<char> bytes(size, '5');
  const char home[] = "\033[H";
  std::memcpy(bytes.data(), home, std::min(size, sizeof home - 1));
  return bytes;
}

struct termios key_modes_found;
int key_fd = -1;

void floor_restore_keys() {
  if (key_fd != -1) tcsetattr(key_fd, TCSANOW, &key_modes_found);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atol(argv[1]) < 1 || std::atol(argv[2]) < 1) {
    std::fprintf(stderr, "usage: floor FRAME-BYTES CLOCK-BYTES\n");
    return 2;
  }
  const std::vector<char> frame = floor_frame(static_cast<std::size_t>(std::atol(argv[1])));
  const std::vector<char> clock = floor_frame(static_cast<std::size_t>(std::atol(argv[2])));

  if (!isatty(STDIN_FILENO)) {
    key_fd = open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (key_fd != -1 && tcgetattr(key_fd, &key_modes_found) == 0) {
      struct termios modes = key_modes_found;
      modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      modes.c_cc[VMIN] = 1;
      modes.c_cc[VTIME] = 0;
      tcsetattr(key_fd, TCSANOW, &modes);
      std::atexit(floor_restore_keys);
    }
  }

  static char input[kReadSize];
  bool stdin_open = true;
  struct timeval now {};
  gettimeofday(&now, nullptr);
  for (;;) {
    const long r = kMicrosPerSecond - static_cast<long>(now.tv_usec);
    const struct timespec timeout = {r / kMicrosPerSecond, (r % kMicrosPerSecond) * 1000};
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {key_fd, POLLIN, 0}};
    const nfds_t first = stdin_open ? 0 : 1;
    const nfds_t count = key_fd != -1 ? 2 : 1;
    if (first >= count) return 0;  // nothing left to watch
    const int ready = ppoll(fds + first, count - first, &timeout, nullptr);

    const time_t before = now.tv_sec;
    gettimeofday(&now, nullptr);
    bool repaint = now.tv_sec != before;
    const std::vector<char>* out = &clock;

    if (ready > 0 && count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char key = 0;
      if (read(key_fd, &key, 1) != 1 || key == 'q') return 0;
    }
    if (ready > 0 && stdin_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(STDIN_FILENO, input, sizeof input);
      if (n <= 0) stdin_open = false;
      if (n > 0) {
        repaint = true;
        out = &frame;
      }
    }
    if (repaint && write(STDOUT_FILENO, out->data(), out->size()) < 0) return 1;
  }
}
