// The kernels this processor runs, chosen in turn for tests that read alike through each: the
// choice made before, the reading through views and the count of threads are given back however
// the test ends, so that no later test reads through the wrong kernel or threads.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/channel/channels.h"
#include "toolkit/kernel/kernel.h"
#include "toolkit/kernel/threads.h"

namespace kernels {

// Uses the kernel `name` while it lives (when this processor runs it), then the one in use
// before.
struct Chosen {
  std::string before;
  bool used;
  explicit Chosen(const std::string& name)
      : before(toolkit::KernelInUse().Name), used(toolkit::UseKernel(name)) {}
  ~Chosen() { toolkit::UseKernel(before); }
  Chosen(const Chosen&) = delete;
  Chosen& operator=(const Chosen&) = delete;
};

// Reads regular files through views (`mapped`) or with reads alone while it lives, then through
// views again, as a program does unless told otherwise.
struct Mapped {
  explicit Mapped(bool mapped) { toolkit::MapInputFiles(mapped); }
  ~Mapped() { toolkit::MapInputFiles(true); }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
};

// Shares the passes' work among `count` threads while it lives, then among as many as before.
struct Threads {
  std::size_t before = toolkit::ThreadsInUse();
  explicit Threads(std::size_t count) { toolkit::UseThreads(count); }
  ~Threads() { toolkit::UseThreads(before); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
};

// Runs `body(kernel)` with each kernel this processor runs in use in turn, "none" and "portable"
// first, each under a trace of its name; stops after a fatal failure. The kernel in use before
// is in use again afterwards.
template <class Body>
void ForEach(Body body) {
  for (const std::string& name : toolkit::KernelsHere()) {
    SCOPED_TRACE("kernel " + name);
    const Chosen chosen(name);
    EXPECT_TRUE(chosen.used);
    body(name);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// ForEach, and with each kernel `body(kernel, mapped)` twice: files read through views of them,
// then with reads alone.
template <class Body>
void ForEachRead(Body body) {
  ForEach([&body](const std::string& kernel) {
    for (const bool mapped : {true, false}) {
      SCOPED_TRACE(mapped ? "through views" : "by reads");
      const Mapped way(mapped);
      body(kernel, mapped);
      if (testing::Test::HasFatalFailure()) return;
    }
  });
}

}  // namespace kernels
