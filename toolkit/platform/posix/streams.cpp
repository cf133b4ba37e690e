// Standard streams on POSIX: the console's output and its first failure, the null device in
// place of a closed stream, the keyboard's modes and the signals that must give them back, keys,
// and the escape sequences of the screen.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "toolkit/platform/keys.h"
#include "toolkit/platform/pending_files.h"
#include "toolkit/platform/posix/posix.h"

namespace toolkit::platform {

bool InputIsConsole() {
  return isatty(0) == 1;
}

bool OutputIsConsole() {
  return isatty(1) == 1;
}

namespace {

Failure consoleFailure;

}  // namespace

Failure ConsoleFailure() {
  return consoleFailure;
}

void WriteConsole(const char* data, std::size_t size) {
  // A console that went away (a closed pipe) does not stop the run: its bytes are dropped, and
  // the program's exit status tells of it at the end.
  while (size > 0) {
    const ssize_t n = write(1, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!consoleFailure.Failed()) consoleFailure = DeviceFailure(n < 0 ? errno : EIO);
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void OpenStandardStreams() {
  // In order, so that the lowest free descriptor, which open gives, is the one to fill.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // Without a null device (a bare chroot) a directory holds the place: nothing can be read from
    // it or written to it.
    if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
    if (fd == 1) consoleFailure = DeviceFailure(EBADF);
  }
}

namespace {

struct termios savedModes, keyModes;
volatile sig_atomic_t modesSaved = 0;
// Whether the keyboard is in the program's modes, to be set again when the program continues.
volatile sig_atomic_t keyModeOn = 0;
// Set when the program continues after a stop, until a wait for a key has said so.
volatile sig_atomic_t continued = 0;

void RestoreOnSignal(int signal) {
  RestoreKeyMode();
  RemovePendingFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Ctrl-Z: the operator's shell gets the terminal back in the modes it had before the program
// started, while the program stops; the board stays locked meanwhile.
void StopAtKeyboard(int) {
  const int error = errno;
  tcsetattr(0, TCSANOW, &savedModes);
  struct sigaction standard {};
  struct sigaction own {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, &own);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // the program stops here, and goes on from here once continued
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &own, nullptr);
  // Where the system does not stop the program (no shell left to continue it) it goes on at once.
  if (keyModeOn) tcsetattr(0, TCSANOW, &keyModes);
  errno = error;
}

// The program continues after a stop, however it was stopped: the keyboard gets its modes again
// (the operator's shell set its own meanwhile), and the wait for a key goes on.
void ContinueAtKeyboard(int) {
  const int error = errno;
  if (keyModeOn) tcsetattr(0, TCSANOW, &keyModes);
  continued = 1;
  errno = error;
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void EnterKeyMode() {
  std::signal(SIGPIPE, SIG_IGN);
  // A signal that would end the program at once could also cut short a write in progress; caught,
  // it ends the program only once the write is whole, so files end in whole lines.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, RestoreOnSignal);
  if (!InputIsConsole() || tcgetattr(0, &savedModes) != 0) return;
  keyModes = savedModes;
  keyModes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keyModes.c_cc[VMIN] = 1;
  keyModes.c_cc[VTIME] = 0;
  modesSaved = 1;
  std::atexit(RestoreKeyMode);
  Handle(SIGTSTP, StopAtKeyboard);
  Handle(SIGCONT, ContinueAtKeyboard);
  keyModeOn = 1;
  tcsetattr(0, TCSANOW, &keyModes);
}

void RestoreKeyMode() {
  keyModeOn = 0;
  if (modesSaved) tcsetattr(0, TCSANOW, &savedModes);
}

Failure ReadKey(bool wait, Text& key) {
  return KeyFromInput(wait, key);
}

InputByte ReadInputByte(int timeoutMs, unsigned char& byte) {
  pollfd p{0, POLLIN, 0};
  for (;;) {
    if (timeoutMs < 0 && continued) {
      continued = 0;
      return InputByte::NotYet;
    }
    const int ready = poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return InputByte::NotYet;
    const ssize_t n = read(0, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n > 0 ? InputByte::Read : InputByte::Ended;
  }
}

void ClearConsole() {
  if (OutputIsConsole()) WriteConsole("\x1b[2J\x1b[H", 7);
}

void MoveCursor(int row, int column) {
  if (!OutputIsConsole()) return;
  char sequence[32];
  const int n = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  WriteConsole(sequence, static_cast<std::size_t>(n));
}

}  // namespace toolkit::platform
