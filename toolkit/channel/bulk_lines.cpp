// The bulk readers of an Input channel and the views of a file behind them. NextLines hands out
// at once the plain lines that stand whole in the read buffer; ReadPlainLines takes a file of
// plain lines whole, through one view of it where it can be mapped; NextMarkedLine passes over
// all but the marked lines it is asked for with the kernel in use (kernel.h), over views of the
// file in windows of 4 MiB or over the read buffer. None of them reads a line otherwise than the
// line rules do: what the kernel does not cross as plain text ended by CR LF is read by the line
// rules (TakeLine), one line at a time, from the buffer, which the views fill from where the pass
// stopped. A file that another program cuts short while it is seen through views ends where it
// was cut (NextMarkedLine), or is known to be cut (WasCut); a file that grows is read on.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "toolkit/channel/channel_state.h"
#include "toolkit/channel/channels.h"
#include "toolkit/platform/platform.h"

namespace toolkit {

using namespace channel;

namespace {

// The bytes of a mapped file that one view shows besides the buffer's worth it reaches into the
// next: large enough that mapping costs little, small enough that a long call log does not make
// the program large.
constexpr std::size_t kViewSpan = std::size_t{4} << 20;
// What a view gives the buffer when the line rules read a line where a pass over it stopped:
// mostly one line is read there before lines are passed over again, from the view.
constexpr std::size_t kLineFill = std::size_t{1} << 12;

// The mapped part of the file ends at `at` at the latest, and where the file ends now; a cut can
// only make it shorter.
void CutMapping(Channel& ch, long long at) {
  long long size = 0;
  if (!platform::FileSize(ch.handle, size).Failed()) at = std::min(at, size);
  ch.map.end = std::min(ch.map.end, at);
}

// Makes the view show the byte at `at` of the mapped part, and at least a buffer's worth behind
// it unless the mapped part ends sooner. False when no view can be made: the rest is read. Views
// begin at whole multiples of kViewSpan in the file and reach a buffer's worth into the next: the
// system keeps a file's pages in runs that begin at such places, and maps a whole run at a fault
// only into a view that holds all of it, so views that begin anywhere else take several times the
// faults.
bool ShowAt(Channel& ch, long long at) {
  const long long viewEnd = ch.map.view.offset + static_cast<long long>(ch.map.view.size);
  if (ch.map.view.data != nullptr && at >= ch.map.view.offset && at < viewEnd &&
      (viewEnd >= ch.map.end || viewEnd - at >= static_cast<long long>(kBufferSize))) {
    return true;
  }
  platform::UnmapView(ch.map.view);
  const long long unit = std::lcm(static_cast<long long>(kViewSpan),
                                  static_cast<long long>(platform::ViewAlignment()));
  const long long from = at / unit * unit;
  const auto size = static_cast<std::size_t>(
      std::min<long long>(unit + static_cast<long long>(kBufferSize), ch.map.end - from));
  if (platform::MapView(ch.handle, from, size, ch.map.view)) return true;
  ch.map.end = at;
  return false;
}

// After a pass over the view: whether it lost pages to a cut of the file meanwhile, so that what
// the pass read cannot be trusted. The mapped part then ends where the pages were lost, or where
// the file ends now, and the view is given up: the next one shows the file as it is.
bool CutUnderView(Channel& ch) {
  const std::size_t lost = platform::ViewLostAt(ch.map.view);
  if (lost == ch.map.view.size) return false;
  CutMapping(ch, ch.map.view.offset + static_cast<long long>(lost));
  platform::UnmapView(ch.map.view);
  return true;
}

}  // namespace

namespace channel {

long long CopyMapped(Channel& ch, long long at) {
  CutMapping(ch, ch.map.end);
  while (at < ch.map.end && ShowAt(ch, at)) {
    const long long viewEnd =
        std::min(ch.map.end, ch.map.view.offset + static_cast<long long>(ch.map.view.size));
    const std::size_t wanted = ch.map.fillLine ? kLineFill : kBufferSize;
    const auto n = static_cast<std::size_t>(std::min<long long>(wanted, viewEnd - at));
    std::memcpy(ch.buffer.get(), ch.map.view.data + (at - ch.map.view.offset), n);
    if (!CutUnderView(ch)) return static_cast<long long>(n);
  }
  // The mapped part is read: the rest with ReadFile, from there.
  ch.map.on = false;
  platform::UnmapView(ch.map.view);
  FailIf(ch, platform::SeekFile(ch.handle, at));
  return ReadOn(ch);
}

}  // namespace channel

namespace {

// Bytes that end a run of plain line text.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  t[0] = t[10] = t[13] = t[26] = true;
  return t;
}();

// Where TakePlainLines puts a line of [begin + start, begin + end): a view of it, or only where it
// ends among the bytes, which takes a quarter of the room.
void KeepLine(std::vector<std::string_view>& lines, const char* begin, std::size_t start,
              std::size_t end) {
  lines.emplace_back(begin + start, end - start);
}

void KeepLine(std::vector<std::uint32_t>& ends, const char*, std::size_t, std::size_t end) {
  ends.push_back(static_cast<std::uint32_t>(end));
}

// The plain lines from `begin`, a line start, within [begin, end): each ended by CR LF, none over
// the text limit, no byte 0, character 26 or line feed among them. Each (without its end) is put
// into `lines` by KeepLine; gives where the first line that is not plain, or not whole before
// `end`, begins (the size when there is none). The bytes are marked a few kilobytes at a time and
// the lines are cut where the marks say, so that finding one line's end does not wait for the last.
template <class Lines>
std::size_t TakePlainLines(const Kernel& kernel, const char* begin, const char* end, Lines& lines) {
  constexpr std::size_t kBlocks = 64;
  std::array<std::uint64_t, kBlocks> bits;
  const auto size = static_cast<std::size_t>(end - begin);
  std::size_t start = 0;  // of the line being crossed
  for (std::size_t at = 0; at < size; at += 64 * kBlocks) {
    const std::size_t whole = std::min(kBlocks, (size - at) / 64);
    kernel.MarkLowBytes(begin + at, whole, bits.data());
    std::size_t blocks = whole;
    if (whole < kBlocks && at + 64 * whole < size) {  // the last bytes, fewer than a block
      std::uint64_t low = 0;
      for (std::size_t i = at + 64 * whole; i < size; ++i) {
        if (static_cast<unsigned char>(begin[i]) <= 26) low |= std::uint64_t{1} << (i % 64);
      }
      bits[blocks++] = low;
    }
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::uint64_t low = bits[b]; low != 0; low &= low - 1) {
        const std::size_t i = at + 64 * b + static_cast<std::size_t>(__builtin_ctzll(low));
        const char c = begin[i];
        if (c == '\r') {
          if (i + 1 == size || begin[i + 1] != '\n' || i - start > kTextLimit) return start;
          KeepLine(lines, begin, start, i);
          start = i + 2;
        } else if (c == '\n') {
          if (i + 1 != start) return start;  // not the end of a CR LF
        } else if (c == 0 || c == kEndOfData) {
          return start;
        }
      }
    }
  }
  return start;
}

// The line at the channel's position, which has one, by the line rules: true with it in `line`
// when it begins with `prefix`, else it is passed over without being kept. Most lines are decided
// by their first bytes where these stand in the buffer as plain text.
bool TakeLineStartingWith(double channel, Channel& ch, std::string_view prefix,
                          std::string_view& line) {
  const char* start = ch.buffer.get() + ch.pos;
  if (ch.end - ch.pos >= prefix.size()) {
    std::size_t i = 0;
    while (i < prefix.size() && !kSpecial[static_cast<unsigned char>(start[i])] &&
           start[i] == prefix[i])
      ++i;
    if (i == prefix.size()) {
      line = LineInPlace(channel, ch);
      return true;
    }
    if (!kSpecial[static_cast<unsigned char>(start[i])]) {  // plain text that differs
      TakeLine(ch, nullptr);
      return false;
    }
  }
  line = LineInPlace(channel, ch);
  return line.starts_with(prefix);
}

bool& MapFiles() {
  static bool map = [] {
    const char* wanted = std::getenv("CALLSTAT_MAP");
    return wanted == nullptr || std::strcmp(wanted, "no") != 0;
  }();
  return map;
}

// Starts reading the rest of a regular file through views of it, from where ReadFile has come.
void StartMapping(Channel& ch) {
  ch.map.tried = true;
  if (!MapFiles()) return;
  const long long at = ch.bufferAt + static_cast<long long>(ch.end);
  long long size = 0;
  if (!ch.moreData || platform::FileSize(ch.handle, size).Failed() || size <= at) return;
  ch.map.end = size;
  ch.map.on = ShowAt(ch, at);
  if (!ch.map.on) ch.map.end = 0;
}

// Moves the position forward to the line start `at` in the file, in the buffer while it holds it.
void MoveTo(Channel& ch, long long at) {
  if (at <= ch.bufferAt + static_cast<long long>(ch.end)) {
    ch.pos = static_cast<std::size_t>(at - ch.bufferAt);
  } else {
    ch.bufferAt = at;
    ch.pos = ch.end = 0;
  }
}

// The marked lines of known keys that a pass went over, added to those passed in this call.
void TakePassed(Channel& ch, const MarkedLines& marks, PassedLines& passed, long long count,
                const std::array<char, kMaxHead>& head) {
  if (count == 0) return;
  passed.Count += count;
  std::memcpy(ch.lastHead.data(), head.data(), marks.Head);
  passed.LastHead = {ch.lastHead.data(), marks.Head};
}

enum class OwnStep {
  Moved,    // the position moved on over lines passed
  Again,    // nothing moved, but the next step may go on: ask again
  ByRules,  // the line here is for the line rules
};

// A pass in the channel's own thread from `at`, over no byte from `limit` on: over the buffer
// while it holds bytes, else over a view of the mapped part, else the buffer is filled.
OwnStep PassOwn(Channel& ch, const MarkedLines& marks, PassedLines& passed, long long at,
                long long limit) {
  Stretch stretch;
  long long stop = at;
  const bool buffered = ch.pos < ch.end;
  if (buffered) {
    const char* data = ch.buffer.get();
    const auto end =
        static_cast<std::size_t>(std::min(static_cast<long long>(ch.end), limit - ch.bufferAt));
    stretch = ch.kernel->PassLines(data + ch.pos, data + end, marks);
    stop = ch.bufferAt + (stretch.Stop - data);
  } else if (ch.map.on && at < ch.map.end && ShowAt(ch, at)) {
    const long long viewEnd = std::min(
        {ch.map.end, ch.map.view.offset + static_cast<long long>(ch.map.view.size), limit});
    const char* data = ch.map.view.data;
    const long long from = ch.map.view.offset;
    stretch = ch.kernel->PassLines(data + (at - from), data + (viewEnd - from), marks);
    if (CutUnderView(ch)) return OwnStep::Again;
    ch.heldData = true;
    stop = from + (stretch.Stop - data);
  } else {
    if (!Fill(ch)) ch.moreData = false;
    return OwnStep::Again;
  }
  TakePassed(ch, marks, passed, stretch.Passed, stretch.LastHead);
  bool moved = stop != at;
  if (moved) {
    MoveTo(ch, stop);
    ch.crLfLast = true;
  }
  if (buffered && stretch.Why == StopReason::Edge && ch.map.on && stop < ch.map.end) {
    // The view goes on beyond the buffer.
    ch.bufferAt = stop;
    ch.pos = ch.end = 0;
    moved = true;
  }
  return moved ? OwnStep::Moved : OwnStep::ByRules;
}

}  // namespace

MarkedResult NextMarkedLine(double channel, const MarkedLines& marks, PassedLines& passed,
                            std::string_view& line) {
  Channel& ch = InputChannel(channel);
  ch.counted = false;  // the lines passed over are not counted
  passed.Count = 0;
  if (!ch.map.tried) StartMapping(ch);
  if (!ch.passPlanned && ch.map.on) {
    ch.passPlanned = true;
    ch.pass = StartParallelPass(ch.handle, *ch.kernel, ch.bufferAt + static_cast<long long>(ch.pos),
                                ch.map.end, marks);
  }
  while (ch.moreData) {
    const long long at = ch.bufferAt + static_cast<long long>(ch.pos);
    PlannedStep step = PlannedStep::Own;
    long long limit = std::numeric_limits<long long>::max();
    if (ch.pass) {
      PlannedStop planned;
      step = ch.map.on ? TakePlanned(*ch.pass, at, marks, planned) : PlannedStep::Over;
      if (step == PlannedStep::Over) ch.pass.reset();
      if (step == PlannedStep::Move) {
        // A file cut short since the threads read it ends where it was cut, as the pass in the
        // channel's own thread, which goes on without the plan, finds it.
        CutMapping(ch, ch.map.end);
        if (planned.At > ch.map.end) {
          ch.pass.reset();
          continue;
        }
        // The passed lines of whole stretches and chunks are taken together, up to a line that
        // the line rules read.
        TakePassed(ch, marks, passed, planned.Passed, planned.LastHead);
        if (planned.At != at) {
          MoveTo(ch, planned.At);
          ch.crLfLast = true;
          ch.heldData = true;
        }
        continue;
      }
      if (step == PlannedStep::Own) limit = planned.At;
    }
    if (step != PlannedStep::Line) {
      const OwnStep own = PassOwn(ch, marks, passed, at, limit);
      if (own == OwnStep::Moved && passed.Count > 0) return MarkedResult::Passed;
      if (own != OwnStep::ByRules) continue;
    }
    // What cannot be passed in bulk goes by the line rules, one line at a time.
    ch.map.fillLine = true;
    const bool more = MoreData(ch);
    ch.map.fillLine = false;
    if (more && TakeLineStartingWith(channel, ch, marks.Mark, line)) return MarkedResult::Line;
  }
  return MarkedResult::End;
}

void MapInputFiles(bool map) {
  MapFiles() = map;
}

bool NextLines(double channel, std::vector<std::string_view>& lines) {
  lines.clear();
  std::string_view line;
  if (!NextLine(channel, line)) return false;
  lines.push_back(line);
  Channel& ch = InputChannel(channel);
  const char* data = ch.buffer.get();
  const std::size_t before = lines.size();
  const std::size_t taken = TakePlainLines(*ch.kernel, data + ch.pos, data + ch.end, lines);
  if (taken > 0) {
    ch.pos += taken;
    ch.crLfLast = true;
    ch.lines += static_cast<long>(lines.size() - before);
  }
  return true;
}

WholeFile::~WholeFile() {
  platform::UnmapView(View);
}

bool WasCut(const WholeFile& file) {
  return platform::ViewLostAt(file.View) != file.View.size;
}

const char* BytesOf(const WholeFile& file) {
  return file.View.data != nullptr ? file.View.data : file.Copy.get();
}

bool ReadPlainLines(double channel, WholeFile& file, std::vector<std::uint32_t>& ends) {
  Channel& ch = InputChannel(channel);
  long long fileSize = 0;
  if (ch.heldData || ch.bufferAt != 0 || ch.end != 0 ||
      platform::FileSize(ch.handle, fileSize).Failed() || fileSize <= 0 ||
      fileSize > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  const auto size = static_cast<std::size_t>(fileSize);
  // A view spares the copy and the fresh memory it would fill, which cost more than the reading.
  platform::FileView view;
  std::unique_ptr<char[]> bytes;
  std::size_t got = 0;
  if (MapFiles() && platform::MapView(ch.handle, 0, size, view)) {
    got = size;
  } else {
    bytes.reset(new char[size]);
    while (got < size) {
      std::size_t n = 0;
      FailIf(ch, platform::ReadFile(ch.handle, bytes.get() + got, size - got, n));
      if (n == 0) break;
      got += n;
    }
  }
  // Most lines are longer than sixteen bytes; room that no line takes is never touched.
  ends.clear();
  ends.reserve(size / 16);
  const char* const begin = view.data != nullptr ? view.data : bytes.get();
  const char* const end = begin + got;
  // A view's bytes may be zeros where the file was cut meanwhile: such a file is not plain.
  if (TakePlainLines(*ch.kernel, begin, end, ends) != got || got == 0 ||
      platform::ViewLostAt(view) != view.size) {
    ends.clear();
    platform::UnmapView(view);
    FailIf(ch, platform::SeekFile(ch.handle, 0));
    return false;
  }
  // The channel reads on after the bytes taken, as it would after reading them.
  if (view.data != nullptr) FailIf(ch, platform::SeekFile(ch.handle, static_cast<long long>(got)));
  ch.lines += static_cast<long>(ends.size());
  ch.heldData = true;
  ch.crLfLast = true;
  ch.bufferAt = static_cast<long long>(got);
  file.Copy = std::move(bytes);
  file.View = view;
  return true;
}

}  // namespace toolkit
