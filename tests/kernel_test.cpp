// The kernels: every one this processor runs gives the same masks, line ends and passes as the
// others, and the same numbers on big- and little-endian machines (the known answers below).
#include "toolkit/kernel/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "kernels.h"

namespace {

// A block of 64 bytes with the low bytes at known places.
std::string Block() {
  std::string block(64, 'x');
  block[0] = '\r';
  block[1] = '\n';
  block[9] = '\0';
  block[26] = 26;
  block[40] = '\t';
  block[63] = '\x01';
  block[62] = '\x1b';  // just above: not low
  return block;
}

TEST(Kernels, MaskBitsStandForTheBlocksBytesInOrder) {
  const std::string block = Block() + Block();
  const std::uint64_t expected = std::uint64_t{1} << 0 | std::uint64_t{1} << 1 |
                                 std::uint64_t{1} << 9 | std::uint64_t{1} << 26 |
                                 std::uint64_t{1} << 40 | std::uint64_t{1} << 63;
  kernels::ForEach([&](const std::string& name) {
    const toolkit::Kernel& kernel = toolkit::KernelInUse();
    std::uint64_t bits[2] = {};
    kernel.MarkLowBytes(block.data(), 2, bits);
    EXPECT_EQ(bits[0], expected) << name;
    EXPECT_EQ(bits[1], expected) << name;
    for (std::size_t from = 0; from < block.size(); ++from) {
      const char* p = block.data() + from;
      const char* found = kernel.FindLineByte(p, block.data() + block.size());
      std::size_t at = from;
      while (at < block.size() && block[at] != '\r' && block[at] != '\n' && block[at] != 0 &&
             block[at] != 26)
        ++at;
      EXPECT_EQ(found - block.data(), static_cast<std::ptrdiff_t>(at)) << name << " from " << from;
      for (std::size_t n = 0; from + n <= block.size(); n += 7) {
        bool plain = true;
        for (std::size_t i = from; i < from + n; ++i)
          plain = plain && static_cast<unsigned char>(block[i]) > 26;
        EXPECT_EQ(kernel.IsPlain(p, n), plain) << name << " " << from << "+" << n;
      }
    }
  });
}

// The kernel that CALLSTAT_KERNEL names is the one in use from the start, when this processor
// runs it; any other name leaves the widest that it runs. CTest runs this test once with each
// name (tests/CMakeLists.txt); run without the variable, it finds the widest in use.
TEST(Kernels, TheOneTheEnvironmentForcesIsInUse) {
  const std::vector<std::string> here = toolkit::KernelsHere();
  const char* forced = std::getenv("CALLSTAT_KERNEL");
  const bool runs = forced != nullptr && std::find(here.begin(), here.end(), forced) != here.end();
  EXPECT_EQ(toolkit::KernelInUse().Name, runs ? std::string(forced) : here.back())
      << (forced != nullptr ? forced : "no CALLSTAT_KERNEL");
}

// A line's key is its key bytes, the first the highest, on every machine: a table of known keys
// written on one machine means the same on another.
TEST(Kernels, KeysAreTheSameOnEveryMachine) {
  toolkit::MarkedLines marks;
  marks.Mark = "-----";
  marks.KeyAt = {16, 17, 18, 19, 20, 21, 23, 24, 25, 26};
  marks.Head = 27;
  const std::string header = "----------  Tue 14 Dec 1993";
  // "14 Dec1993" as digits of base 84: the blank 1, "0" 17, "A" 32, "a" 58.
  std::uint64_t key = 0;
  for (const int digit : {18, 21, 1, 35, 62, 60, 18, 26, 26, 20}) key = key * 84 + digit;
  EXPECT_EQ(toolkit::LineKey(marks, header.data()), key);
  toolkit::AddKnownKey(marks, toolkit::LineKey(marks, header.data()));
  EXPECT_TRUE(toolkit::IsKnownKey(marks, key));
  EXPECT_FALSE(toolkit::IsKnownKey(marks, key + 1));
  // A key byte outside the alphabet gives no key, and the line is never passed over.
  const std::string odd = "----------  Tue 14 Dec 19~3";
  EXPECT_EQ(toolkit::LineKey(marks, odd.data()), 0u);
  toolkit::AddKnownKey(marks, 0);
  EXPECT_FALSE(toolkit::IsKnownKey(marks, 0));
}

// The files a run of callstat leaves on a fresh copy of the demo board, run by `command` (the
// words before the run's own arguments: the emulator, or none) with `kernel` in CALLSTAT_KERNEL
// (none when empty); its exit status first.
std::vector<std::string> DemoRun(const std::vector<std::string>& command,
                                 const std::string& kernel) {
  const std::string dir = harness::MakeTempDir();
  for (const char* name : {"callstat.cfg", "calls.log", "master.usr", "users.dat"})
    harness::WriteFile(dir, name, harness::ReadFile(std::string(DEMO_DIR) + "/" + name));
  harness::Result r;
  const std::vector<std::string> args = {"--today", "1993-12-21"};
  if (command.empty()) {
    std::map<std::string, std::string> env;
    if (!kernel.empty()) env["CALLSTAT_KERNEL"] = kernel;
    r = harness::Run(harness::Program("callstat"), dir, "", env, args);
  }
#if !defined(_WIN32)
  if (!command.empty()) {
    std::vector<std::string> words = command;
    if (!kernel.empty()) words.insert(words.end(), {"-E", "CALLSTAT_KERNEL=" + kernel});
    words.push_back(harness::Program("callstat"));
    words.insert(words.end(), args.begin(), args.end());
    r = harness::RunHost(words, dir);
  }
#endif
  std::vector<std::string> files = {std::to_string(r.status) + " " + r.err};
  for (const char* name : {"history.asc", "history.ans", "history.fil", "master.usr"})
    files.push_back(harness::ReadFile(dir + "/" + name));
  harness::RemoveTree(dir);
  return files;
}

// CALLSTAT_KERNEL naming a kernel that this build or processor cannot run leaves the run as it is
// without it: every kernel name of any build that is not run here, and, where the machine is an
// x86-64 one with qemu-x86_64, the vector kernels on an emulated processor that has none of them.
TEST(Kernels, AKernelThatCannotRunHereLeavesTheRunAsUsual) {
  const std::vector<std::string> usual = DemoRun({}, "");
  ASSERT_EQ(usual[0], "0 ");
  const std::vector<std::string> here = toolkit::KernelsHere();
  for (const std::string name : {"sse2", "avx2", "avx512", "neon", "abacus"}) {
    if (std::find(here.begin(), here.end(), name) != here.end()) continue;
    SCOPED_TRACE("CALLSTAT_KERNEL=" + name);
    EXPECT_EQ(DemoRun({}, name), usual);
  }
#if !defined(_WIN32)
  // An x86 build has the SSE2 kernel; only a 64-bit one runs under qemu-x86_64.
  if (std::find(here.begin(), here.end(), "sse2") == here.end() || sizeof(void*) != 8)
    GTEST_SKIP()
        << "no x86-64 build: a processor without the vector kernels is emulated only there";
  if (harness::Emulated()) GTEST_SKIP() << "the build's programs already run under an emulator";
  const std::string qemu = "/usr/bin/qemu-x86_64";
  const std::vector<std::string> smaller = {qemu, "-cpu", "Nehalem"};
  if (harness::RunHost({qemu, "--version"}, ".").status != 0)
    GTEST_SKIP() << "no qemu-x86_64 (qemu-user) to emulate a processor without AVX";
  // A program built with the sanitizers maps its shadow memory where the emulator cannot give it.
  if (harness::RunHost({qemu, "-cpu", "Nehalem", harness::Program("callstat"), "--version"}, ".")
          .status != 0)
    GTEST_SKIP() << "callstat does not start under qemu-x86_64 (a build with sanitizers?)";
  for (const std::string name : {"", "avx2", "avx512"}) {
    SCOPED_TRACE("on a processor without AVX, CALLSTAT_KERNEL=" + name);
    EXPECT_EQ(DemoRun(smaller, name), usual);
  }
#endif
}

}  // namespace
