#include "toolkit/line_ends.h"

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

// A block of the file. Mostly it holds no line feed, and the line in hand holds none: then every
// CR in it ends a line that cannot count, and only the length of the line after its last CR is
// needed, in case a line feed comes later in that line.
void ReadBlock(Reading& r, const char* p, std::size_t n) {
  if (r.feeds > 0 || r.afterFeed || std::memchr(p, '\n', n) != nullptr) {
    ReadBytes(r, p, n);
    return;
  }
  if (std::memchr(p, kEndOfData, n) != nullptr) {
    r.ended = true;  // the line in hand, which holds no line feed, is the last
    return;
  }
  std::size_t from = n;
  while (from > 0 && p[from - 1] != '\r') --from;
  if (from > 0) r.length = 0;
  r.afterEnd = from == n;
  r.length += n - from - static_cast<std::size_t>(std::count(p + from, p + n, '\0'));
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
