#include "toolkit/line_ends.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "toolkit/platform.h"
#include "toolkit/quoted_name.h"
#include "toolkit/system.h"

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

// Whether the block holds no byte 0, no character 26, and no line feed but the LF of a CR LF, the
// byte before it being a CR when `crBefore`: lines ended by CR LF alone, as a roster in order
// is made of. Sixteen bytes at a time.
bool OnlyCrLf(const char* p, std::size_t n, bool crBefore) {
  const __m128i feed = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128(), endMark = _mm_set1_epi8(kEndOfData);
  unsigned carry = crBefore ? 1 : 0;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed)));
    const auto returns = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
    const int others =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, endMark)));
    if (others != 0 || (feeds & ~(returns << 1 | carry)) != 0) return false;
    carry = returns >> 15;
  }
  for (; i < n; ++i) {
    const char c = p[i];
    if (c == 0 || c == kEndOfData || (c == '\n' && carry == 0)) return false;
    carry = c == '\r' ? 1 : 0;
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

long long JoinedLines(const Text& path, std::size_t longest) {
  Text resolved, error;
  platform::FileHandle handle = -1;
  if (path.empty() || !platform::ResolvePath(path, resolved, error) ||
      !platform::OpenFile(resolved, platform::OpenMode::Read, handle).empty()) {
    return 0;
  }
  Reading r;
  r.longest = longest;
  // The file's size bounds the reading, so that a pipe or a device is not read at all.
  long long left = 0;
  if (platform::FileSize(handle, left)) {
    const auto block = std::make_unique<char[]>(kBlock);
    while (left > 0 && !r.ended) {
      const long long n = platform::ReadFile(
          handle, block.get(), static_cast<std::size_t>(std::min<long long>(left, kBlock)));
      if (n <= 0) break;
      ReadBlock(r, block.get(), static_cast<std::size_t>(n));
      left -= n;
    }
  }
  platform::CloseFile(handle);
  EndLine(r);
  return r.joined;
}

void RefuseJoinedLines(const Text& path, std::size_t longest) {
  const long long joined = JoinedLines(path, longest);
  if (joined == 0) return;
  // The command names the file as it stands on disk, whatever the case of its letters.
  Text onDisk, error;
  if (!platform::ResolvePath(path, onDisk, error)) onDisk = path;
  const bool one = joined == 1;
  FatalFileError("Bad file mode", path,
                 std::to_string(joined) + (one ? " line ends" : " lines end") +
                     " in LF alone instead of CR LF and " + (one ? "runs" : "run") +
                     " on into the next; convert the file with unix2dos " + QuotedName(onDisk));
}

}  // namespace toolkit
