// SPDX-License-Identifier: MIT
#include "tmux_pane.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame.h"

namespace harness {
namespace {

// The three sample lines put into the FIFO "$D/in" before the pane starts; because the descriptor
// stays open for reading and writing, a reader gets these three and then blocks instead of seeing
// the end of its input.
constexpr const char* kSamples = "1\n2\n3\n";

// Splits the parameters of an SGR sequence at ';' and treats each field with atoi, so an empty
// field counts as 0; true once any value is a foreground (30..38, 90..97) or background (40..48,
// 100..107) code. For example, "1;31" gives true, while "0" or "1;4" gives false.
bool color_parameters(const std::string& params) {
  std::vector<int> p;
  std::istringstream in(params);
  for (std::string field; std::getline(in, field, ';');) p.push_back(std::atoi(field.c_str()));
  for (int v : p) {
    const bool fg = (v >= 30 && v <= 38) || (v >= 90 && v <= 97);
    const bool bg = (v >= 40 && v <= 48) || (v >= 100 && v <= 107);
    if (fg || bg) return true;
  }
  return false;
}

}  // namespace

// Each single quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s' and
// the shell reads it back as one word.
std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Searches $PATH first, then three fixed directories appended after it; empty entries are skipped,
// so an unset PATH only leaves the fixed ones. The first candidate that access() reports as
// executable wins.
std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(std::string(path != nullptr ? path : "") +
                          ":/usr/local/bin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

Captured run(const std::vector<std::string>& args, const std::vector<std::string>& env,
             Millis timeout) {
  ExecArgs exec_args(args, env);
  return run_captured(exec_args, timeout, true);
}

std::string Pane::text() const {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

bool Pane::blank() const {
  for (const std::string& line : lines) {
    if (!line.empty()) return false;
  }
  return true;
}

// Only lines closed by '\n' are kept, and capture-pane -p ends each row with one. Escape sequences
// are dropped from the text, but a CSI ending in 'm' with a color code sets `colored`.
Pane read_pane(const std::string& captured) {
  Pane pane;
  std::string line;
  bool acs = false;
  for (std::size_t i = 0; i < captured.size(); ++i) {
    const char c = captured[i];
    if (c == '\x1b' && i + 1 < captured.size()) {
      if (captured[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7e)) ++end;
        if (end < captured.size() && captured[end] == 'm' &&
            color_parameters(captured.substr(i + 2, end - i - 2))) {
          pane.colored = true;
        }
        i = end;
      } else if (captured[i + 1] == '(' && i + 2 < captured.size()) {
        acs = captured[i + 2] == '0';
        i += 2;
      } else {
        i += 1;
      }
    } else if (c == '\x0e' || c == '\x0f') {
      acs = c == '\x0e';
    } else if (c == '\n') {
      line.erase(line.find_last_not_of(' ') + 1);
      pane.lines.push_back(line);
      line.clear();
    } else if (acs && (c == 'q' || c == 'x' || c == 'm')) {
      line += c == 'q' ? '-' : c == 'x' ? '|' : '+';
    } else if (captured.compare(i, 3, "\u2500") == 0) {
      line += '-', i += 2;
    } else if (captured.compare(i, 3, "\u2502") == 0) {
      line += '|', i += 2;
    } else if (captured.compare(i, 3, "\u2514") == 0) {
      line += '+', i += 2;
    } else {
      line += c;
    }
  }
  return pane;
}

std::string interactive_shell(const std::string& shell) {
  // "$D" stays literal here and is expanded by the pane's script, which sets D before it runs the
  // command.
  if (shell == "bash") return "bash --noprofile --rcfile \"$D/profile.sh\" -i";
  return "ENV=\"$D/profile.sh\" PS1='$ ' " + shell + " -i";
}

TmuxRun::TmuxRun(const std::string& tmux_path, const std::string& term, const std::string& command,
                 int rows, int cols)
    : tmux_(tmux_path) {
  char dir[] = "/tmp/vantrel-tmux-XXXXXX";
  // An early return leaves dir_ empty or input_ below zero, which start_problem() reports; the
  // destructor still cleans up whatever was made.
  if (mkdtemp(dir) == nullptr) return;
  dir_ = dir;
  const std::string fifo = dir_ + "/in";
  if (mkfifo(fifo.c_str(), 0600) != 0) return;
  // Read and write, so that the open does not wait for the reader and the
  // program never sees the end of its input.
  input_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  if (input_ < 0 || write(input_, kSamples, std::strlen(kSamples)) < 0) return;

  // env -i gives the binary only these variables: an empty FAKETIME, the leak suppression entry,
  // and the sanitizer and terminfo settings copied from the test's environment when they are set.
  std::string env = "env -i PATH=/usr/bin:/bin TERM=" + shell_quoted(term) +
                    " LANG=C.UTF-8 LC_ALL=C.UTF-8 FAKETIME= " + shell_quoted(leaks_.env());
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TERMINFO", "TERMINFO_DIRS"}) {
    if (const char* value = std::getenv(name))
      env += " " + shell_quoted(std::string(name) + "=" + value);
  }
  // A command of its own rather than a shell function, so that exec makes
  // the program the shell's own child, as a user's shell would start it: a
  // shell reports a job stopped only once every child of its own has stopped.
  if (mkdir((dir_ + "/bin").c_str(), 0700) != 0) return;
  const std::string command_path = dir_ + "/bin/vantrel";
  std::ofstream(command_path) << "#!/bin/sh\nexec " << env << " " << shell_quoted(VANTREL_BINARY)
                              << " \"$@\"\n";
  chmod(command_path.c_str(), 0700);
  std::ofstream(dir_ + "/profile.sh")
      << "D=" << shell_quoted(dir_) << "\nPATH=\"$D/bin:$PATH\"\nPS1='$ '\n";
  // No core files in the test's directories, whatever the signal asks for.
  // The status file is written last, so that once it is there the modes are
  // too; the shell then stays, so that the pane can still be read.
  const std::string script = "D=" + shell_quoted(dir_) +
                             "\n"
                             ". \"$D/profile.sh\"\n"
                             "ulimit -c 0\n"
                             "stty -g > \"$D/modes.before\"\n" +
                             command +
                             "\n"
                             "status=$?\n"
                             "stty -g > \"$D/modes.after\"\n"
                             "echo $status > \"$D/status.new\"\n"
                             "mv \"$D/status.new\" \"$D/status\"\n"
                             "exec sleep 600\n";
  // The status is written to status.new and renamed, so ended() never sees a half-written file.
  std::ofstream(dir_ + "/run.sh") << script;
  // A detached session named "vt" of the given size, whose single pane runs the script under sh.
  const Captured started =
      tmux({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), "-s", "vt",
            "sh " + shell_quoted(dir_ + "/run.sh")});
  start_problem_ = started.status == 0 ? "" : "tmux new-session: " + started.out;
  // Asked now: once the pane's shell has ended, tmux has no pane to tell of.
  if (started.status == 0) session_ = static_cast<pid_t>(std::atol(format("#{pane_pid}").c_str()));
}

// kill-server hangs up the pane's terminal, which ends only its session
// leader and the group in the foreground: a shell's other groups (the
// script's final sleep, once an interactive shell gave the terminal to a
// job) would outlive the test. Every process of the pane's session goes.
TmuxRun::~TmuxRun() {
  if (!dir_.empty()) {
    tmux({"kill-server"}, Millis{5000});
    // session_ stays 0 when the start failed, and then no process is scanned; otherwise every
    // process whose stat field 6 equals the session leader's pid gets SIGKILL.
    for (const pid_t pid : session_ > 0 ? all_processes() : std::vector<pid_t>{}) {
      if (std::atol(stat_field(pid, 6).c_str()) == session_) kill(pid, SIGKILL);
    }
  }
  if (input_ >= 0) close(input_);
  if (!dir_.empty()) {
    // The error_code form keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::string TmuxRun::start_problem() const {
  return dir_.empty() || input_ < 0 ? "temporary files could not be made" : start_problem_;
}

Pane TmuxRun::pane() {
  // -e keeps the escape sequences in the output, which read_pane needs to see colors and the line
  // drawing set.
  return read_pane(tmux({"capture-pane", "-p", "-e", "-t", "vt"}).out);
}

std::string TmuxRun::format(const std::string& pattern) {
  std::string out = tmux({"display-message", "-p", "-t", "vt", pattern}).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void TmuxRun::type(const std::string& keys) {
  // -l types the string letter by letter, so a word like "Enter" arrives as text; press() leaves
  // it out, so tmux reads a key name.
  tmux({"send-keys", "-t", "vt", "-l", keys});
}

void TmuxRun::press(const std::string& key_name) {
  tmux({"send-keys", "-t", "vt", key_name});
}

void TmuxRun::say(const std::string& command) {
  type(command);
  press("Enter");
}

bool TmuxRun::wait_for_prompt() {
  return wait_until([&] {
    const Pane now = pane();
    for (auto line = now.lines.rbegin(); line != now.lines.rend(); ++line) {
      // read_pane drops trailing blanks, so the prompt "$ " shows as "$"; the prompt must be the
      // last line that is not empty.
      if (!line->empty()) return *line == "$";
    }
    return false;
  });
}

bool TmuxRun::wait_for_frame(bool to_file) {
  return wait_until([&] {
    if (to_file) return slurp(dir_ + "/out").find(std::string(kBanner)) != std::string::npos;
    return format("#{alternate_on}") == "1" &&
           pane().text().find(std::string(kBanner)) != std::string::npos;
  });
}

std::optional<pid_t> TmuxRun::program_pid() {
  // Asked again on each call; an empty answer gives 0 through atol, and this returns none.
  const std::string pane_pid = format("#{pane_pid}");
  const pid_t session = static_cast<pid_t>(std::atol(pane_pid.c_str()));
  if (session <= 0) return std::nullopt;
  char binary[PATH_MAX];
  if (realpath(VANTREL_BINARY, binary) == nullptr) return std::nullopt;
  for (const pid_t pid : all_processes()) {
    // Compares against the resolved path of the binary, so a wrapper shell script in the same
    // session does not match.
    if (std::atol(stat_field(pid, 6).c_str()) == session && executable(pid) == binary) return pid;
  }
  return std::nullopt;
}

std::string TmuxRun::modes_now() {
  const Captured ran =
      run({"/bin/stty", "-g", "-F", format("#{pane_tty}")}, {"PATH=/usr/bin:/bin"});
  // An empty string when stty fails, so the caller can tell it from a real mode string.
  return ran.status == 0 ? ran.out : "";
}

bool TmuxRun::ended() const {
  return access((dir_ + "/status").c_str(), F_OK) == 0;
}
std::string TmuxRun::status() const {
  return slurp(dir_ + "/status");
}
std::string TmuxRun::errors() const {
  return slurp(dir_ + "/err");
}
std::string TmuxRun::modes_before() const {
  return slurp(dir_ + "/modes.before");
}
std::string TmuxRun::modes_after() const {
  return slurp(dir_ + "/modes.after");
}

Captured TmuxRun::tmux(std::vector<std::string> args, Millis timeout) const {
  // A socket in the run's own directory gives each run a server of its own, and -f /dev/null keeps
  // any user configuration out.
  args.insert(args.begin(), {tmux_, "-S", dir_ + "/sock", "-f", "/dev/null"});
  return run(args,
             {"PATH=/usr/bin:/bin", "HOME=" + dir_, "SHELL=/bin/sh", "TERM=xterm-256color",
              "LANG=C.UTF-8", "LC_ALL=C.UTF-8"},
             timeout);
}

}  // namespace harness
