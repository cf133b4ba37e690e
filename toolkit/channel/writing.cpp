// The writing side of the channels: text put into a channel's buffer and written out to its file
// in whole lines, and the console as a write target.
#include <algorithm>
#include <cstring>
#include <vector>

#include "toolkit/channel/channel_state.h"
#include "toolkit/channel/channels.h"
#include "toolkit/platform/platform.h"
#include "toolkit/text/failure.h"

namespace toolkit {

using namespace channel;

namespace {

std::vector<char> consoleBuffer;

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
void FlushFirst(Channel& ch, bool quiet, std::size_t size) {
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

// A full buffer is written up to its last line end, so that a program stopped between two writes
// leaves its files in whole lines.
void FlushFull(Channel& ch) {
  std::size_t size = ch.pos;
  while (size > 0 && ch.buffer[size - 1] != '\n') --size;
  FlushFirst(ch, false, size == 0 ? ch.pos : size);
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

namespace channel {

void Flush(Channel& ch, bool quiet) {
  FlushFirst(ch, quiet, ch.pos);
}

}  // namespace channel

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

}  // namespace toolkit
