#include "toolkit/channels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/platform.h"
#include "toolkit/system.h"

namespace toolkit {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr char kEndOfData = 26;

struct Channel {
  bool open = false;
  Mode mode = Mode::Input;
  platform::FileHandle handle = -1;
  platform::Replacement replacement;  // Replace: the new file and the file it replaces
  platform::FileId id;
  std::unique_ptr<char[]> buffer;
  std::size_t pos = 0;   // Input: next byte to read; Output: bytes waiting to be written
  std::size_t end = 0;   // Input: bytes in the buffer
  long long offset = 0;  // Output and Append: where in the file the buffer's bytes go
  bool moreData = true;
  bool endMark = false;   // Input: the data ended at a character 26
  bool crLfLast = true;   // Input: nothing was read yet, or the last line ended in CR LF
  Text scratch;           // Input: a line that NextLine could not show in the buffer
  Text path;              // the name the channel was opened by, for the standard-error line
  long lines = 0;         // Input: lines read by ReadLine and NextLine
  bool counted = true;    // Input: no line was passed over uncounted
  long lineFeeds = 0;     // Input: line feeds in the lines read
  bool heldData = false;  // Input: a byte was read
};

// The failure report about the channel's file, with the system's words for the cause.
[[noreturn]] void FileFailure(const Channel& ch, std::string_view message) {
  FatalFileError(message, ch.path, platform::FailureReason());
}

// The failure report of a read past the last line: which line was asked for, and, for a file
// whose lines end in a line feed alone, how to make it readable.
[[noreturn]] void PastEnd(const Channel& ch) {
  Text reason = "Input past end of file";
  if (ch.counted) {
    reason += " reading line " + std::to_string(ch.lines + 1) + " (the file has " +
              std::to_string(ch.lines) + (ch.lines == 1 ? " line)" : " lines)");
  }
  if (ch.lineFeeds > 0) {
    reason += "; its lines end in LF alone, convert them to CR LF (for example with unix2dos)";
  }
  FatalFileError("Input past end of file", ch.path, reason);
}

std::array<Channel, 256> channels;
std::vector<char> consoleBuffer;

Channel& OpenChannel(double number) {
  // Channel numbers are whole numbers in the programs; only others need rounding.
  const int n = number >= 1 && number <= 255 && number == static_cast<int>(number)
                    ? static_cast<int>(number)
                    : ToWhole(number);
  if (n < 1 || n > 255 || !channels[static_cast<size_t>(n)].open) {
    FatalRunError("Bad file name or number");
  }
  return channels[static_cast<size_t>(n)];
}

// After a write that failed part way, takes back what it put down behind its last line end, so
// that a full disk never leaves a text file ending in part of a line. Only at the end of the file:
// bytes behind the write position are never touched.
void CutToLastLine(Channel& ch, std::size_t size) {
  long long at = 0, end = 0;
  if (!platform::FilePosition(ch.handle, at) || !platform::FileSize(ch.handle, end) || at != end)
    return;
  const long long written = at - ch.offset;
  if (written <= 0 || written > static_cast<long long>(size)) return;
  auto keep = static_cast<std::size_t>(written);
  while (keep > 0 && ch.buffer[keep - 1] != '\n') --keep;
  if (static_cast<long long>(keep) < written)
    platform::CutFile(ch.handle, ch.offset + static_cast<long long>(keep));
}

// Writes the first `size` bytes of the buffer and keeps the rest at its front. After a failed
// write nothing is kept, so that the failure report, which writes out every channel, does not
// meet the same bytes again.
void Flush(Channel& ch, bool quiet, std::size_t size) {
  if (size == 0) return;
  const Text error = platform::WriteFile(ch.handle, ch.buffer.get(), size);
  if (!error.empty()) {
    ch.pos = 0;
    CutToLastLine(ch, size);
    if (!quiet) FileFailure(ch, error);
    return;
  }
  ch.offset += static_cast<long long>(size);
  ch.pos -= size;
  std::memmove(ch.buffer.get(), ch.buffer.get() + size, ch.pos);
}

void Flush(Channel& ch, bool quiet) {
  Flush(ch, quiet, ch.pos);
}

// A full buffer is written up to its last line end, so that a program stopped between two writes
// leaves its files in whole lines.
void FlushFull(Channel& ch) {
  std::size_t size = ch.pos;
  while (size > 0 && ch.buffer[size - 1] != '\n') --size;
  Flush(ch, false, size == 0 ? ch.pos : size);
}

void Release(Channel& ch, bool quiet) {
  if (!ch.open) return;
  if (ch.mode != Mode::Input) Flush(ch, quiet);
  Text error;
  if (ch.mode != Mode::Replace) {
    error = platform::CloseFile(ch.handle);
  } else if (quiet) {
    platform::AbandonReplace(ch.replacement);
  } else {
    error = platform::CommitReplace(ch.replacement);
  }
  ch.open = false;
  ch.buffer.reset();
  // A file read is whole whatever its close says; one written is not when its close fails.
  if (!quiet && ch.mode != Mode::Input && !error.empty()) FileFailure(ch, error);
}

// True when the next byte is in the buffer; false when the data is exhausted.
bool Fill(Channel& ch) {
  if (ch.pos < ch.end) return true;
  const long long n = platform::ReadFile(ch.handle, ch.buffer.get(), kBufferSize);
  if (n < 0) FileFailure(ch, "Device I/O error");
  ch.pos = 0;
  ch.end = static_cast<std::size_t>(n);
  if (n > 0) ch.heldData = true;
  return n > 0;
}

// True when a byte other than character 26 can be read now; clears more-data for good if not.
bool MoreData(Channel& ch) {
  if (!ch.moreData) return false;
  if (!Fill(ch)) {
    ch.moreData = false;
  } else if (ch.buffer[ch.pos] == kEndOfData) {
    ch.moreData = false;
    ch.endMark = true;
  }
  return ch.moreData;
}

// Bytes that end a run of plain line text.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  t[0] = t[10] = t[13] = t[26] = true;
  return t;
}();

// The first byte of [p, e) that ends a run of line text, or e.
const char* FindSpecial(const char* p, const char* e) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: every special byte is at most 26, and such bytes are rare in text.
  const __m128i limit = _mm_set1_epi8(26);
  while (e - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int low = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v));
    while (low != 0) {
      const int i = __builtin_ctz(static_cast<unsigned>(low));
      if (kSpecial[static_cast<unsigned char>(p[i])]) return p + i;
      low &= low - 1;
    }
    p += 16;
  }
#endif
  while (p < e && !kSpecial[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// Takes the next line of an Input channel by the line rules, into `line`, or only passes over it
// when `line` is null: the same line ends, the same end of the data, the same failure for a line
// over the text limit either way.
void TakeLine(Channel& ch, Text* line) {
  std::size_t stored = 0;
  auto keep = [&stored, &ch, line](const char* data, std::size_t size) {
    stored += size;
    if (stored > static_cast<std::size_t>(kTextLimit)) {
      FatalFileError("Out of string space", ch.path,
                     "Out of string space reading a line of more than 32767 bytes");
    }
    if (line != nullptr) line->append(data, size);
  };
  ch.crLfLast = false;
  for (;;) {
    if (ch.pos == ch.end && !Fill(ch)) {
      ch.moreData = false;
      return;
    }
    const char* data = ch.buffer.get();
    const char* start = data + ch.pos;
    const char* stop = FindSpecial(start, data + ch.end);
    if (stop != start) keep(start, static_cast<std::size_t>(stop - start));
    ch.pos = static_cast<std::size_t>(stop - data);
    if (ch.pos == ch.end) continue;  // the buffer ran out inside the line
    const char c = *stop;
    if (c == kEndOfData) {  // never consumed: the data has ended for good
      ch.moreData = false;
      ch.endMark = true;
      return;
    }
    ++ch.pos;
    if (c == '\r') {
      if (Fill(ch) && ch.buffer[ch.pos] == '\n') {
        ++ch.pos;
        ch.crLfLast = true;
      }
      return;
    }
    if (c == 0) continue;
    // A line feed belongs to the text, and so does a carriage return right behind it.
    keep("\n", 1);
    ++ch.lineFeeds;
    if (Fill(ch) && ch.buffer[ch.pos] == '\r') {
      ++ch.pos;
      keep("\r", 1);
    }
  }
}

void Write(double target, std::string_view text, bool lineEnd) {
  if (ToWhole(target) == Console) {
    consoleBuffer.insert(consoleBuffer.end(), text.begin(), text.end());
    if (lineEnd) {
      consoleBuffer.push_back('\r');
      consoleBuffer.push_back('\n');
    }
    // A terminal shows each line as it is written; redirected output goes in large blocks.
    static const bool terminal = platform::OutputIsConsole();
    if (consoleBuffer.size() >= kBufferSize || (lineEnd && terminal)) {
      FlushConsole();
    }
    return;
  }
  Channel& ch = OpenChannel(target);
  if (ch.mode == Mode::Input) FatalFileError("Bad file mode", ch.path, "Bad file mode writing");
  auto put = [&ch](const char* data, std::size_t size) {
    while (size > 0) {
      if (ch.pos == kBufferSize) FlushFull(ch);
      const std::size_t n = std::min(size, kBufferSize - ch.pos);
      std::memcpy(ch.buffer.get() + ch.pos, data, n);
      ch.pos += n;
      data += n;
      size -= n;
    }
  };
  put(text.data(), text.size());
  if (lineEnd) put("\r\n", 2);
}

}  // namespace

void OpenText(double channel, const Text& path, Mode mode) {
  const int n = ToWhole(channel);
  if (n < 1 || n > 255) FatalRunError("Bad file name or number");
  Channel& ch = channels[static_cast<size_t>(n)];
  if (ch.open) FatalFileError("File already open", path, "File already open");
  if (path.empty()) FatalFileError("Bad file name or number", path, "an empty file name");

  Text resolved, error;
  if (!platform::ResolvePath(path, resolved, error))
    FatalFileError(error, path, platform::FailureReason());
  if (mode != Mode::Input) {
    platform::FileId id;
    if (platform::IdentityOfPath(resolved, id)) {
      for (const Channel& other : channels) {
        if (other.open && other.id == id)
          FatalFileError("File already open", path, "already open as " + other.path);
      }
    }
  }
  const platform::OpenMode how = mode == Mode::Input    ? platform::OpenMode::Read
                                 : mode == Mode::Append ? platform::OpenMode::Write
                                                        : platform::OpenMode::Truncate;
  platform::FileHandle handle;
  if (mode == Mode::Replace) {
    error = platform::BeginReplace(resolved, ch.replacement);
    handle = ch.replacement.handle;
  } else {
    error = platform::OpenFile(resolved, how, handle);
  }
  if (!error.empty()) FatalFileError(error, path, platform::FailureReason());
  ch.path = path;

  if (mode == Mode::Append) {
    // Writing starts at the first character 26 among the last 128 bytes, else at the end.
    long long size = 0;
    if (!platform::FileSize(handle, size)) FileFailure(ch, "Device I/O error");
    long long start = size;
    const long long tail = std::min<long long>(size, 128);
    char last[128];
    if (tail > 0) {
      if (!platform::SeekFile(handle, size - tail) ||
          platform::ReadFile(handle, last, static_cast<size_t>(tail)) != tail) {
        FileFailure(ch, "Device I/O error");
      }
      const char* mark =
          static_cast<const char*>(std::memchr(last, kEndOfData, static_cast<size_t>(tail)));
      if (mark != nullptr) start = size - tail + (mark - last);
    }
    if (!platform::SeekFile(handle, start)) FileFailure(ch, "Device I/O error");
  }

  ch.open = true;
  ch.mode = mode;
  ch.handle = handle;
  // A new file stands for the file it replaces, so that the file cannot be opened twice.
  if (mode != Mode::Replace || !platform::IdentityOfPath(resolved, ch.id))
    ch.id = platform::IdentityOf(handle);
  ch.buffer = std::make_unique<char[]>(kBufferSize);
  ch.pos = ch.end = 0;
  ch.moreData = true;
  ch.endMark = false;
  ch.crLfLast = true;
  ch.offset = 0;
  ch.lines = 0;
  ch.counted = true;
  ch.lineFeeds = 0;
  ch.heldData = false;
  if (mode == Mode::Append && !platform::FilePosition(handle, ch.offset))
    FileFailure(ch, "Device I/O error");
}

namespace {

// The directory part of a resolved name ("." for none) and its last component.
void SplitName(const Text& path, Text& dir, Text& last) {
  const std::size_t cut = path.find_last_of("/\\");
  dir = cut == Text::npos ? Text(".") : cut == 0 ? Text("/") : path.substr(0, cut);
  last = cut == Text::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool SameFile(const Text& a, const Text& b) {
  Text first, second, error;
  if (a.empty() || b.empty() || !platform::ResolvePath(a, first, error) ||
      !platform::ResolvePath(b, second, error)) {
    return false;
  }
  platform::FileId one, other;
  const bool firstExists = platform::IdentityOfPath(first, one);
  const bool secondExists = platform::IdentityOfPath(second, other);
  if (firstExists || secondExists) return firstExists && secondExists && one == other;
  Text firstDir, firstLast, secondDir, secondLast;
  SplitName(first, firstDir, firstLast);
  SplitName(second, secondDir, secondLast);
  return UpperCase(firstLast) == UpperCase(secondLast) && platform::IdentityOfPath(firstDir, one) &&
         platform::IdentityOfPath(secondDir, other) && one == other;
}

void CloseText(double channel) {
  const int n = ToWhole(channel);
  if (n < 1 || n > 255) FatalRunError("Bad file name or number");
  Release(channels[static_cast<size_t>(n)], false);
}

void ReadLine(double channel, Text& line) {
  Channel& ch = OpenChannel(channel);
  if (ch.mode != Mode::Input || !MoreData(ch)) PastEnd(ch);
  line.clear();
  TakeLine(ch, &line);
  ++ch.lines;
}

namespace {

// The next line of an Input channel that has one: where it stands in the buffer when it lies
// whole there and ends in CR, else gathered in the channel's scratch text.
std::string_view ViewLine(double channel, Channel& ch) {
  const char* data = ch.buffer.get();
  const char* start = data + ch.pos;
  const char* stop = FindSpecial(start, data + ch.end);
  if (stop + 1 < data + ch.end && *stop == '\r' && stop - start <= kTextLimit) {
    ch.pos = static_cast<std::size_t>(stop - data) + 1;
    ch.crLfLast = data[ch.pos] == '\n';
    if (ch.crLfLast) ++ch.pos;
    ++ch.lines;
    return {start, static_cast<std::size_t>(stop - start)};
  }
  ReadLine(channel, ch.scratch);
  return ch.scratch;
}

// Passes over plain lines in bulk, from a line start: lines of text without byte 0, lone line
// feeds or character 26, each ended by CR LF, for as long as the next line's first byte is plain
// text and not `first`. Stops at a line start, and a little before the buffer's end; what is left
// the exact line rules take over. Passes exactly the lines the line rules would.
void SkipPlainLines(Channel& ch, char first) {
  const char* data = ch.buffer.get();
  const char* end = data + ch.end;
  const char* lineStart = data + ch.pos;
  const char* p = lineStart;
  auto stop = [&] {
    if (lineStart != data + ch.pos) ch.crLfLast = true;
    ch.pos = static_cast<std::size_t>(lineStart - data);
  };
  while (end - p >= 16) {
    if (p - lineStart > kTextLimit) return stop();
    int low = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i limit = _mm_set1_epi8(26);
    low = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v));
#else
    for (int i = 0; i < 16; ++i) low |= (static_cast<unsigned char>(p[i]) <= 26) << i;
#endif
    const char* next = p + 16;
    while (low != 0) {
      const char* q = p + __builtin_ctz(static_cast<unsigned>(low));
      low &= low - 1;
      if (*q != '\r') {
        if (kSpecial[static_cast<unsigned char>(*q)]) return stop();  // byte 0, a lone LF, 26
        continue;  // a tab or another control byte is text
      }
      if (end - q < 3 || q[1] != '\n' || q - lineStart > kTextLimit) return stop();
      lineStart = q + 2;
      const auto head = static_cast<unsigned char>(q[2]);
      if (head == static_cast<unsigned char>(first) || kSpecial[head]) return stop();
      next = lineStart;  // the next line: look from its start
      break;
    }
    p = next;
  }
  stop();
}

}  // namespace

bool NextLineStartingWith(double channel, std::string_view prefix, std::string_view& line) {
  Channel& ch = OpenChannel(channel);
  if (ch.mode != Mode::Input) FatalRunError("Bad file mode");
  ch.counted = false;  // the lines passed over are not counted
  while (MoreData(ch)) {
    // A line's first bytes decide at once when they stand in the buffer as plain text; most lines
    // are decided by their first byte.
    const char* start = ch.buffer.get() + ch.pos;
    if (!prefix.empty() && *start != prefix[0] && !kSpecial[static_cast<unsigned char>(*start)]) {
      const std::size_t before = ch.pos;
      SkipPlainLines(ch, prefix[0]);
      if (ch.pos == before) TakeLine(ch, nullptr);
      continue;
    }
    if (ch.end - ch.pos >= prefix.size()) {
      std::size_t i = 0;
      while (i < prefix.size() && !kSpecial[static_cast<unsigned char>(start[i])] &&
             start[i] == prefix[i])
        ++i;
      if (i == prefix.size()) {
        line = ViewLine(channel, ch);
        return true;
      }
      if (!kSpecial[static_cast<unsigned char>(start[i])]) {  // plain text that differs
        TakeLine(ch, nullptr);
        continue;
      }
    }
    line = ViewLine(channel, ch);
    if (line.starts_with(prefix)) return true;
  }
  return false;
}

bool NextLine(double channel, std::string_view& line) {
  Channel& ch = OpenChannel(channel);
  if (ch.mode != Mode::Input) FatalRunError("Bad file mode");
  if (!MoreData(ch)) return false;
  line = ViewLine(channel, ch);
  return true;
}

Text ReadLine(double channel) {
  Text line;
  ReadLine(channel, line);
  return line;
}

bool AtEnd(double channel) {
  Channel& ch = OpenChannel(channel);
  if (ch.mode != Mode::Input) FatalRunError("Bad file mode");
  return !MoreData(ch);
}

void WarnOfLoneLineFeeds(double channel) {
  Channel& ch = OpenChannel(channel);
  if (ch.mode != Mode::Input) FatalRunError("Bad file mode");
  if (ch.lineFeeds == 0) return;
  const bool one = ch.lineFeeds == 1;
  Warn(ch.path, std::to_string(ch.lineFeeds) + (one ? " line ends" : " lines end") +
                    " in LF alone instead of CR LF and " + (one ? "runs" : "run") +
                    " on into the next; convert the file to CR LF line ends (for example with "
                    "unix2dos)");
}

bool HeldData(double channel) {
  Channel& ch = OpenChannel(channel);
  if (ch.mode != Mode::Input) FatalRunError("Bad file mode");
  return ch.heldData;
}

bool EndsCleanly(double channel) {
  Channel& ch = OpenChannel(channel);
  if (ch.mode != Mode::Input) FatalRunError("Bad file mode");
  return !MoreData(ch) && !ch.endMark && ch.crLfLast;
}

void WriteLine(double target, std::string_view text) {
  Write(target, text, true);
}

void WriteText(double target, std::string_view text) {
  Write(target, text, false);
}

void FlushConsole() {
  if (consoleBuffer.empty()) return;
  platform::WriteConsole(consoleBuffer.data(), consoleBuffer.size());
  consoleBuffer.clear();
}

void CloseAllChannels(bool quiet) {
  FlushConsole();
  for (Channel& ch : channels) Release(ch, quiet);
}

}  // namespace toolkit
