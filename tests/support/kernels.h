// The kernels this processor runs, chosen in turn for tests that read alike through each: the
// choice made before is given back however the test ends, so no later test reads through the
// wrong kernel.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/kernel/kernel.h"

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

// Runs `body(name)` with each kernel of `names` in use in turn, every kernel this processor runs
// ("none" and "portable" first) unless named, each under a trace of its name; stops after a
// fatal failure. The kernel in use before is in use again afterwards.
template <class Body>
void ForEach(Body body, const std::vector<std::string>& names = toolkit::KernelsHere()) {
  for (const std::string& name : names) {
    SCOPED_TRACE("kernel " + name);
    const Chosen chosen(name);
    EXPECT_TRUE(chosen.used) << name;
    body(name);
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace kernels
