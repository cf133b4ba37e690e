// Numbered text-file channels 1 to 255, and the console as write target 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/kernel/kernel.h"
#include "toolkit/platform/platform.h"
#include "toolkit/text/text.h"

namespace toolkit {

// Replace writes as Output does, but to a new file that takes the file's place whole when the
// channel is closed; a failure report or a signal before that leaves the file as it was.
enum class Mode { Input, Output, Append, Replace };

// The write target that stands for the console screen.
inline constexpr int Console = 0;

// Opens `path` on a closed channel. Input needs an existing file; Output empties or creates it;
// Append writes from the end, or from the first character 26 among the last 128 bytes. Fails
// with "Bad file name or number", "File already open", "File not found", "Path not found", ...
// An Input channel finds line ends with the kernel in use (kernel.h, UseKernel) when it is
// opened.
void OpenText(double channel, const Text& path, Mode mode);

// What OpenText would fail with for `path` in `mode`, found without writing to the file or making
// one: the failure message ("File not found", "Permission denied", ...) with the system's words for
// the cause in `reason`, or an empty text when it would open. A file opened to find out is closed.
Text OpenFailure(const Text& path, Mode mode, Text& reason);

// Whether two names stand for the same file, each resolved as OpenText resolves it: the same
// file on disk when both exist; else the same name in the same directory, ignoring the case of
// a-z, when neither does. False for a name that cannot be resolved (OpenText reports it).
bool SameFile(const Text& a, const Text& b);

// The first bytes of the file at `path`, resolved as OpenText resolves it, read without a
// channel: true with up to `count` of them in `head` (fewer when the file is shorter) and the
// whole file's size in `size`, false when there is no such file, it is no regular file (a
// device, or a pipe, whose open would wait for a writer), or it cannot be read (OpenText then
// reports why).
bool ReadFileHead(const Text& path, std::size_t count, Text& head, long long& size);

// Writes out and releases the channel (a Replace channel's new file put in the file's place);
// does nothing when it is not open. Fails with "Bad file name or number" outside 1 to 255,
// "Disk full" or "Device I/O error" when the rest cannot be written, also when the system
// reports that only on closing the file.
void CloseText(double channel);

// The next line, without its end (CR, or CR LF); a lone LF is part of the line, byte 0 is
// dropped, character 26 ends the data for good. Fails with "Input past end of file" when no
// character is left or the channel is not open for Input, "Out of string space" for a line of
// more than 32767 bytes.
Text ReadLine(double channel);

// The same, into `line`, reusing its storage.
void ReadLine(double channel, Text& line);

// AtEnd and ReadLine in one step, without the copy: false when the channel is at its end, else
// true with the next line in `line`, a view into the channel's own storage that stays valid until
// the channel is next read, tested or closed. Fails as AtEnd does.
bool NextLine(double channel, std::string_view& line);

// NextLine, and then the lines behind it that stand whole in the channel's buffer as plain text
// ended by CR LF (as ReadPlainLines takes them): false when the channel is at its end, else true
// with `lines` emptied and then holding at least one line, views valid until the channel is next
// read, tested or closed. Fails as NextLine does.
bool NextLines(double channel, std::vector<std::string_view>& lines);

// What NextMarkedLine passed over besides plain lines: the marked lines with a known key, and the
// first Head bytes of the last of them (valid until the channel is next read or closed).
struct PassedLines {
  long long Count = 0;
  std::string_view LastHead;
};

enum class MarkedResult {
  Line,    // `line` holds the next marked line that is not passed over
  Passed,  // lines were passed over; the channel is not at its end yet
  End,     // the channel came to its end
};

// NextLine until a line that begins with `marks.Mark`, except that a marked line whose key is
// known (see PassLines) is passed over too and counted in `passed`. The lines before it are passed
// over without being kept: in bulk where they are plain, else by the line rules. May return
// Passed before it reaches such a line, so that the caller can take in what was passed. A regular
// file is read through views of it in windows of 4 MiB from here on; a part of it cut away
// meanwhile is the end of the data, a part added is read on. Fails as NextLine does.
MarkedResult NextMarkedLine(double channel, const MarkedLines& marks, PassedLines& passed,
                            std::string_view& line);

// The bytes of a file read whole: seen through a view of the file where it can be mapped, as
// then they need no copy, else copied into memory.
struct WholeFile {
  std::unique_ptr<char[]> Copy;
  platform::FileView View;
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile();  // gives the view up
};

// Whether bytes of a file seen through a view were lost while it was held, as another program cut
// the file short: what was read of them since cannot be trusted.
bool WasCut(const WholeFile& file);

// The first byte of a file read whole.
const char* BytesOf(const WholeFile& file);

// The whole of a regular file open on an Input channel that nothing was read from yet, read at
// once when it is made of plain lines only: each ended by CR LF, none over the text limit, no byte
// 0, character 26 or line feed among them, and the file under 4 GiB. Then true with the bytes in
// `file` and, in `ends`, where each line ends among them (its CR LF follows; the next line begins
// after it), the channel after them as if NextLine had read each one; else false with nothing
// read. Fails with "Device I/O error" when the file cannot be read.
bool ReadPlainLines(double channel, WholeFile& file, std::vector<std::uint32_t>& ends);

// Whether NextMarkedLine and ReadPlainLines see regular files through views of them (the default,
// unless the environment variable CALLSTAT_MAP is "no") or read them with ReadFile alone, as they
// read other files.
void MapInputFiles(bool map);

// True when no further character can be read from an Input channel; consumes nothing.
// Fails with "Bad file name or number" (not open) or "Bad file mode" (open for output).
bool AtEnd(double channel);

// Which line feeds in the lines read stand for lines ended by LF alone, which the line rules do
// not take as line ends: every one, or only those that neither follow nor precede a CR, leaving
// out an LF CR pair that a host may write inside a line.
enum class LineFeeds { All, Lone };

// How many line feeds of that kind the lines read so far from an Input channel held. Fails as
// AtEnd does.
long long LineFeedsRead(double channel, LineFeeds which);

// Warns on standard error when the lines read so far from an Input channel held such line feeds;
// the warning names the file and how many, from one on. Fails as AtEnd does.
void WarnOfLoneLineFeeds(double channel, LineFeeds which = LineFeeds::All);

// The size in bytes of the file open on an Input channel, as far as the system tells it (0 for a
// pipe or device). Fails as AtEnd does.
long long InputSize(double channel);

// Whether any byte was read from an Input channel, that is, whether its file held data.
// Fails as AtEnd does.
bool HeldData(double channel);

// Whether an Input channel that is at its end ended cleanly: at the end of the file, right after
// a CR LF (or with no byte at all), with no character 26. Fails as AtEnd does.
bool EndsCleanly(double channel);

// Writes text and CR LF to a channel open for Output or Append, or to the Console.
// Fails with "Bad file mode" on an Input channel, "Disk full" when the disk cannot take it.
void WriteLine(double target, std::string_view text);

// Writes the text alone; otherwise as WriteLine.
void WriteText(double target, std::string_view text);

// Writes out the console and every open channel and closes them; with `quiet`, write failures
// are passed over and the new files of Replace channels are removed (for the failure report,
// which must not fail again and keeps the files as they were).
void CloseAllChannels(bool quiet);

// Writes out what the console buffer holds.
void FlushConsole();

}  // namespace toolkit
