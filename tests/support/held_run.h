// A run of a built program held in its middle: its call log is a pipe that it has opened and
// waits on, so that a test can look at the run's process and files, then let it end or kill it.
// POSIX only.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "harness.h"

namespace held {

struct Run {
  std::string dir;
  std::thread thread;
  harness::Result result;
  int log = -1;  // the writing end of the call log
  long pid = 0;  // the program's process id, as its lock file names it
};

// Starts `program` ("callstat", on the tests' day) as `start` says in `dir`, whose call log
// "calls.log" is made a pipe, and waits until the run has opened it and holds the board's lock;
// false (and a test failure) when it does not come that far.
inline bool Hold(Run& run, const std::string& dir, const harness::Start& start = {},
                 const std::string& program = "callstat") {
  run.dir = dir;
  unlink((dir + "/calls.log").c_str());
  if (mkfifo((dir + "/calls.log").c_str(), 0666) != 0) {
    ADD_FAILURE() << "mkfifo failed";
    return false;
  }
  chmod((dir + "/calls.log").c_str(), 0666);
  run.thread = std::thread([&run, start, program] {
    run.result = harness::RunAs(start, harness::Program(program), run.dir, "", {},
                                harness::OnTestDay(program));
  });
  // The pipe opens for writing once the program has opened it for reading.
  for (int tries = 0; run.log < 0 && tries < 1000; ++tries) {
    run.log = open((dir + "/calls.log").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (run.log < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (run.log >= 0) {
    const std::string lock = harness::ReadFile(dir + "/callstat.lck");
    const std::size_t blank = lock.find(' ');
    if (blank != std::string::npos) run.pid = std::stol(lock.substr(blank + 1));
    if (run.pid > 0) return true;
    ADD_FAILURE() << "the lock file names no process: " << lock;
    close(run.log);
    run.log = -1;
  }
  // A run that never opened the pipe is waiting for a writer, or has ended.
  const int fd = open((dir + "/calls.log").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) close(fd);
  run.thread.join();
  ADD_FAILURE() << "the run never opened its call log: status " << run.result.status << ", "
                << run.result.out << run.result.err;
  return false;
}

// Lets the held run read `calls` as its whole call log and waits for its end.
inline harness::Result Release(Run& run, const std::string& calls) {
  fcntl(run.log, F_SETFL, 0);
  if (write(run.log, calls.data(), calls.size()) != static_cast<ssize_t>(calls.size())) {
    ADD_FAILURE() << "the call log could not be written";
  }
  close(run.log);
  run.thread.join();
  return run.result;
}

// Sends `signal` to the held run and waits for its end.
inline harness::Result Kill(Run& run, int signal) {
  kill(static_cast<pid_t>(run.pid), signal);
  run.thread.join();
  close(run.log);
  return run.result;
}

}  // namespace held
