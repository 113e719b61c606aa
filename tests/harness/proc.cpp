// SPDX-License-Identifier: MIT
#include "proc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace harness {

namespace {

std::string proc_path(pid_t pid, const std::string& name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

}  // namespace

// With read itself rather than a stream: a file of /proc whose process ends
// while it is read fails with ESRCH, which a file stream's buffer throws.
std::string slurp(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0) text.clear();
      break;
    }
  }
  close(fd);
  return text;
}

std::vector<pid_t> all_processes() {
  std::vector<pid_t> pids;
  DIR* d = opendir("/proc");
  if (d == nullptr) return pids;
  while (const dirent* entry = readdir(d)) {
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid > 0) pids.push_back(pid);
  }
  closedir(d);
  return pids;
}

// The command name in parentheses may hold blanks, so counting starts behind it.
std::string stat_field(pid_t pid, int index) {
  const std::string line = slurp(proc_path(pid, "stat"));
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  for (int i = 3; i <= index && fields >> field; ++i) {
  }
  return field;
}

std::map<std::string, long long> counters(pid_t pid, const char* file) {
  std::map<std::string, long long> fields;
  std::istringstream lines(slurp(proc_path(pid, file)));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    fields[line.substr(0, colon)] = std::atoll(line.c_str() + colon + 1);
  }
  return fields;
}

std::optional<std::uint64_t> blocked_signals(pid_t pid) {
  const std::string status = slurp(proc_path(pid, "status"));
  const std::size_t at = status.find("\nSigBlk:");
  if (at == std::string::npos) return std::nullopt;
  return std::strtoull(status.c_str() + at + 8, nullptr, 16);
}

// The first of schedstat's three numbers; the others are the time spent
// waiting to run and the number of times it ran.
long long cpu_ns(pid_t pid) {
  return std::atoll(slurp(proc_path(pid, "schedstat")).c_str());
}

// /proc/PID/syscall shows the number of the call a sleeping process is in
// ("running" while it runs).
bool in_wait_call(pid_t pid) {
#ifdef VANTREL_EMULATED_ON_X86_64
  // Under qemu-user the program is an x86-64 process of the host, blocked in
  // the host's call on the guest's behalf: ppoll, pselect6, epoll_pwait,
  // poll, select and epoll_wait by x86-64's numbers.
  static const long kWaits[] = {271, 270, 281, 7, 23, 232};
#else
  static const long kWaits[] = {
      SYS_ppoll,      SYS_pselect6, SYS_epoll_pwait,
#ifdef SYS_poll
      SYS_poll,
#endif
#ifdef SYS_select
      SYS_select,
#endif
#ifdef SYS_epoll_wait
      SYS_epoll_wait,
#endif
  };
#endif
  std::istringstream in(slurp(proc_path(pid, "syscall")));
  long number = -1;
  in >> number;
  return in && std::find(std::begin(kWaits), std::end(kWaits), number) != std::end(kWaits);
}

std::string executable(pid_t pid) {
  char path[4096];
  const ssize_t n = readlink(proc_path(pid, "exe").c_str(), path, sizeof path);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

bool maps_file(pid_t pid, const std::string& part) {
  std::istringstream lines(slurp(proc_path(pid, "maps")));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::pair<int, std::string>> open_fds(pid_t pid) {
  std::vector<std::pair<int, std::string>> fds;
  const std::string dir = proc_path(pid, "fd");
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return fds;
  while (const dirent* entry = readdir(d)) {
    if (entry->d_name[0] == '.') continue;
    char target[4096];
    const std::string link = dir + "/" + entry->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n < 0) continue;
    fds.emplace_back(std::atoi(entry->d_name), std::string(target, static_cast<std::size_t>(n)));
  }
  closedir(d);
  std::sort(fds.begin(), fds.end());
  return fds;
}

ino_t fd_inode(pid_t pid, int fd) {
  struct stat st {};
  return stat(proc_path(pid, "fd/" + std::to_string(fd)).c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace harness
