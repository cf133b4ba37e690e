// Runs a program on a pseudo-terminal of its own, as an operator at the console would: the test
// types keys, reads the exact bytes the program puts on the screen, looks at the terminal's
// modes and sends signals. POSIX only (forkpty, link with util).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

#include "harness.h"

namespace terminal {

// A program running on a pseudo-terminal, and everything it has shown so far.
struct Session {
  pid_t pid = -1;
  int master = -1;
  std::string screen;
  int status = -1;  // exit status once ended (128 + signal when killed)
};

// A new terminal's usual modes (echo, line editing, signal keys), with output taken as written
// so that the screen holds the program's exact bytes.
inline termios UsualModes() {
  int master = -1, slave = -1;
  termios modes{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || tcgetattr(slave, &modes) != 0) {
    ADD_FAILURE() << "openpty failed";
  }
  close(master);
  close(slave);
  modes.c_oflag &= static_cast<tcflag_t>(~ONLCR);
  return modes;
}

// The modes the terminal has now; they outlive the program, so they can be read after its end.
inline termios Modes(const Session& s) {
  termios modes{};
  if (tcgetattr(s.master, &modes) != 0) ADD_FAILURE() << "tcgetattr failed";
  return modes;
}

// Whether two sets of modes agree in every flag and control character.
inline bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Starts `program`, one of this build's, in `dir` on a new terminal with `modes`, with the
// arguments of the tests' day alone (harness::OnTestDay).
inline Session Start(const std::string& program, const std::string& dir, const termios& modes) {
  Session s;
  termios initial = modes;
  winsize size{25, 80, 0, 0};
  s.pid = forkpty(&s.master, nullptr, &initial, &size);
  if (s.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    harness::Exec(harness::Command(program, harness::OnTestDay(program)));
  }
  if (s.pid < 0) ADD_FAILURE() << "forkpty failed";
  return s;
}

// A program started as a job of a shell on the terminal. The shell is a process of the test's
// own, the session's leader, that runs the program in a process group of its own in the
// foreground, as a shell with job control does; when the program stops it takes the terminal
// back and tells the test, and it continues the program in the foreground when told to ("fg").
// It ends with the program's exit status. Its terminal modes are the program's business alone.
struct Job {
  Session session;  // session.pid is the shell's
  pid_t program = -1;
  int events = -1;    // the shell writes a 'T' here whenever the program stopped
  int commands = -1;  // a byte written here has the shell continue the program
};

// Starts `program`, one of this build's, in `dir` as a job on a new terminal with `modes`, with
// the arguments of the tests' day alone (harness::OnTestDay).
inline Job StartJob(const std::string& program, const std::string& dir, const termios& modes) {
  Job job;
  int events[2], commands[2];
  if (pipe(events) != 0 || pipe(commands) != 0) ADD_FAILURE() << "pipe failed";
  termios initial = modes;
  winsize size{25, 80, 0, 0};
  job.session.pid = forkpty(&job.session.master, nullptr, &initial, &size);
  if (job.session.pid == 0) {
    close(events[0]);
    close(commands[1]);
    // The shell hands the terminal to and fro from whichever process group has it.
    signal(SIGTTOU, SIG_IGN);
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      tcsetpgrp(0, getpid());
      signal(SIGTTOU, SIG_DFL);
      close(events[1]);
      close(commands[0]);
      if (chdir(dir.c_str()) != 0) _exit(126);
      harness::Exec(harness::Command(program, harness::OnTestDay(program)));
    }
    setpgid(child, child);
    tcsetpgrp(0, child);
    if (write(events[1], &child, sizeof child) != sizeof child) _exit(125);
    for (;;) {
      int status = 0;
      if (waitpid(child, &status, WUNTRACED) < 0) _exit(125);
      if (!WIFSTOPPED(status))
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      tcsetpgrp(0, getpgrp());
      char c = 'T';
      if (write(events[1], &c, 1) != 1 || read(commands[0], &c, 1) != 1) _exit(125);
      tcsetpgrp(0, child);
      kill(-child, SIGCONT);
    }
  }
  close(events[1]);
  close(commands[0]);
  job.events = events[0];
  job.commands = commands[1];
  if (job.session.pid < 0 ||
      read(job.events, &job.program, sizeof job.program) != sizeof job.program) {
    ADD_FAILURE() << "the job did not start";
  }
  return job;
}

// Waits until the shell says that the job's program stopped; false after ten seconds.
inline bool Stopped(Job& job) {
  pollfd p{job.events, POLLIN, 0};
  char c = 0;
  return poll(&p, 1, 10000) == 1 && read(job.events, &c, 1) == 1 && c == 'T';
}

// Has the shell continue the job's program in the foreground.
inline void Continue(Job& job) {
  if (write(job.commands, "f", 1) != 1) ADD_FAILURE() << "the shell is gone";
}

// Releases the job's pipes and terminal; its shell must have ended.
inline void Close(Job& job) {
  close(job.events);
  close(job.commands);
  close(job.session.master);
  job.session.master = -1;
}

// Adds to the screen what the program shows within `ms` milliseconds; false once it has ended
// and shown everything.
inline bool ReadFor(Session& s, int ms) {
  pollfd p{s.master, POLLIN, 0};
  const int ready = poll(&p, 1, ms);
  if (ready <= 0) return true;
  char data[4096];
  const ssize_t n = read(s.master, data, sizeof data);
  if (n <= 0) return false;  // EIO: the terminal's other side is closed
  s.screen.append(data, static_cast<std::size_t>(n));
  return true;
}

// Reads until the screen holds `text`; false when ten seconds pass or the program ends first.
inline bool WaitFor(Session& s, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (s.screen.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !ReadFor(s, 50)) return false;
  }
  return true;
}

// Reads whatever the program shows within `ms` milliseconds.
inline void Settle(Session& s, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline && ReadFor(s, 10)) {
  }
}

// Types `keys` at the terminal, all at once.
inline void Type(Session& s, const std::string& keys) {
  if (write(s.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    ADD_FAILURE() << "typing failed";
  }
}

// What the system says of a process that is still there: its state, where it waits, and its
// signals pending, blocked, ignored and caught; so that a program that did not end says why.
inline std::string ProcessReport(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  std::string report;
  std::ifstream status(dir + "/status");
  for (std::string line; std::getline(status, line);) {
    for (const char* field : {"State:", "SigPnd:", "ShdPnd:", "SigBlk:", "SigIgn:", "SigCgt:"}) {
      if (line.starts_with(field)) report += line + "\n";
    }
  }
  std::ifstream wchan(dir + "/wchan");
  std::string waits;
  std::getline(wchan, waits);
  return report + "waits in: " + (waits.empty() ? "?" : waits) + "\n";
}

// Reads the rest of the screen and waits for the program's end (killing it after ten seconds);
// returns its exit status, 128 + signal when a signal ended it.
inline int Finish(Session& s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadFor(s, 50)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not end\n" << ProcessReport(s.pid);
      kill(s.pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(s.pid, &status, 0);
  s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return s.status;
}

// Releases the terminal; the program must have ended.
inline void Close(Session& s) {
  if (s.master >= 0) close(s.master);
  s.master = -1;
}

// Why this system cannot show what a program on a terminal does with `signal` (typed as the
// terminal's interrupt key when `typed`, else sent by kill): empty when a child of the test on a
// terminal of its own, catching the signal as the programs do while it waits for a key in the
// keyboard's modes, has its handler run.
inline std::string SignalNotDelivered(int signal, bool typed, const termios& modes) {
  Session probe;
  termios initial = modes;
  probe.pid = forkpty(&probe.master, nullptr, &initial, nullptr);
  if (probe.pid == 0) {
    std::signal(signal, [](int) { _exit(3); });
    // The keyboard's modes while a key is awaited: neither echo nor lines, signal keys on.
    termios waiting{};
    if (tcgetattr(0, &waiting) != 0) _exit(1);
    waiting.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    waiting.c_cc[VMIN] = 1;
    waiting.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &waiting) != 0 || write(1, "ready\n", 6) != 6) _exit(1);
    pollfd key{0, POLLIN, 0};
    for (;;) poll(&key, 1, -1);
  }
  if (probe.pid < 0) return "forkpty failed";
  std::string why;
  if (!WaitFor(probe, "ready")) {
    why = "a child on a terminal did not start";
  } else {
    if (typed) {
      Type(probe, "\x03");
    } else {
      kill(probe.pid, signal);
    }
    // The child's end closes the terminal a moment before it can be waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      ReadFor(probe, 10);
      ended = waitpid(probe.pid, &status, WNOHANG) == probe.pid;
    }
    if (!ended) {
      why = std::string("this system does not deliver ") + sigabbrev_np(signal) +
            (typed ? " typed at a terminal" : " sent by kill") +
            " to a child on a terminal that catches it:\n" + ProcessReport(probe.pid);
      kill(probe.pid, SIGKILL);
      waitpid(probe.pid, &status, 0);
    }
  }
  Close(probe);
  return why;
}

}  // namespace terminal
