// The pass over marked lines in parallel, for NextMarkedLine (bulk_lines.cpp). A long stretch of a
// file seen through views is split into chunks at line starts, and threads classify their chunks
// at once with the kernel in use (PassLines), each reading its chunk's bytes into a buffer of its
// own, so that the work of the file's pages is done by the threads that look at them: how many
// marked lines of known keys each stretch passes, and where the next line stands that the exact
// line rules must read (a marked line whose key is not known, a line that is not plain, byte 0,
// character 26). The channel then takes the chunks in file order, the marked lines passed in whole
// stretches and chunks at once, and reads by the line rules where a chunk's plan stops, as a pass
// in one thread does: the same lines, counts and heads reach the caller of NextMarkedLine.
//
// Why the plan gives what a pass in one thread gives. A thread cannot know which keys the reader
// of the marked lines will know (the scanner dates each call header it is given and adds the old
// ones): past each marked line where it stops it goes on as if that line's key will be known, and
// says so. The channel follows the plan on from there only when the key is known by then and the
// reader stands where the plan goes on; otherwise (the reader is in calls of the window, which it
// reads line by line) it passes the rest of that chunk in its own thread, as without a plan, up
// to the chunk's end, where the next chunk's plan goes on. Keys only ever become known, so a plan
// made with fewer keys than the reader knows at most stops at a marked line of a key known by then,
// and that line, read by the line rules and given to the reader, ends as its passing over would
// have. Where the line rules read a line the plan goes on where they end it, which the thread works
// out by the same rules. A line whose end is not within reach or a read that fails end the chunk's
// plan there, and a file cut short meanwhile the whole plan (which the channel also gives up at a
// stop beyond where the file ends now); the channel passes on from there in its own thread, which
// ends the data where the file was cut. The threads only read the file and change only their own
// chunks, and nothing they do can fail the run.
//
// When there is a plan: only for a file seen through views (never on Windows, a pipe or with
// CALLSTAT_MAP=no), with a kernel that passes lines in bulk, and when the stretch holds at least
// 8 MiB and gives two threads (ThreadsInUse, kernel/threads.h) a mebibyte each: fewer bytes cost
// more to share out than they take to pass. With one thread there is none, and the pass is the
// channel's own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/kernel/kernel.h"
#include "toolkit/platform/platform.h"

namespace toolkit::channel {

// A place where a chunk's plan stops, with the marked lines of known keys passed before it.
struct PlannedStop {
  enum Kind {
    Line,      // the line at At is for the line rules; the plan goes on at Resume
    ChunkEnd,  // At is the chunk's end, where the next chunk's plan goes on
    Rest,      // the chunk's plan ends at At: the channel passes on in its own thread
  };
  Kind What = Rest;
  long long Passed = 0;
  std::array<char, kMaxHead> LastHead{};  // the head of the last of them, when there are any
  long long At = 0;                       // a line start
  long long Resume = -1;                  // Line: where the line rules end it; -1: the data ends
  std::uint64_t Assumes = 0;  // Line: the key the plan takes as known from Resume on, or 0
  bool Final = false;         // Rest: the file was cut short meanwhile: no plan holds beyond
};

// One chunk of the stretch: a thread's plan of it, and how far the channel has followed it.
struct Chunk {
  long long End = 0;  // a line start; the chunk begins where the one before it ends
  // The plan: where it has come to, the keys it takes as known there, and its stops in order.
  long long PlannedTo = 0;
  MarkedLines Marks;
  bool Finished = false;  // it has come to its ChunkEnd or a Rest
  std::vector<PlannedStop> Stops;
  std::vector<char> Buffer;  // what the thread read of the file, while it plans
  // The channel's side: the next stop to take, and where the plan goes on from (with the key it
  // takes as known there, or the line it stops at, with where that line ends and what it assumes).
  std::size_t Next = 0;
  long long From = 0;
  std::uint64_t Assumes = 0;
  bool AtLine = false;
  long long LineResume = -1;
  std::uint64_t LineAssumes = 0;
  bool Rest = false;  // the channel passes the rest of the chunk in its own thread
};

struct ParallelPass {
  platform::FileHandle Handle = -1;
  const Kernel* Bulk = nullptr;
  std::vector<Chunk> Chunks;
  std::size_t First = 0;  // the chunk the channel is in; those before it are behind
  bool Over = false;
};

// A plan of the file's bytes [from, end), from a line start, for the marks with the keys known
// now; null when there would be none (see above). Finds the chunks' bounds; the threads plan at
// the first TakePlanned.
std::unique_ptr<ParallelPass> StartParallelPass(platform::FileHandle handle, const Kernel& kernel,
                                                long long from, long long end,
                                                const MarkedLines& known);

enum class PlannedStep {
  Move,  // pass over `stop.Passed` marked lines to `stop.At`, and ask again there
  Line,  // the line here is for the line rules; ask again where they end it
  Own,   // the channel passes on in its own thread, up to `stop.At` at most; asks again there
  Over,  // the plan holds nothing more: it can be given up
};

// What the plan says the channel does at `at`, a line start where the channel stands, with the
// keys known now; plans further with the threads when the plan in hand is used up.
PlannedStep TakePlanned(ParallelPass& pass, long long at, const MarkedLines& known,
                        PlannedStop& stop);

}  // namespace toolkit::channel
