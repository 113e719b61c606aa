// SPDX-License-Identifier: MIT
// tmux_pane.h: the program in a pane of tmux, a second real terminal
// emulator besides the one of pty_screen.h, run by a plain sh as a user's
// shell would run it. Every run has a tmux server of its own on a socket in a
// fresh directory, and a script as the pane's command that records the
// terminal modes before and after and the exit status in files there. Nothing
// here uses the test process's own terminal or standard input.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "child.h"
#include "proc.h"
#include "temp_file.h"
#include "wait.h"

namespace harness {

std::string shell_quoted(const std::string& s);
std::optional<std::string> find_program(const std::string& name);

// A helper program (tmux, ps, stty) run plain with the given environment,
// its standard output and standard error together in `out`; its first word
// is a path, as execve takes it.
Captured run(const std::vector<std::string>& args, const std::vector<std::string>& env,
             Millis timeout = kTmuxWait);

// What a pane shows, read from capture-pane -e: the text with the line
// drawing characters in one spelling (the alternate character set's letters,
// their Unicode forms and the ASCII fallbacks all become - | +), and whether
// any color was set.
struct Pane {
  std::vector<std::string> lines;
  bool colored = false;

  std::string text() const;
  bool blank() const;
};
Pane read_pane(const std::string& captured);

// The pane's command for an interactive shell with job control, "bash" or
// "sh", that reads "$D/profile.sh" and so prompts with "$ ".
std::string interactive_shell(const std::string& shell);

// One tmux server, its session and the files of one run; the server is
// killed and the files removed however the test ends.
//
// The pane's script runs `command` under sh, between two `stty -g`; in it,
// `vantrel` is a command that runs the binary under test with a clean
// environment and the given TERM, $D is the run's directory and "$D/in" a
// FIFO that holds three samples and never ends. "$D/profile.sh" sets $D, the
// PATH and a prompt of "$ " for an interactive shell started with ENV (sh) or
// --rcfile (bash) pointing there.
class TmuxRun {
 public:
  TmuxRun(const std::string& tmux_path, const std::string& term, const std::string& command,
          int rows = 24, int cols = 80);
  ~TmuxRun();
  TmuxRun(const TmuxRun&) = delete;
  TmuxRun& operator=(const TmuxRun&) = delete;

  // Empty when the session is running.
  std::string start_problem() const;
  const std::string& dir() const { return dir_; }

  Pane pane();
  // A tmux format of the pane, such as #{alternate_on}.
  std::string format(const std::string& pattern);
  void type(const std::string& keys);       // typed literally
  void press(const std::string& key_name);  // a key by tmux's name: C-z, Enter
  void say(const std::string& command);     // a command line typed, then Enter
  // Waits for the shell's prompt alone on the last line that is not empty.
  bool wait_for_prompt();
  // Waits for the program's frame: the alternate screen on and the banner in
  // the pane, or, with the frames going to "$D/out", the banner there.
  bool wait_for_frame(bool to_file = false);
  // The binary under test running in the pane's session, if there is one.
  std::optional<pid_t> program_pid();
  // The modes of the pane's terminal now, as `stty -g` would print them.
  std::string modes_now();

  bool ended() const;
  std::string status() const;  // the shell's $? after the command, with a line end
  std::string errors() const;  // the command's standard error, when it sends it to "$D/err"
  std::string modes_before() const;
  std::string modes_after() const;

 private:
  Captured tmux(std::vector<std::string> args, Millis timeout = kTmuxWait) const;

  std::string tmux_;
  std::string dir_;
  int input_ = -1;
  std::string start_problem_;
  pid_t session_ = 0;  // the pane's first process, its session's leader
  NewtermLeakRule leaks_;
};

}  // namespace harness
