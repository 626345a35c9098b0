// Reading a password with the terminal's echo off.
#include "password_prompt.h"

#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/base/error.h"

namespace kalvo::passwd {

namespace {

// The terminal's settings while echo is off, for the signal handler to put back.
int gTerminal = -1;
struct termios gSaved;

void restoreAndDie(int sig) {
  if (gTerminal >= 0) tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Echo off for as long as it lives.
class NoEcho {
 public:
  explicit NoEcho(int fd) {
    if (tcgetattr(fd, &gSaved) != 0) throw Error("Cannot switch off the terminal's echo.");
    struct termios quiet = gSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    gTerminal = fd;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) signal(sig, restoreAndDie);
    if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
      restore();
      throw Error("Cannot switch off the terminal's echo.");
    }
  }
  ~NoEcho() { restore(); }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  void restore() {
    if (gTerminal >= 0) tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
    gTerminal = -1;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) signal(sig, SIG_DFL);
  }
};

void say(int out, const char* text) {
  for (size_t done = 0, n = strlen(text); done < n;) {
    const ssize_t w = write(out, text + done, n - done);
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

// One line of `in` without its line end; false at the end of input before any character.
bool readLine(int in, std::string& line) {
  line.clear();
  bool any = false;
  char c;
  for (;;) {
    const ssize_t r = read(in, &c, 1);
    if (r <= 0) return any;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

std::string readNewPassword(int in, int out) {
  std::string first;
  if (!isatty(in)) {
    if (!readLine(in, first)) throw Error("No password was given on the standard input.");
    return first;
  }
  std::string second;
  {
    NoEcho quiet(in);
    say(out, "New password: ");
    const bool gotFirst = readLine(in, first);
    say(out, "Again: ");
    if (!gotFirst || !readLine(in, second)) throw Error("No password was given.");
  }
  if (first != second) throw Error("The two passwords differ; nothing was changed.");
  return first;
}

}  // namespace kalvo::passwd
