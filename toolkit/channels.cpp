#include "toolkit/channels.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "toolkit/platform.h"
#include "toolkit/system.h"

namespace toolkit {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;
// The window of a mapped file seen at once: large enough that mapping costs little, small enough
// that a long call log does not make the program large.
constexpr std::size_t kWindow = std::size_t{4} << 20;
constexpr char kEndOfData = 26;
// What a view gives the buffer when the line rules read a line where a pass over it stopped:
// mostly one line is read there before lines are passed over again, from the view.
constexpr std::size_t kLineFill = std::size_t{1} << 12;

// How wide the search for line ends goes: as wide as the kernel that passes lines in bulk.
enum class Search { Sse2, Avx2, Avx512 };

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
  // Input passed over by NextMarkedLine: the file's first mapEnd bytes are read through views of
  // it, the rest with ReadFile from there.
  bool mapTried = false;
  bool mapped = false;
  long long mapEnd = 0;
  platform::FileView view;
  bool fillLine = false;         // the next copy from the view is for one line (kLineFill bytes)
  Search search = Search::Sse2;  // Input: how line ends are found
  std::size_t lineLength = 0;    // Input: the length of the last line NextLine gave
  bool repeats = false;          // Input: the line before it was as long, and both were views
  std::array<char, kMaxHead> lastHead{};  // Input: the head of the last marked line passed over
};

// The failure report about the channel's file, with the system's words for the cause.
[[noreturn]] void FileFailure(const Channel& ch, std::string_view message) {
  FatalFileError(message, ch.path, platform::FailureReason());
}

// What a failure report about a file whose lines end in a line feed alone adds.
constexpr const char* kLineFeedHint =
    "; its lines end in LF alone, convert them to CR LF (for example with unix2dos)";

// The failure report of a read past the last line: which line was asked for, and, for a file
// whose lines end in a line feed alone, how to make it readable.
[[noreturn]] void PastEnd(const Channel& ch) {
  Text reason = "Input past end of file";
  if (ch.counted) {
    reason += " reading line " + std::to_string(ch.lines + 1) + " (the file has " +
              std::to_string(ch.lines) + (ch.lines == 1 ? " line)" : " lines)");
  }
  if (ch.lineFeeds > 0) reason += kLineFeedHint;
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

// The open Input channel of that number; fails as OpenChannel does, or with "Bad file mode" when
// the channel is open for output.
Channel& InputChannel(double number) {
  Channel& ch = OpenChannel(number);
  if (ch.mode != Mode::Input) FatalRunError("Bad file mode");
  return ch;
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
  platform::UnmapView(ch.view);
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

// The mapped part of the file ends at `at` at the latest, and where the file ends now; a cut can
// only make it shorter.
void CutMapping(Channel& ch, long long at) {
  long long size = 0;
  if (platform::FileSize(ch.handle, size)) at = std::min(at, size);
  ch.mapEnd = std::min(ch.mapEnd, at);
}

// Makes the view show the byte at `at` of the mapped part, and at least a buffer's worth behind
// it unless the mapped part ends sooner. False when no view can be made: the rest is read. Views
// begin at whole windows of the file and reach a buffer's worth into the next: the system keeps a
// file's pages in runs that begin at such places, and maps a whole run at a fault only into a
// view that holds all of it, so views that begin anywhere else take several times the faults.
bool ShowAt(Channel& ch, long long at) {
  const long long viewEnd = ch.view.offset + static_cast<long long>(ch.view.size);
  if (ch.view.data != nullptr && at >= ch.view.offset && at < viewEnd &&
      (viewEnd >= ch.mapEnd || viewEnd - at >= static_cast<long long>(kBufferSize))) {
    return true;
  }
  platform::UnmapView(ch.view);
  const long long unit =
      std::lcm(static_cast<long long>(kWindow), static_cast<long long>(platform::ViewAlignment()));
  const long long from = at / unit * unit;
  const auto size = static_cast<std::size_t>(
      std::min<long long>(unit + static_cast<long long>(kBufferSize), ch.mapEnd - from));
  if (platform::MapView(ch.handle, from, size, ch.view)) return true;
  ch.mapEnd = at;
  return false;
}

// Reads from `at` on with ReadFile, after the mapped part once it is read.
long long ReadOn(Channel& ch, long long at) {
  if (ch.mapped) {
    ch.mapped = false;
    platform::UnmapView(ch.view);
    if (!platform::SeekFile(ch.handle, at)) FileFailure(ch, "Device I/O error");
  }
  const long long n = platform::ReadFile(ch.handle, ch.buffer.get(), kBufferSize);
  if (n < 0) FileFailure(ch, "Device I/O error");
  return n;
}

// Copies the bytes from `at` into the buffer from the view, as far as the file still holds them.
long long CopyMapped(Channel& ch, long long at) {
  CutMapping(ch, ch.mapEnd);
  while (at < ch.mapEnd && ShowAt(ch, at)) {
    const long long viewEnd =
        std::min(ch.mapEnd, ch.view.offset + static_cast<long long>(ch.view.size));
    const std::size_t wanted = ch.fillLine ? kLineFill : kBufferSize;
    const auto n = static_cast<std::size_t>(std::min<long long>(wanted, viewEnd - at));
    std::size_t cut = 0;
    if (platform::CopyFromView(ch.view, static_cast<std::size_t>(at - ch.view.offset), n,
                               ch.buffer.get(), cut)) {
      return static_cast<long long>(n);
    }
    CutMapping(ch, ch.view.offset + static_cast<long long>(cut));
  }
  return ReadOn(ch, at);
}

// True when the next byte is in the buffer; false when the data is exhausted.
bool Fill(Channel& ch) {
  if (ch.pos < ch.end) return true;
  const long long at = ch.bufferAt + static_cast<long long>(ch.end);
  const long long n = ch.mapped && at < ch.mapEnd ? CopyMapped(ch, at) : ReadOn(ch, at);
  ch.bufferAt = at;
  ch.pos = 0;
  ch.end = static_cast<std::size_t>(n);
  if (n > 0) ch.heldData = true;
  return n > 0;
}

// True when a byte other than character 26 can be read now; clears more-data for good if not.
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

// Bytes that end a run of plain line text.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  t[0] = t[10] = t[13] = t[26] = true;
  return t;
}();

// The first byte of [p, e) that ends a run of line text, or e, sixteen bytes at a time: every
// special byte is at most 26, and such bytes are rare in text.
const char* FindSpecialSse2(const char* p, const char* e) {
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
  while (p < e && !kSpecial[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// The same, thirty-two bytes at a time.
[[gnu::target("avx2")]] const char* FindSpecialAvx2(const char* p, const char* e) {
  const __m256i limit = _mm256_set1_epi8(26);
  while (e - p >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    auto low = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, limit), v)));
    while (low != 0) {
      const int i = __builtin_ctz(low);
      if (kSpecial[static_cast<unsigned char>(p[i])]) return p + i;
      low &= low - 1;
    }
    p += 32;
  }
  return FindSpecialSse2(p, e);
}

// The same, sixty-four bytes at a time, the last ones through a masked load that reads nothing
// beyond e.
[[gnu::target("avx512f,avx512bw")]] const char* FindSpecialAvx512(const char* p, const char* e) {
  const __m512i limit = _mm512_set1_epi8(26);
  for (;;) {
    const auto left = static_cast<std::size_t>(e - p);
    const __mmask64 in = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
    __mmask64 low = _mm512_mask_cmple_epu8_mask(in, _mm512_maskz_loadu_epi8(in, p), limit);
    while (low != 0) {
      const int i = __builtin_ctzll(low);
      if (kSpecial[static_cast<unsigned char>(p[i])]) return p + i;
      low &= low - 1;
    }
    if (left <= 64) return e;
    p += 64;
  }
}

// The search for a channel opened now; the bulk kernel "none" searches as "sse2" does.
Search SearchInUse() {
  const std::string_view kernel = KernelInUse();
  return kernel == "avx512" ? Search::Avx512 : kernel == "avx2" ? Search::Avx2 : Search::Sse2;
}

// Whether the n bytes from p hold no byte of 26 or less, so none that ends a run of line text.
bool PlainSse2(const char* p, std::size_t n) {
  const __m128i limit = _mm_set1_epi8(26);
  auto low = [limit](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v)) != 0;
  };
  if (n < 16) {
    for (std::size_t i = 0; i < n; ++i) {
      if (static_cast<unsigned char>(p[i]) <= 26) return false;
    }
    return true;
  }
  for (std::size_t i = 0; i + 16 < n; i += 16) {
    if (low(p + i)) return false;
  }
  return !low(p + n - 16);  // the last sixteen, which may overlap those before
}

[[gnu::target("avx2")]] bool PlainAvx2(const char* p, std::size_t n) {
  if (n < 32) return PlainSse2(p, n);
  const __m256i limit = _mm256_set1_epi8(26);
  for (std::size_t i = 0;; i += 32) {
    const char* at = p + std::min(i, n - 32);  // the last 32 may overlap those before
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, limit), v)) != 0) return false;
    if (i + 32 >= n) return true;
  }
}

[[gnu::target("avx512f,avx512bw")]] bool PlainAvx512(const char* p, std::size_t n) {
  const __m512i limit = _mm512_set1_epi8(26);
  if (n < 64) {
    const __mmask64 in = (__mmask64{1} << n) - 1;
    return _mm512_mask_cmple_epu8_mask(in, _mm512_maskz_loadu_epi8(in, p), limit) == 0;
  }
  for (std::size_t i = 0;; i += 64) {
    const char* at = p + std::min(i, n - 64);  // the last 64 may overlap those before
    if (_mm512_cmple_epu8_mask(_mm512_loadu_si512(at), limit) != 0) return false;
    if (i + 64 >= n) return true;
  }
}

bool Plain(Search search, const char* p, std::size_t n) {
  switch (search) {
    case Search::Avx512:
      return PlainAvx512(p, n);
    case Search::Avx2:
      return PlainAvx2(p, n);
    case Search::Sse2:
      break;
  }
  return PlainSse2(p, n);
}

const char* FindSpecial(Search search, const char* p, const char* e) {
  switch (search) {
    case Search::Avx512:
      return FindSpecialAvx512(p, e);
    case Search::Avx2:
      return FindSpecialAvx2(p, e);
    case Search::Sse2:
      break;
  }
  return FindSpecialSse2(p, e);
}

// For each of `blocks` blocks of 64 bytes from p, the bits of its bytes of 26 or less.
void LowBytesSse2(const char* p, std::size_t blocks, std::uint64_t* bits) {
  const __m128i limit = _mm_set1_epi8(26);
  for (std::size_t b = 0; b < blocks; ++b, p += 64) {
    std::uint64_t low = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const auto m =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v)));
      low |= std::uint64_t{m} << (16 * i);
    }
    bits[b] = low;
  }
}

[[gnu::target("avx2")]] void LowBytesAvx2(const char* p, std::size_t blocks, std::uint64_t* bits) {
  const __m256i limit = _mm256_set1_epi8(26);
  for (std::size_t b = 0; b < blocks; ++b, p += 64) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const auto first = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, limit), v)));
    const auto second = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(w, limit), w)));
    bits[b] = std::uint64_t{first} | std::uint64_t{second} << 32;
  }
}

[[gnu::target("avx512f,avx512bw")]] void LowBytesAvx512(const char* p, std::size_t blocks,
                                                        std::uint64_t* bits) {
  const __m512i limit = _mm512_set1_epi8(26);
  for (std::size_t b = 0; b < blocks; ++b, p += 64)
    bits[b] = _mm512_cmple_epu8_mask(_mm512_loadu_si512(p), limit);
}

void LowBytes(Search search, const char* p, std::size_t blocks, std::uint64_t* bits) {
  switch (search) {
    case Search::Avx512:
      return LowBytesAvx512(p, blocks, bits);
    case Search::Avx2:
      return LowBytesAvx2(p, blocks, bits);
    case Search::Sse2:
      break;
  }
  LowBytesSse2(p, blocks, bits);
}

// Where TakePlainLines puts a line of [begin + start, begin + end): a view of it, or only where it
// ends among the bytes, which takes a quarter of the room.
void KeepLine(std::vector<std::string_view>& lines, const char* begin, std::size_t start,
              std::size_t end) {
  lines.emplace_back(begin + start, end - start);
}

void KeepLine(std::vector<std::uint32_t>& ends, const char*, std::size_t, std::size_t end) {
  ends.push_back(static_cast<std::uint32_t>(end));
}

// The plain lines from `begin`, a line start, within [begin, end): each ended by CR LF, none over
// the text limit, no byte 0, character 26 or line feed among them. Each (without its end) is put
// into `lines` by KeepLine; gives where the first line that is not plain, or not whole before
// `end`, begins (the size when there is none). The bytes are marked a few kilobytes at a time and
// the lines are cut where the marks say, so that finding one line's end does not wait for the last.
template <class Lines>
std::size_t TakePlainLines(Search search, const char* begin, const char* end, Lines& lines) {
  constexpr std::size_t kBlocks = 64;
  std::array<std::uint64_t, kBlocks> bits;
  const auto size = static_cast<std::size_t>(end - begin);
  std::size_t start = 0;  // of the line being crossed
  for (std::size_t at = 0; at < size; at += 64 * kBlocks) {
    const std::size_t whole = std::min(kBlocks, (size - at) / 64);
    LowBytes(search, begin + at, whole, bits.data());
    std::size_t blocks = whole;
    if (whole < kBlocks && at + 64 * whole < size) {  // the last bytes, fewer than a block
      std::uint64_t low = 0;
      for (std::size_t i = at + 64 * whole; i < size; ++i) {
        if (static_cast<unsigned char>(begin[i]) <= 26) low |= std::uint64_t{1} << (i % 64);
      }
      bits[blocks++] = low;
    }
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::uint64_t low = bits[b]; low != 0; low &= low - 1) {
        const std::size_t i = at + 64 * b + static_cast<std::size_t>(__builtin_ctzll(low));
        const char c = begin[i];
        if (c == '\r') {
          if (i + 1 == size || begin[i + 1] != '\n' || i - start > kTextLimit) return start;
          KeepLine(lines, begin, start, i);
          start = i + 2;
        } else if (c == '\n') {
          if (i + 1 != start) return start;  // not the end of a CR LF
        } else if (c == 0 || c == kEndOfData) {
          return start;
        }
      }
    }
  }
  return start;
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
                     "Out of string space reading a line of more than 32767 bytes" +
                         Text(ch.lineFeeds > 0 ? kLineFeedHint : ""));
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
    const char* stop = FindSpecial(ch.search, start, data + ch.end);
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
  return start;
}

// Makes the channel an open one on `handle` with nothing read or written yet; output goes to the
// file from `offset`.
void StartChannel(Channel& ch, Mode mode, platform::FileHandle handle, long long offset) {
  ch.open = true;
  ch.mode = mode;
  ch.handle = handle;
  ch.buffer = std::make_unique<char[]>(kBufferSize);
  ch.pos = ch.end = 0;
  ch.bufferAt = 0;
  ch.mapTried = ch.mapped = false;
  ch.mapEnd = 0;
  ch.moreData = true;
  ch.endMark = false;
  ch.crLfLast = true;
  ch.offset = offset;
  ch.lines = 0;
  ch.counted = true;
  ch.lineFeeds = 0;
  ch.loneFeeds = 0;
  ch.heldData = false;
  ch.search = SearchInUse();
  ch.lineLength = 0;
  ch.repeats = false;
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
  if (mode != Mode::Input) RefuseOpenTwice(resolved, path);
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

  const long long offset = mode == Mode::Append ? AppendStart(ch, handle) : 0;
  StartChannel(ch, mode, handle, offset);
  // A new file stands for the file it replaces, so that the file cannot be opened twice.
  if (mode != Mode::Replace || !platform::IdentityOfPath(resolved, ch.id))
    ch.id = platform::IdentityOf(handle);
}

Text OpenFailure(const Text& path, Mode mode, Text& reason) {
  if (path.empty()) {
    reason = "an empty file name";
    return "Bad file name or number";
  }
  Text resolved, error;
  if (!platform::ResolvePath(path, resolved, error)) {
    reason = platform::FailureReason();
    return error;
  }
  if (mode == Mode::Input) {
    platform::FileHandle handle;
    error = platform::OpenFile(resolved, platform::OpenMode::Read, handle);
    if (error.empty()) platform::CloseFile(handle);
  } else {
    error = platform::MayWrite(resolved);
  }
  reason = error.empty() ? Text() : platform::FailureReason();
  return error;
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
  const char* stop = FindSpecial(ch.search, start, data + ch.end);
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

// The line at the channel's position, which has one, by the line rules: true with it in `line`
// when it begins with `prefix`, else it is passed over without being kept. Most lines are decided
// by their first bytes where these stand in the buffer as plain text.
bool TakeLineStartingWith(double channel, Channel& ch, std::string_view prefix,
                          std::string_view& line) {
  const char* start = ch.buffer.get() + ch.pos;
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
      return false;
    }
  }
  line = ViewLine(channel, ch);
  return line.starts_with(prefix);
}

bool& MapFiles() {
  static bool map = [] {
    const char* wanted = std::getenv("CALLSTAT_MAP");
    return wanted == nullptr || std::strcmp(wanted, "no") != 0;
  }();
  return map;
}

// Starts reading the rest of a regular file through views of it, from where ReadFile has come.
void StartMapping(Channel& ch) {
  ch.mapTried = true;
  if (!MapFiles()) return;
  const long long at = ch.bufferAt + static_cast<long long>(ch.end);
  long long size = 0;
  if (!ch.moreData || !platform::FileSize(ch.handle, size) || size <= at) return;
  ch.mapEnd = size;
  ch.mapped = ShowAt(ch, at);
  if (!ch.mapped) ch.mapEnd = 0;
}

// Moves the position forward to the line start `at` in the file, in the buffer while it holds it.
void MoveTo(Channel& ch, long long at) {
  if (at <= ch.bufferAt + static_cast<long long>(ch.end)) {
    ch.pos = static_cast<std::size_t>(at - ch.bufferAt);
  } else {
    ch.bufferAt = at;
    ch.pos = ch.end = 0;
  }
}

}  // namespace

MarkedResult NextMarkedLine(double channel, const MarkedLines& marks, PassedLines& passed,
                            std::string_view& line) {
  Channel& ch = InputChannel(channel);
  ch.counted = false;  // the lines passed over are not counted
  passed.Count = 0;
  if (!ch.mapTried) StartMapping(ch);
  while (ch.moreData) {
    const long long at = ch.bufferAt + static_cast<long long>(ch.pos);
    Stretch stretch;
    long long stop = at;
    bool buffered = ch.pos < ch.end;
    if (buffered) {
      const char* data = ch.buffer.get();
      stretch = PassLines(data + ch.pos, data + ch.end, marks);
      stop = ch.bufferAt + (stretch.Stop - data);
    } else if (ch.mapped && at < ch.mapEnd && ShowAt(ch, at)) {
      const long long viewEnd =
          std::min(ch.mapEnd, ch.view.offset + static_cast<long long>(ch.view.size));
      std::size_t cut = 0;
      if (!platform::PassLinesInView(ch.view, static_cast<std::size_t>(at - ch.view.offset),
                                     static_cast<std::size_t>(viewEnd - ch.view.offset), marks,
                                     stretch, cut)) {
        CutMapping(ch, ch.view.offset + static_cast<long long>(cut));
        continue;
      }
      ch.heldData = true;
      stop = ch.view.offset + (stretch.Stop - ch.view.data);
    } else {
      if (!Fill(ch)) ch.moreData = false;
      continue;
    }
    if (stretch.Passed > 0) {
      passed.Count += stretch.Passed;
      std::memcpy(ch.lastHead.data(), stretch.LastHead.data(), marks.Head);
      passed.LastHead = {ch.lastHead.data(), marks.Head};
    }
    bool moved = stop != at;
    if (moved) {
      MoveTo(ch, stop);
      ch.crLfLast = true;
    }
    if (buffered && stretch.Why == StopReason::Edge && ch.mapped && stop < ch.mapEnd) {
      // The view goes on beyond the buffer.
      ch.bufferAt = stop;
      ch.pos = ch.end = 0;
      moved = true;
    }
    if (moved) {
      if (passed.Count > 0) return MarkedResult::Passed;
      continue;
    }
    // What cannot be passed in bulk goes by the line rules, one line at a time.
    ch.fillLine = true;
    const bool more = MoreData(ch);
    ch.fillLine = false;
    if (more && TakeLineStartingWith(channel, ch, marks.Mark, line)) return MarkedResult::Line;
  }
  return MarkedResult::End;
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

void MapInputFiles(bool map) {
  MapFiles() = map;
}

bool NextLine(double channel, std::string_view& line) {
  Channel& ch = InputChannel(channel);
  // The lines of a list are often all of one length. Once two lines in turn were, the next one
  // is taken to be as long when it is plain text ended by CR LF there, in the buffer: then where
  // it ends does not hang on a search through it, and the processor can go on to the next line
  // while it checks this one. Such a line is within the text limit, as the one before was.
  const std::size_t guess = ch.lineLength;
  const char* start = ch.buffer.get() + ch.pos;
  if (ch.repeats && ch.moreData && ch.end - ch.pos >= guess + 2 && start[guess] == '\r' &&
      start[guess + 1] == '\n' && Plain(ch.search, start, guess)) {
    ch.pos += guess + 2;
    ch.crLfLast = true;
    ++ch.lines;
    line = {start, guess};
    return true;
  }
  return NextLineByRules(channel, ch, line);
}

bool NextLines(double channel, std::vector<std::string_view>& lines) {
  lines.clear();
  std::string_view line;
  if (!NextLine(channel, line)) return false;
  lines.push_back(line);
  Channel& ch = InputChannel(channel);
  const char* data = ch.buffer.get();
  const std::size_t before = lines.size();
  const std::size_t taken = TakePlainLines(ch.search, data + ch.pos, data + ch.end, lines);
  if (taken > 0) {
    ch.pos += taken;
    ch.crLfLast = true;
    ch.lines += static_cast<long>(lines.size() - before);
  }
  return true;
}

WholeFile::~WholeFile() {
  platform::UnmapView(View);
}

bool WasCut(const WholeFile& file) {
  return platform::ViewWasCut(file.View);
}

const char* BytesOf(const WholeFile& file) {
  return file.View.data != nullptr ? file.View.data : file.Copy.get();
}

bool ReadPlainLines(double channel, WholeFile& file, std::vector<std::uint32_t>& ends) {
  Channel& ch = InputChannel(channel);
  long long fileSize = 0;
  if (ch.heldData || ch.bufferAt != 0 || ch.end != 0 || !platform::FileSize(ch.handle, fileSize) ||
      fileSize <= 0 || fileSize > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  const auto size = static_cast<std::size_t>(fileSize);
  // A view spares the copy and the fresh memory it would fill, which cost more than the reading.
  platform::FileView view;
  std::unique_ptr<char[]> bytes;
  std::size_t got = 0;
  if (MapFiles() && platform::HoldView(ch.handle, size, view)) {
    got = size;
  } else {
    bytes.reset(new char[size]);
    while (got < size) {
      const long long n = platform::ReadFile(ch.handle, bytes.get() + got, size - got);
      if (n < 0) FileFailure(ch, "Device I/O error");
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  // Most lines are longer than sixteen bytes; room that no line takes is never touched.
  ends.clear();
  ends.reserve(size / 16);
  const char* const begin = view.data != nullptr ? view.data : bytes.get();
  const char* const end = begin + got;
  // A view's bytes may be zeros where the file was cut meanwhile: such a file is not plain.
  if (TakePlainLines(ch.search, begin, end, ends) != got || got == 0 ||
      platform::ViewWasCut(view)) {
    ends.clear();
    platform::UnmapView(view);
    if (!platform::SeekFile(ch.handle, 0)) FileFailure(ch, "Device I/O error");
    return false;
  }
  // The channel reads on after the bytes taken, as it would after reading them.
  if (view.data != nullptr && !platform::SeekFile(ch.handle, static_cast<long long>(got)))
    FileFailure(ch, "Device I/O error");
  ch.lines += static_cast<long>(ends.size());
  ch.heldData = true;
  ch.crLfLast = true;
  ch.bufferAt = static_cast<long long>(got);
  file.Copy = std::move(bytes);
  file.View = view;
  return true;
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
  const bool one = feeds == 1;
  Warn(InputChannel(channel).path,
       std::to_string(feeds) + (one ? " line ends" : " lines end") +
           " in LF alone instead of CR LF and " + (one ? "runs" : "run") +
           " on into the next; convert the file to CR LF line ends (for example with unix2dos)");
}

long long InputSize(double channel) {
  Channel& ch = InputChannel(channel);
  long long size = 0;
  return platform::FileSize(ch.handle, size) ? size : 0;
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
