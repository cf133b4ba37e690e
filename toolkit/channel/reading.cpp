// The reading side of the channels: lines taken by the exact line rules, lines shown where they
// stand in the buffer, and what the lines read say of the channel's file.
#include <cstdint>
#include <cstring>
#include <string>

#include "toolkit/channel/channel_state.h"
#include "toolkit/channel/channels.h"
#include "toolkit/channel/line_ends.h"
#include "toolkit/platform/platform.h"
#include "toolkit/text/failure.h"

namespace toolkit {

using namespace channel;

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

std::string_view LineInPlace(double channel, Channel& ch) {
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
  line = LineInPlace(channel, ch);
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

}  // namespace toolkit
