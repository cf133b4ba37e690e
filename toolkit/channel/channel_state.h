// The state of a channel, shared by the channel operations (channels.cpp, reading.cpp,
// writing.cpp) and the bulk readers and views of a file (bulk_lines.cpp); nothing else includes
// it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "toolkit/channel/channels.h"
#include "toolkit/channel/parallel_pass.h"
#include "toolkit/kernel/kernel.h"
#include "toolkit/platform/platform.h"
#include "toolkit/text/failure.h"
#include "toolkit/text/text.h"

namespace toolkit::channel {

inline constexpr std::size_t kBufferSize = 1 << 16;
inline constexpr char kEndOfData = 26;

// An Input channel's views of its file, begun by NextMarkedLine: the file's first `end` bytes are
// read through views of it, the rest with ReadFile from there.
struct Mapping {
  bool tried = false;  // NextMarkedLine began it, or found that the file cannot be seen so
  bool on = false;     // the buffer is filled from views while it is before `end`
  long long end = 0;
  platform::FileView view;
  bool fillLine = false;  // the next copy from the view is for one line
};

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
  bool endMark = false;    // Input: the data ended at a character 26
  bool crLfLast = true;    // Input: nothing was read yet, or the last line ended in CR LF
  Text scratch;            // Input: a line that NextLine could not show in the buffer
  Text path;               // the name the channel was opened by, for the standard-error line
  long lines = 0;          // Input: lines read by ReadLine and NextLine
  bool counted = true;     // Input: no line was passed over uncounted
  long lineFeeds = 0;      // Input: line feeds in the lines read
  long loneFeeds = 0;      // Input: those of them that neither follow nor precede a CR
  bool heldData = false;   // Input: a byte was read
  long long bufferAt = 0;  // Input: where in the file the buffer's first byte stands
  Mapping map;             // Input: the views of the file
  const Kernel* kernel = nullptr;  // Input: how line ends are found and lines passed in bulk
  std::size_t lineLength = 0;      // Input: the length of the last line NextLine gave
  bool repeats = false;            // Input: the line before it was as long, and both were views
  std::array<char, kMaxHead> lastHead{};  // Input: the head of the last marked line passed over
  bool passPlanned = false;               // Input: NextMarkedLine looked at a pass in parallel
  std::unique_ptr<ParallelPass> pass;     // Input: the plan of that pass, while it holds
};

// The channel table, by number: 1 to 255 are the channels; 0 is never open.
extern std::array<Channel, 256> channels;

// The open channel of that number. Fails with "Bad file name or number" when it is not open.
// Inline, as every line read asks for its channel.
inline Channel& OpenChannel(double number) {
  // Channel numbers are whole numbers in the programs; only others need rounding.
  const int n = number >= 1 && number <= 255 && number == static_cast<int>(number)
                    ? static_cast<int>(number)
                    : ToWhole(number);
  if (n < 1 || n > 255 || !channels[static_cast<std::size_t>(n)].open) {
    FatalRunError("Bad file name or number");
  }
  return channels[static_cast<std::size_t>(n)];
}

// Writes out what the buffer of a channel open for output holds. After a failed write nothing is
// kept, and what it put down behind its last line end is taken back; the failure ends the run
// unless `quiet` (for the failure report itself, which closes every channel).
void Flush(Channel& ch, bool quiet);

// The open Input channel of that number. Fails with "Bad file name or number" when it is not
// open, "Bad file mode" when it is open for output.
Channel& InputChannel(double number);

// The failure report about the channel's file: the failure's message, and its reason on the
// standard-error line.
[[noreturn]] void FileFailure(const Channel& ch, const platform::Failure& failure);

// The failure report of FileFailure when `failure` is one; nothing when the call succeeded.
void FailIf(const Channel& ch, const platform::Failure& failure);

// True when the next byte is in the buffer, which is filled again when it is all read; false
// when the data is exhausted. Fails with "Device I/O error" when the file cannot be read.
bool Fill(Channel& ch);

// True when a byte other than character 26 can be read now; clears more-data for good if not.
// Fails as Fill does.
bool MoreData(Channel& ch);

// Takes the next line of an Input channel by the line rules, into `line`, or only passes over it
// when `line` is null: the same line ends, the same end of the data, the same failure for a line
// over the text limit ("Out of string space") either way.
void TakeLine(Channel& ch, Text* line);

// The next line of an Input channel that has one: where it stands in the buffer when it lies
// whole there and ends in CR, else gathered in the channel's scratch text. Fails as TakeLine.
std::string_view LineInPlace(double channel, Channel& ch);

// Fills the buffer with ReadFile from the file's position: the count of bytes, 0 at the end.
// Fails with "Device I/O error".
long long ReadOn(Channel& ch);

// Fills the buffer with the bytes from `at`, from the view while the mapped part holds them and
// the file still does, then with ReadFile from there on: the count of bytes, 0 at the end. Fails
// as ReadOn does.
long long CopyMapped(Channel& ch, long long at);

}  // namespace toolkit::channel
