// The channel table: channels opened and closed, the files they stand for, and the failure report
// about a channel's file. The reading side is in reading.cpp, the writing side in writing.cpp, the
// bulk readers and the views of a file in bulk_lines.cpp.
#include "toolkit/channel/channels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "toolkit/channel/channel_state.h"
#include "toolkit/channel/outputs.h"
#include "toolkit/platform/platform.h"
#include "toolkit/text/failure.h"

namespace toolkit {

using namespace channel;

namespace {

// Why an empty name opens no file.
constexpr const char* kEmptyName = "an empty file name";

}  // namespace

namespace channel {

[[noreturn]] void FileFailure(const Channel& ch, const platform::Failure& failure) {
  FatalFileError(failure.message, ch.path, failure.reason);
}

void FailIf(const Channel& ch, const platform::Failure& failure) {
  if (failure.Failed()) FileFailure(ch, failure);
}

std::array<Channel, 256> channels;

}  // namespace channel

namespace {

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

bool ReadFileHead(const Text& path, std::size_t count, Text& head, long long& size) {
  head.clear();
  size = 0;
  Text resolved;
  platform::FileHandle handle;
  std::error_code error;
  if (path.empty() || platform::ResolvePath(path, resolved).Failed() ||
      !std::filesystem::is_regular_file(resolved, error) ||
      platform::OpenFile(resolved, platform::OpenMode::Read, handle).Failed())
    return false;
  bool failed = platform::FileSize(handle, size).Failed();
  head.resize(count);
  std::size_t got = 0, more = 1;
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

void CloseAllChannels(bool quiet) {
  FlushConsole();
  for (Channel& ch : channels) Release(ch, quiet);
}

}  // namespace toolkit
