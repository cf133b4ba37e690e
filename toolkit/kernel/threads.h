// How many threads the passes in bulk may share their work among: the pass over the marked lines
// of a long file (channel/parallel_pass.h) and the roster's reading. A machine of several
// processors does the pages of a mapped file and the hashing of many lines in a fraction of the
// time of one; more than eight gain nothing that the memory's speed lets through. The environment
// variable CALLSTAT_THREADS, a whole number from 1 to 64, sets the count instead: 1 does all the
// work in the program's own thread, as on a machine of one processor.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace toolkit {

// The most threads a pass may use, the program's own among them: CALLSTAT_THREADS when it is a
// whole number from 1 to 64, else the processors this machine has, at most 8 (1 where the
// system does not tell). Settled at its first use.
std::size_t ThreadsInUse();

// Sets the count for the rest of the run, at least 1 (for comparing counts in one process).
void UseThreads(std::size_t threads);

// How many parts `count` items of work are shared out in, each of at least `least` of them: at
// most ThreadsInUse(), at least 1.
std::size_t PartsFor(std::size_t count, std::size_t least);

// The first item of part `part` of `parts` over `count` items (part `parts` gives `count`).
inline std::size_t PartStart(std::size_t count, std::size_t parts, std::size_t part) {
  return static_cast<std::size_t>(static_cast<unsigned long long>(count) * part / parts);
}

// The one way work is shared among threads: runs part(0), ..., part(parts - 1) at once, each but
// the first in a thread of its own, the first in the caller's, and returns when all have ended.
// A part whose thread cannot be started runs in the caller's. Each part must change only what is
// its own, and must not end the run (a failure report runs in the program's own thread).
template <class Part>
void InThreads(std::size_t parts, const Part& part) {
  std::vector<std::thread> helpers;
  helpers.reserve(parts);
  for (std::size_t i = 1; i < parts; ++i) {
    try {
      helpers.emplace_back([&part, i] { part(i); });
    } catch (const std::system_error&) {
      part(i);
    }
  }
  if (parts > 0) part(0);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace toolkit
