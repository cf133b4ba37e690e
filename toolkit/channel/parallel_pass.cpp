// The chunks of a long stretch planned by threads, and the plan followed by the channel.
#include "toolkit/channel/parallel_pass.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "toolkit/channel/channel_state.h"
#include "toolkit/kernel/threads.h"
#include "toolkit/text/text.h"

namespace toolkit::channel {
namespace {

// The least stretch shared out, and the least a thread is given of it: on the small benchmark
// board (2 MiB) two threads took a seventh longer than one, the threads' start and end and the
// plan costing more than the pass they share.
constexpr long long kLeastStretch = 8 << 20;
constexpr long long kLeastChunk = 1 << 20;
// The stops a chunk's plan takes in at a time, so that a file of many lines for the line rules
// (LF line ends) keeps no more than a few of them in memory.
constexpr std::size_t kStopsAtOnce = 1024;
// What a thread reads of its chunk at a time, into a buffer of its own that stays in the
// processor's cache. Threads that read a file so share out the work of its pages; threads that
// each fault its pages into views of their own do not, as the system serves such faults of one
// program nearly one at a time (eight threads took as long as one on the large benchmark board).
constexpr std::size_t kThreadRead = std::size_t{256} << 10;
// Behind a chunk's last bytes the buffer holds a plain line of its own, so that the pass crosses
// the chunk's last line, which ends at the chunk's end, and stops at that line's start.
constexpr std::size_t kPadding = 256;
// How far from a chunk's nominal bound its line start is looked for.
constexpr std::size_t kBoundSearch = std::size_t{1} << 16;

bool EndsText(char c) {
  return c == 0 || c == '\n' || c == '\r' || c == kEndOfData;
}

// Where the line rules end the line that begins at `line`, as a count of its bytes with its line
// end, when that end is among the `size` bytes there; kDataEnds when character 26 comes first,
// kNotSeen when neither does (nor whether a CR or LF at the last byte is followed by LF or CR).
constexpr long long kDataEnds = -1, kNotSeen = -2;

long long LineRulesEnd(const Kernel& kernel, const char* line, std::size_t size) {
  const char* const end = line + size;
  for (const char* p = line;;) {
    p = kernel.FindLineByte(p, end);
    if (p == end) return kNotSeen;
    if (*p == kEndOfData) return kDataEnds;
    if (*p == 0) {
      ++p;
      continue;
    }
    if (p + 1 == end) return kNotSeen;
    if (*p == '\r') return p + 1 - line + (p[1] == '\n' ? 1 : 0);
    p += p[1] == '\r' ? 2 : 1;  // a line feed, and a CR right behind it, belong to the line
  }
}

// Whether the line at `line`, with `size` bytes seen, begins with the mark and its head is plain:
// then the reader of the marks, given it, takes its key as a known one when it finds it old.
bool PlainMarked(const MarkedLines& marks, const char* line, std::size_t size) {
  if (size < marks.Head || std::memcmp(line, marks.Mark.data(), marks.Mark.size()) != 0)
    return false;
  return std::none_of(line, line + marks.Head, EndsText);
}

// The first line start at or after `at`, before `end`, within kBoundSearch bytes: one behind a CR
// LF whose CR follows a byte that ends no run of text, so that the CR ends a line whatever stands
// before it. -1 when there is none.
long long LineStartNear(platform::FileHandle handle, long long at, long long end) {
  std::vector<char> bytes(kBoundSearch + 3);
  std::size_t got = 0;
  const long long from = at - 3;
  const auto wanted = static_cast<std::size_t>(
      std::min<long long>(static_cast<long long>(bytes.size()), end - from));
  if (platform::ReadFileAt(handle, from, bytes.data(), wanted, got).Failed()) return -1;
  for (std::size_t i = 0; i + 3 < got; ++i) {
    if (bytes[i + 1] == '\r' && bytes[i + 2] == '\n' && !EndsText(bytes[i]))
      return from + static_cast<long long>(i + 3);
  }
  return -1;
}

// A thread's plan of its chunk from where it has come to, until the chunk's end or kStopsAtOnce
// stops more.
void PlanChunk(const ParallelPass& pass, Chunk& chunk) {
  const Kernel& kernel = *pass.Bulk;
  std::vector<char>& buffer = chunk.Buffer;
  buffer.resize(kThreadRead + kPadding);
  long long at = chunk.PlannedTo;
  long long passed = 0;
  std::array<char, kMaxHead> head{};
  const auto stopAt = [&](PlannedStop::Kind what, long long where) -> PlannedStop& {
    PlannedStop& stop = chunk.Stops.emplace_back();
    stop.What = what;
    stop.Passed = std::exchange(passed, 0);
    stop.LastHead = head;
    stop.At = where;
    if (what != PlannedStop::Line) chunk.Finished = true;
    return stop;
  };
  while (!chunk.Finished && chunk.Stops.size() < kStopsAtOnce) {
    if (at >= chunk.End) {
      stopAt(PlannedStop::ChunkEnd, chunk.End);
      break;
    }
    const auto wanted = static_cast<std::size_t>(std::min<long long>(kThreadRead, chunk.End - at));
    std::size_t got = 0;
    if (platform::ReadFileAt(pass.Handle, at, buffer.data(), wanted, got).Failed()) {
      stopAt(PlannedStop::Rest, at);
      break;
    }
    if (got < wanted) {  // another program cut the file short meanwhile
      stopAt(PlannedStop::Rest, at).Final = true;
      break;
    }
    const bool lastBytes = at + static_cast<long long>(got) == chunk.End;
    std::size_t given = got;
    if (lastBytes) {
      std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(got), kPadding, 'x');
      given += kPadding;
    }
    const char* const from = buffer.data();
    const Stretch stretch = kernel.PassLines(from, from + given, chunk.Marks);
    passed += stretch.Passed;
    if (stretch.Passed > 0) head = stretch.LastHead;
    const auto stopped = static_cast<std::size_t>(stretch.Stop - from);
    const long long stop = at + static_cast<long long>(stopped);
    if (stretch.Why == StopReason::Edge) {
      // The next read goes on from the line in hand; the chunk's last bytes end in a whole line,
      // except where the file's last line has no line end yet.
      if (lastBytes && stopped != got) stopAt(PlannedStop::Rest, stop);
      at = stop;
      continue;
    }
    const long long ends = LineRulesEnd(kernel, stretch.Stop, std::min(got - stopped, kBufferSize));
    if (ends == kNotSeen) {
      // The line goes on beyond the bytes read: read again from its start.
      if (stopped > 0 && !lastBytes) {
        at = stop;
        continue;
      }
      stopAt(PlannedStop::Rest, stop);
      break;
    }
    PlannedStop& line = stopAt(PlannedStop::Line, stop);
    if (ends == kDataEnds) {
      chunk.Finished = true;
      break;
    }
    line.Resume = stop + ends;
    if (PlainMarked(chunk.Marks, stretch.Stop, got - stopped)) {
      line.Assumes = LineKey(chunk.Marks, stretch.Stop);
      AddKnownKey(chunk.Marks, line.Assumes);
    }
    at = line.Resume;
  }
  chunk.PlannedTo = at;
  if (chunk.Finished) std::vector<char>().swap(buffer);
}

// Plans on every chunk whose plan is used up and not finished, each in a thread of its own.
void PlanRound(ParallelPass& pass) {
  std::vector<Chunk*> due;
  for (std::size_t i = pass.First; i < pass.Chunks.size(); ++i) {
    Chunk& chunk = pass.Chunks[i];
    if (chunk.Finished || chunk.Next != chunk.Stops.size()) continue;
    chunk.Stops.clear();
    chunk.Next = 0;
    due.push_back(&chunk);
  }
  InThreads(due.size(), [&pass, &due](std::size_t part) { PlanChunk(pass, *due[part]); });
}

}  // namespace

std::unique_ptr<ParallelPass> StartParallelPass(platform::FileHandle handle, const Kernel& kernel,
                                                long long from, long long end,
                                                const MarkedLines& known) {
  const auto threads =
      std::min<long long>(static_cast<long long>(ThreadsInUse()), (end - from) / kLeastChunk);
  if (threads < 2 || end - from < kLeastStretch || std::string_view(kernel.Name) == "none")
    return nullptr;
  auto pass = std::make_unique<ParallelPass>();
  pass->Handle = handle;
  pass->Bulk = &kernel;
  long long begin = from;
  for (long long i = 1; i <= threads; ++i) {
    const long long bound =
        i == threads ? end : LineStartNear(handle, from + (end - from) / threads * i, end);
    if (bound <= begin) continue;
    Chunk& chunk = pass->Chunks.emplace_back();
    chunk.End = bound;
    chunk.PlannedTo = chunk.From = begin;
    chunk.Marks = known;
    begin = bound;
  }
  if (pass->Chunks.size() < 2) return nullptr;
  return pass;
}

PlannedStep TakePlanned(ParallelPass& pass, long long at, const MarkedLines& known,
                        PlannedStop& stop) {
  while (pass.First < pass.Chunks.size() && pass.Chunks[pass.First].End <= at) ++pass.First;
  if (pass.Over || pass.First == pass.Chunks.size()) return PlannedStep::Over;
  Chunk& chunk = pass.Chunks[pass.First];
  const bool follows =
      at == chunk.From && (chunk.AtLine || chunk.Assumes == 0 || IsKnownKey(known, chunk.Assumes));
  // A reader that left the plan (it read lines of its own, or did not take a key as known) is
  // mostly in calls of the window, which it reads line by line: the rest of the chunk is
  // passed in the channel's own thread, and the chunks after it stay as planned.
  if (!follows && !chunk.Rest) {
    chunk.Rest = chunk.Finished = true;
    chunk.Stops.clear();
    std::vector<char>().swap(chunk.Buffer);
  }
  if (chunk.Rest) {
    stop.At = chunk.End;
    return PlannedStep::Own;
  }
  if (chunk.AtLine) {
    chunk.AtLine = false;
    chunk.From = chunk.LineResume;
    chunk.Assumes = chunk.LineAssumes;
    return PlannedStep::Line;
  }
  if (chunk.Next == chunk.Stops.size()) PlanRound(pass);
  stop = chunk.Stops[chunk.Next++];
  switch (stop.What) {
    case PlannedStop::Line:
      chunk.From = stop.At;
      chunk.AtLine = true;
      chunk.LineResume = stop.Resume;
      chunk.LineAssumes = stop.Assumes;
      break;
    case PlannedStop::ChunkEnd:
      chunk.From = chunk.End;
      break;
    case PlannedStop::Rest:
      chunk.From = stop.At;
      chunk.Rest = true;
      pass.Over = stop.Final;
      break;
  }
  return PlannedStep::Move;
}

}  // namespace toolkit::channel
