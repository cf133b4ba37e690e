// The channel table and the channel operations: open and close, lines read by the line rules and
// their views, writing, and the console as a write target. The bulk readers and the views of a
// file are in bulk_lines.cpp.
#include "toolkit/channel/channels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "toolkit/channel/channel_state.h"
#include "toolkit/channel/line_ends.h"
#include "toolkit/channel/outputs.h"
#include "toolkit/platform/platform.h"
#include "toolkit/text/failure.h"

namespace toolkit {

using namespace channel;

namespace channel {

[[noreturn]] void FileFailure(const Channel& ch, const platform::Failure& failure) {
  FatalFileError(failure.message, ch.path, failure.reason);
}

void FailIf(const Channel& ch, const platform::Failure& failure) {
  if (failure.Failed()) FileFailure(ch, failure);
}

}  // namespace channel

namespace {

// The failure report of a read past the last line: which line was asked for, and, for a file
// whose lines end in a line feed alone, how to make it readable.
[[noreturn]] void PastEnd(const Channel& ch) {
  Text reason = "Input past end of file";
  if (ch.counted) {
    reason += " reading line " + std::to_string(ch.lines + 1) + " (the file has " +
              Counted(ch.lines, "line", "lines") + ")";
  }
  if (ch.lineFeeds > 0) reason += kLfAloneHint;
  FatalFileError("Input past end of file", ch.path, reason);
}

// Why an empty name opens no file.
constexpr const char* kEmptyName = "an empty file name";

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
  if (platform::FilePosition(ch.handle, at).Failed() ||
      platform::FileSize(ch.handle, end).Failed() || at != end)
    return;
  const long long written = at - ch.offset;
  if (written <= 0 || written > static_cast<long long>(size)) return;
  auto keep = static_cast<std::size_t>(written);
  while (keep > 0 && ch.buffer[keep - 1] != '\n') --keep;
  // A cut that fails leaves the part of a line: the write's own failure is reported.
  if (static_cast<long long>(keep) < written)
    static_cast<void>(platform::CutFile(ch.handle, ch.offset + static_cast<long long>(keep)));
}

// Writes the first `size` bytes of the buffer and keeps the rest at its front. After a failed
// write nothing is kept, so that the failure report, which writes out every channel, does not
// meet the same bytes again.
void Flush(Channel& ch, bool quiet, std::size_t size) {
  if (size == 0) return;
  const platform::Failure failure = platform::WriteFile(ch.handle, ch.buffer.get(), size);
  if (failure.Failed()) {
    ch.pos = 0;
    CutToLastLine(ch, size);
    if (!quiet) FileFailure(ch, failure);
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
  platform::UnmapView(ch.map.view);
  // A failure report gives every output up, so that the board keeps the files it had.
  const platform::Failure failure = ch.mode == Mode::Replace ? FinishOutput(ch.replacement, !quiet)
                                                             : platform::CloseFile(ch.handle);
  ch.open = false;
  ch.buffer.reset();
  // A file read is whole whatever its close says; one written is not when its close fails.
  if (!quiet && ch.mode != Mode::Input) FailIf(ch, failure);
}

}  // namespace

namespace channel {

Channel& InputChannel(double number) {
  Channel& ch = OpenChannel(number);
  if (ch.mode != Mode::Input) FatalRunError("Bad file mode");
  return ch;
}

long long ReadOn(Channel& ch) {
  std::size_t n = 0;
  FailIf(ch, platform::ReadFile(ch.handle, ch.buffer.get(), kBufferSize, n));
  return static_cast<long long>(n);
}

bool Fill(Channel& ch) {
  if (ch.pos < ch.end) return true;
  const long long at = ch.bufferAt + static_cast<long long>(ch.end);
  const long long n = ch.map.on ? CopyMapped(ch, at) : ReadOn(ch);
  ch.bufferAt = at;
  ch.pos = 0;
  ch.end = static_cast<std::size_t>(n);
  if (n > 0) ch.heldData = true;
  return n > 0;
}

bool MoreData(Channel& ch) {
  if (!ch.moreData) return false;
  if (ch.pos == ch.end && !Fill(ch)) {
    ch.moreData = false;
  } else if (ch.buffer[ch.pos] == kEndOfData) {
    ch.moreData = false;
    ch.endMark = true;
  }
  return ch.moreData;
}

}  // namespace channel

namespace {

// The first byte of [p, e) that is not byte 0, eight bytes at a time: a run of zeros, as a crash
// or a preallocated file leaves in a log, is dropped at the speed of memory.
const char* SkipZeros(const char* p, const char* e) {
  while (e - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (word != 0) break;
    p += 8;
  }
  while (p < e && *p == 0) ++p;
  return p;
}

}  // namespace

namespace channel {

void TakeLine(Channel& ch, Text* line) {
  std::size_t stored = 0;
  auto keep = [&stored, &ch, line](const char* data, std::size_t size) {
    stored += size;
    if (stored > static_cast<std::size_t>(kTextLimit)) {
      FatalFileError("Out of string space", ch.path,
                     "Out of string space reading a line of more than 32767 bytes" +
                         Text(ch.lineFeeds > 0 ? kLfAloneHint : ""));
    }
    if (line != nullptr) line->append(data, size);
  };
  ch.crLfLast = false;
  bool afterCr = false;  // the last byte taken was the CR of an LF CR pair
  for (;;) {
    if (ch.pos == ch.end && !Fill(ch)) {
      ch.moreData = false;
      return;
    }
    const char* data = ch.buffer.get();
    const char* start = data + ch.pos;
    const char* stop = ch.kernel->FindLineByte(start, data + ch.end);
    if (stop != start) {
      keep(start, static_cast<std::size_t>(stop - start));
      afterCr = false;
    }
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
    if (c == 0) {
      afterCr = false;
      ch.pos = static_cast<std::size_t>(SkipZeros(data + ch.pos, data + ch.end) - data);
      continue;
    }
    // A line feed belongs to the text, and so does a carriage return right behind it.
    keep("\n", 1);
    ++ch.lineFeeds;
    const bool crBehind = Fill(ch) && ch.buffer[ch.pos] == '\r';
    if (!crBehind && !afterCr) ++ch.loneFeeds;
    afterCr = crBehind;
    if (crBehind) {
      ++ch.pos;
      keep("\r", 1);
    }
  }
}

std::string_view ViewLine(double channel, Channel& ch) {
  const char* data = ch.buffer.get();
  const char* start = data + ch.pos;
  const char* stop = ch.kernel->FindLineByte(start, data + ch.end);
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

}  // namespace channel

namespace {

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

// Refuses to open for writing a file that a channel holds open already, under whatever name.
void RefuseOpenTwice(const Text& resolved, const Text& path) {
  platform::FileId id;
  if (!platform::IdentityOfPath(resolved, id)) return;
  for (const Channel& other : channels) {
    if (other.open && other.id == id)
      FatalFileError("File already open", path, "already open as " + other.path);
  }
}

// Where appending to the file starts: at the first character 26 among its last 128 bytes, else
// at its end. Leaves the file's position there; a failure ends the run with the channel's report.
long long AppendStart(const Channel& ch, platform::FileHandle handle) {
  long long size = 0;
  FailIf(ch, platform::FileSize(handle, size));
  long long start = size;
  const auto tail = static_cast<std::size_t>(std::min<long long>(size, 128));
  char last[128];
  if (tail > 0) {
    std::size_t got = 0;
    FailIf(ch, platform::SeekFile(handle, size - static_cast<long long>(tail)));
    FailIf(ch, platform::ReadFile(handle, last, tail, got));
    // The file was cut short since its size was taken.
    if (got != tail)
      FileFailure(ch, {"Device I/O error", "the file was cut short while it was read"});
    const char* mark = static_cast<const char*>(std::memchr(last, kEndOfData, tail));
    if (mark != nullptr) start = size - static_cast<long long>(tail) + (mark - last);
  }
  FailIf(ch, platform::SeekFile(handle, start));
  return start;
}

// An open channel on `handle`, opened by `path`, with nothing read or written yet; output goes to
// the file from `offset`.
Channel StartChannel(const Text& path, Mode mode, platform::FileHandle handle, long long offset) {
  Channel ch;
  ch.open = true;
  ch.mode = mode;
  ch.handle = handle;
  ch.path = path;
  ch.buffer = std::make_unique<char[]>(kBufferSize);
  ch.offset = offset;
  ch.kernel = &KernelInUse();
  return ch;
}

}  // namespace

void OpenText(double channel, const Text& path, Mode mode) {
  const int n = ToWhole(channel);
  if (n < 1 || n > 255) FatalRunError("Bad file name or number");
  Channel& ch = channels[static_cast<size_t>(n)];
  if (ch.open) FatalFileError("File already open", path, "File already open");
  if (path.empty()) FatalFileError("Bad file name or number", path, kEmptyName);

  Text resolved;
  const platform::Failure unresolved = platform::ResolvePath(path, resolved);
  if (unresolved.Failed()) FatalFileError(unresolved.message, path, unresolved.reason);
  if (mode != Mode::Input) RefuseOpenTwice(resolved, path);
  const platform::OpenMode how = mode == Mode::Input    ? platform::OpenMode::Read
                                 : mode == Mode::Append ? platform::OpenMode::Write
                                                        : platform::OpenMode::Truncate;
  platform::FileHandle handle;
  platform::Replacement replacement;
  platform::FileId id;
  platform::Failure failure;
  if (mode == Mode::Replace) {
    failure = StartOutput(resolved, replacement, id);
    handle = replacement.handle;
  } else {
    failure = platform::OpenFile(resolved, how, handle);
  }
  if (failure.Failed()) FatalFileError(failure.message, path, failure.reason);

  ch = StartChannel(path, mode, handle, 0);
  ch.replacement = std::move(replacement);
  if (mode == Mode::Append) ch.offset = AppendStart(ch, handle);
  ch.id = mode == Mode::Replace ? id : platform::IdentityOf(handle);
}

Text OpenFailure(const Text& path, Mode mode, Text& reason) {
  if (path.empty()) {
    reason = kEmptyName;
    return "Bad file name or number";
  }
  Text resolved;
  platform::Failure failure = platform::ResolvePath(path, resolved);
  if (!failure.Failed() && mode == Mode::Input) {
    platform::FileHandle handle;
    failure = platform::OpenFile(resolved, platform::OpenMode::Read, handle);
    if (!failure.Failed()) platform::CloseUnwritten(handle);
  } else if (!failure.Failed()) {
    failure = platform::MayWrite(resolved);
  }
  reason = failure.reason;
  return failure.message;
}

bool ReadFileHead(const Text& path, std::size_t count, Text& head) {
  head.clear();
  Text resolved;
  platform::FileHandle handle;
  if (path.empty() || platform::ResolvePath(path, resolved).Failed() ||
      platform::OpenFile(resolved, platform::OpenMode::Read, handle).Failed())
    return false;
  head.resize(count);
  std::size_t got = 0, more = 1;
  bool failed = false;
  while (!failed && more > 0 && got < count) {
    failed = platform::ReadFile(handle, head.data() + got, count - got, more).Failed();
    if (!failed) got += more;
  }
  head.resize(got);
  platform::CloseUnwritten(handle);
  return !failed;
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
  Text first, second;
  if (a.empty() || b.empty() || platform::ResolvePath(a, first).Failed() ||
      platform::ResolvePath(b, second).Failed()) {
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

// NextLine for a line that is not as long as the two before it: by the line rules, through the
// buffer or the channel's scratch text. Kept out of line, so that NextLine itself stays small.
[[gnu::noinline]] bool NextLineByRules(double channel, Channel& ch, std::string_view& line) {
  if (!MoreData(ch)) return false;
  line = ViewLine(channel, ch);
  ch.repeats = line.size() == ch.lineLength && line.data() != ch.scratch.data();
  ch.lineLength = line.size();
  return true;
}

}  // namespace

bool NextLine(double channel, std::string_view& line) {
  Channel& ch = InputChannel(channel);
  // The lines of a list are often all of one length. Once two lines in turn were, the next one
  // is taken to be as long when it is plain text ended by CR LF there, in the buffer: then where
  // it ends does not hang on a search through it, and the processor can go on to the next line
  // while it checks this one. Such a line is within the text limit, as the one before was.
  const std::size_t guess = ch.lineLength;
  const char* start = ch.buffer.get() + ch.pos;
  if (ch.repeats && ch.moreData && ch.end - ch.pos >= guess + 2 && start[guess] == '\r' &&
      start[guess + 1] == '\n' && ch.kernel->IsPlain(start, guess)) {
    ch.pos += guess + 2;
    ch.crLfLast = true;
    ++ch.lines;
    line = {start, guess};
    return true;
  }
  return NextLineByRules(channel, ch, line);
}

Text ReadLine(double channel) {
  Text line;
  ReadLine(channel, line);
  return line;
}

bool AtEnd(double channel) {
  Channel& ch = InputChannel(channel);
  return !MoreData(ch);
}

long long LineFeedsRead(double channel, LineFeeds which) {
  const Channel& ch = InputChannel(channel);
  return which == LineFeeds::All ? ch.lineFeeds : ch.loneFeeds;
}

void WarnOfLoneLineFeeds(double channel, LineFeeds which) {
  const long long feeds = LineFeedsRead(channel, which);
  if (feeds == 0) return;
  Warn(InputChannel(channel).path, LinesRunOn(feeds) + "; " + Text(kConvertToCrLf));
}

long long InputSize(double channel) {
  Channel& ch = InputChannel(channel);
  long long size = 0;
  return platform::FileSize(ch.handle, size).Failed() ? 0 : size;
}

bool HeldData(double channel) {
  Channel& ch = InputChannel(channel);
  return ch.heldData;
}

bool EndsCleanly(double channel) {
  Channel& ch = InputChannel(channel);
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
