#include "toolkit/channel/line_ends.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "toolkit/kernel/kernel.h"
#include "toolkit/platform/platform.h"
#include "toolkit/text/failure.h"
#include "toolkit/text/quoted_name.h"

namespace toolkit {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << 16;
constexpr char kEndOfData = 26;

// Where the reading of a file stands between two blocks of its bytes.
struct Reading {
  std::size_t longest = 0;
  long long joined = 0;
  std::size_t length = 0;  // characters of the line in hand so far
  long long feeds = 0;     // line feeds among them
  bool afterFeed = false;  // the last byte was a line feed: a CR now is text as well
  bool afterEnd = false;   // the last byte was a CR that ended a line: an LF now ends it with it
  bool ended = false;      // a character 26 ended the data
};

void EndLine(Reading& r) {
  if (r.length > r.longest) r.joined += r.feeds;
  r.length = 0;
  r.feeds = 0;
}

// The bytes one by one, by the line rules.
void ReadBytes(Reading& r, const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == kEndOfData) {
      r.ended = true;
      return;
    }
    const bool afterFeed = std::exchange(r.afterFeed, false);
    if (std::exchange(r.afterEnd, false) && c == '\n') continue;
    if (c == '\r' && !afterFeed) {
      EndLine(r);
      r.afterEnd = true;
    } else if (c != 0) {
      ++r.length;
      if (c == '\n') {
        ++r.feeds;
        r.afterFeed = true;
      }
    }
  }
}

// Whether the byte at p[i], one of 26 or less, may stand in lines ended by CR LF alone: it is no
// byte 0, no character 26, and no line feed but the LF of a CR LF, the byte before the block
// being a CR when `crBefore`.
bool CrLfByte(const char* p, std::size_t i, bool crBefore) {
  const char c = p[i];
  if (c == 0 || c == kEndOfData) return false;
  return c != '\n' || (i == 0 ? crBefore : p[i - 1] == '\r');
}

// Whether the block holds no byte 0, no character 26, and no line feed but the LF of a CR LF:
// lines ended by CR LF alone, as a roster in order is made of. The kernel in use marks the bytes
// of 26 or less, 64 bytes at a time; only those are looked at.
bool OnlyCrLf(const char* p, std::size_t n, bool crBefore) {
  constexpr std::size_t kMarked = 64;
  std::uint64_t bits[kMarked];
  const Kernel& kernel = KernelInUse();
  std::size_t at = 0;
  while (n - at >= 64) {
    const std::size_t blocks = std::min(kMarked, (n - at) / 64);
    kernel.MarkLowBytes(p + at, blocks, bits);
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::uint64_t low = bits[b]; low != 0; low &= low - 1) {
        const std::size_t i = at + 64 * b + static_cast<std::size_t>(__builtin_ctzll(low));
        if (!CrLfByte(p, i, crBefore)) return false;
      }
    }
    at += 64 * blocks;
  }
  for (; at < n; ++at) {
    if (static_cast<unsigned char>(p[at]) <= 26 && !CrLfByte(p, at, crBefore)) return false;
  }
  return true;
}

// A block of the file. Mostly it is made of CR LF lines, and the line in hand holds no line feed:
// then no line ended in it can count, and only the length of the line after its last CR is
// needed, in case a line feed comes later in that line.
void ReadBlock(Reading& r, const char* p, std::size_t n) {
  if (r.feeds > 0 || r.afterFeed || !OnlyCrLf(p, n, r.afterEnd)) {
    ReadBytes(r, p, n);
    return;
  }
  std::size_t from = n;
  while (from > 0 && p[from - 1] != '\r') --from;
  if (from > 0) r.length = 0;
  if (from < n && p[from] == '\n') ++from;  // the LF of the last CR LF
  r.length += n - from;
  r.afterEnd = p[n - 1] == '\r';
}

}  // namespace

Text LinesEndInLfAlone(long long count) {
  return Counted(count, "line ends", "lines end") + " in LF alone instead of CR LF";
}

Text LinesRunOn(long long count) {
  return LinesEndInLfAlone(count) + " and " + (count == 1 ? "runs" : "run") + " on into the next";
}

Text ConvertWithUnix2dos(std::string_view name) {
  return "convert the file with unix2dos " + Text(name);
}

long long JoinedLines(const Text& path, std::size_t longest) {
  Text resolved;
  platform::FileHandle handle = -1;
  if (path.empty() || platform::ResolvePath(path, resolved).Failed() ||
      platform::OpenFile(resolved, platform::OpenMode::Read, handle).Failed()) {
    return 0;
  }
  Reading r;
  r.longest = longest;
  // The file's size bounds the reading, so that a pipe or a device is not read at all.
  long long left = 0;
  if (!platform::FileSize(handle, left).Failed()) {
    const auto block = std::make_unique<char[]>(kBlock);
    while (left > 0 && !r.ended) {
      std::size_t n = 0;
      const auto want = static_cast<std::size_t>(std::min<long long>(left, kBlock));
      if (platform::ReadFile(handle, block.get(), want, n).Failed() || n == 0) break;
      ReadBlock(r, block.get(), n);
      left -= static_cast<long long>(n);
    }
  }
  platform::CloseUnwritten(handle);
  EndLine(r);
  return r.joined;
}

void RefuseJoinedLines(const Text& path, std::size_t longest) {
  const long long joined = JoinedLines(path, longest);
  if (joined == 0) return;
  // The command names the file as it stands on disk, whatever the case of its letters.
  Text onDisk;
  if (platform::ResolvePath(path, onDisk).Failed()) onDisk = path;
  FatalFileError("Bad file mode", path,
                 LinesRunOn(joined) + "; " + ConvertWithUnix2dos(QuotedName(onDisk)));
}

}  // namespace toolkit
