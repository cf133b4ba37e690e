// File channels: the byte rules of line reading, the end test, writing, appending behind a
// character 26, file-name case, and the failure of every misuse.
#include "toolkit/channel/channels.h"

#include <gtest/gtest.h>

// File modes, users and limits on open files exist on POSIX only.
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "child.h"
#include "harness.h"
#include "kernels.h"

namespace {

using child::Fails;
using toolkit::AtEnd;
using toolkit::CloseText;
using toolkit::Mode;
using toolkit::OpenText;
using toolkit::ReadLine;
using toolkit::Text;
using toolkit::WriteLine;
using toolkit::WriteText;

using Lines = std::vector<std::string>;

// The size of a channel's read buffer: lines and line ends that straddle it must read the same.
constexpr size_t kBuffer = 1 << 16;

class Channels : public ::testing::Test {
 protected:
  void TearDown() override {
    toolkit::CloseAllChannels(true);
    harness::RemoveTree(dir);
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  std::string Make(const std::string& name, const std::string& bytes) const {
    harness::WriteFile(dir, name, bytes);
    return Path(name);
  }

  // Every line of a file, read on channel 1 while AtEnd is false.
  Lines ReadAll(const std::string& bytes) const {
    const std::string path = Make("in.txt", bytes);
    OpenText(1, path, Mode::Input);
    Lines lines;
    while (!AtEnd(1)) lines.push_back(ReadLine(1));
    CloseText(1);
    return lines;
  }

  std::vector<std::string> Names() const { return harness::Names(dir); }

  // Each input, written to "in.txt", gives through NextMarkedLine with every kernel, mapped and
  // read, the marked lines that the line rules give.
  void ExpectPassedAsByTheLineRules(const std::vector<std::string>& inputs,
                                    const toolkit::MarkedLines& marks) const;

  std::string dir = harness::MakeTempDir();
};

std::string Bytes(const char* data, size_t size) {
  return std::string(data, size);
}

struct ReadCase {
  std::string bytes;
  Lines lines;
};

TEST_F(Channels, ReadLineByteRules) {
  const ReadCase cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      {"A\nB\r\n", {"A\nB"}},              // a lone LF is text
      {"A\n\rB\r\n", {"A\n\rB"}},          // and so is a CR right behind it
      {"A\n\r\r\n", {"A\n\r"}},            // the next CR ends the line again
      {"A\nB\nC\n", {"A\nB\nC\n"}},        // LF-separated lines are one line
      {"A\r\n\r\nB\r\n", {"A", "", "B"}},  // two CR LF give an empty line
      {"\r\n", {""}},                      //
      {"A\r\r\n", {"A", ""}},              // a CR not followed by LF leaves the next byte
      {"A\r\rB", {"A", "", "B"}},          //
      {Bytes("A\0B\r\n", 5), {"AB"}},      // byte 0 is dropped
      {Bytes("\0\0\r\n\0", 5), {"", ""}},  //
      {Bytes("\0", 1), {""}},              // a line of only a dropped byte is empty
      {"A\r\n\x1a"
       "B\r\n",
       {"A"}},  // character 26 ends the data for good
      {"A\x1a"
       "B",
       {"A"}},                 //
      {"A\r\x1a\r\n", {"A"}},  //
      {"\x1a"
       "A",
       {}},                                            //
      {"", {}},                                        // an empty file is at its end at once
      {"A", {"A"}},                                    // no final line end
      {"A\r\nB", {"A", "B"}},                          //
      {"A\r", {"A"}},                                  //
      {"A\n", {"A\n"}},                                //
      {"\xff\x7f\x1b\t\x01", {"\xff\x7f\x1b\t\x01"}},  // other bytes are stored unchanged
  };
  kernels::ForEach([&](const std::string& kernel) {
    for (const ReadCase& c : cases) {
      EXPECT_EQ(ReadAll(c.bytes), c.lines)
          << kernel << " bytes: " << testing::PrintToString(c.bytes);
    }
  });
}

// Every line of a file read on channel 1 with NextLine, or NextLines when `batched`, and whether
// it ended cleanly.
Lines ViewAll(const std::string& path, bool& clean, bool batched = false) {
  OpenText(1, path, Mode::Input);
  Lines lines;
  std::string_view line;
  std::vector<std::string_view> batch;
  while (batched ? toolkit::NextLines(1, batch) : toolkit::NextLine(1, line)) {
    if (!batched) batch = {line};
    lines.insert(lines.end(), batch.begin(), batch.end());
  }
  clean = toolkit::EndsCleanly(1);
  CloseText(1);
  return lines;
}

// Two lines of one length, then a line of that length with one low byte at each place in it:
// every kernel, reading by the line rules or handing out views, ends the line at that byte
// alone, whatever the byte's place in the blocks it scans and whatever the lines before it.
TEST_F(Channels, EveryKernelReadsALowByteAlikeWhereverItStands) {
  struct Low {
    char byte;
    const char* what;  // what it does to the line it stands in
  } const lows[] = {{'\r', "ends"},      {'\n', "is kept"},   {'\0', "is dropped"},
                    {'\t', "is kept"},   {'\x01', "is kept"}, {'\x19', "is kept"},
                    {'\x1b', "is kept"}, {'\xff', "is kept"}};
  std::string bytes;
  Lines expected;
  for (size_t length : {1, 15, 16, 17, 33, 63, 64, 65, 129}) {
    const std::string same(length, 's');
    for (const Low& low : lows) {
      for (size_t at = 0; at < length; ++at) {
        // A line feed last would take the CR behind it along into the line.
        if (low.byte == '\n' && at + 1 == length) continue;
        const std::string before(at, 'a'), after(length - at - 1, 'b');
        bytes += same + "\r\n" + same + "\r\n" + before + low.byte + after + "\r\nz\r\n";
        expected.insert(expected.end(), {same, same});
        if (low.byte == '\r') {
          expected.insert(expected.end(), {before, after});
        } else if (low.byte == '\0') {
          expected.push_back(before + after);
        } else {
          expected.push_back(before + low.byte + after);
        }
        expected.push_back("z");
      }
    }
  }
  // Character 26 ends the data wherever it stands.
  std::vector<std::pair<std::string, Lines>> ended;
  for (size_t length : {1, 15, 16, 64, 100}) {
    const std::string same(length, 's');
    for (size_t at : {size_t{0}, length / 2, length - 1}) {
      const std::string before(at, 'a');
      ended.push_back({same + "\r\n" + same + "\r\n" + before + "\x1a" +
                           std::string(length - at - 1, 'b') + "\r\nz\r\n",
                       {same, same}});
      if (at > 0) ended.back().second.push_back(before);
    }
  }
  kernels::ForEach([&](const std::string& kernel) {
    bool clean = false;
    for (const bool batched : {false, true}) {
      EXPECT_EQ(ViewAll(Make("in.txt", bytes), clean, batched), expected) << kernel << batched;
      EXPECT_TRUE(clean) << kernel;
    }
    EXPECT_EQ(ReadAll(bytes), expected) << kernel;
    for (const auto& [data, lines] : ended) {
      for (const bool batched : {false, true}) {
        EXPECT_EQ(ViewAll(Make("in.txt", data), clean, batched), lines) << kernel << batched;
        EXPECT_FALSE(clean) << kernel;
      }
      EXPECT_EQ(ReadAll(data), lines) << kernel;
    }
  });
}

// Many lines of one length, which straddle the read buffer's edges at every place, and the ends
// a file of them may have: read alike by every kernel, with views and by the line rules.
TEST_F(Channels, LinesOfOneLengthReadAlikeAcrossTheReadBuffer) {
  struct Ending {
    std::string bytes;
    Lines lines;  // the lines it adds
    bool clean;
  } const endings[] = {
      {"", {}, true},
      {"tail\r\n", {"tail"}, true},  // a shorter line last
      {"tail", {"tail"}, false},     // without a line end
      {"tail\r", {"tail"}, false},   // with a CR alone
      // '#' stands for a run of '#' as long as the lines before.
      {"#\rx\r\n", {"#", "x"}, true},  // a line as long ended by a CR alone
      {"#\r", {"#"}, false},
      {"#", {"#"}, false},
      {"#\x1a\r\n", {"#"}, false},  // character 26 where the CR would stand
  };
  auto as = [](std::string text, size_t length) {
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + length))
      text.replace(at, 1, std::string(length, '#'));
    return text;
  };
  for (size_t length : {0, 62, 98, 99, 100, 101, 127}) {
    std::string bytes;
    Lines lines;
    for (int i = 0; bytes.size() < 3 * kBuffer + 1000; ++i) {  // whole lines after the last edge
      std::string line = std::to_string(i);  // each line its own, so that none is read twice
      line.resize(length, static_cast<char>('a' + i % 26));
      bytes += line + "\r\n";
      lines.push_back(line);
    }
    for (const Ending& ending : endings) {
      if (length == 0 && ending.bytes.starts_with('#')) continue;  // no line as long to show
      Lines expected = lines;
      for (const std::string& line : ending.lines) expected.push_back(as(line, length));
      const std::string path = Make("in.txt", bytes + as(ending.bytes, length));
      kernels::ForEach([&](const std::string& kernel) {
        bool clean = false;
        for (const bool batched : {false, true}) {
          EXPECT_EQ(ViewAll(path, clean, batched), expected) << kernel << " " << length << batched;
          EXPECT_EQ(clean, ending.clean) << kernel << " " << length;
        }
        EXPECT_EQ(ReadAll(bytes + as(ending.bytes, length)), expected) << kernel << " " << length;
      });
    }
  }
}

// `size` bytes of 100-byte lines, the last one cut short and without its line end.
std::string Filler(size_t size) {
  std::string text;
  while (text.size() < size) text += text.size() % 100 == 98 ? "\r\n" : "x";
  text.resize(size);
  if (text.back() == '\r') text.back() = 'x';
  return text;
}

// NextMarkedLine with no key known: the next line that begins with `mark`.
bool NextStartingWith(double channel, std::string_view mark, std::string_view& line) {
  toolkit::MarkedLines marks;
  marks.Mark = mark;
  marks.Head = mark.size();
  toolkit::PassedLines passed;
  for (;;) {
    const toolkit::MarkedResult found = toolkit::NextMarkedLine(channel, marks, passed, line);
    if (found != toolkit::MarkedResult::Passed) return found == toolkit::MarkedResult::Line;
  }
}

// NextLine gives the lines ReadLine gives; NextMarkedLine those of them that begin with the
// mark, having passed over the others, whatever bytes they hold.
TEST_F(Channels, LineViewsAndSkippingReadTheSameLines) {
  std::vector<std::string> inputs = {
      "A\r\n--B\r\n",
      "--\r\n-\r\n---\r\n",
      "A\n--B\r\n--C",                  // a lone LF does not start a line
      "A\n\r--B\r\n--C\r\n",            // nor does a CR right behind a LF
      "A\r--B\r\r--C",                  // CR alone ends a line
      Bytes("\0--A\r\n-\0-B\r\n", 11),  // byte 0 is dropped before the test
      "x\r\n--A\x1a\r\n--B\r\n",        // nothing after a character 26
      "--A\n\r\n--B",
      "",
      "--",
      Filler(kBuffer - 3) + "\r\n--A\r\nx\r\n--B",  // line ends across the buffer
      Filler(kBuffer - 2) + "\r\n--A\r\n",
      Filler(kBuffer - 1) + "\r\n--A\r\n",
      Filler(kBuffer - 4) + "\r\n-" + "-A\r\n",
  };
  for (int i = 0; i < 400; ++i)
    inputs[0] += (i % 7 == 0 ? "--call " : "  line ") + std::to_string(i) + "\r\n";
  for (const std::string& bytes : inputs) {
    const Lines all = ReadAll(bytes);
    Lines headers, viewed, batched, skipped;
    for (const std::string& line : all) {
      if (line.starts_with("--")) headers.push_back(line);
    }
    OpenText(1, Path("in.txt"), Mode::Input);
    std::string_view line;
    while (toolkit::NextLine(1, line)) viewed.emplace_back(line);
    CloseText(1);
    // In batches, with a line now and then read by the other means in between.
    OpenText(1, Path("in.txt"), Mode::Input);
    std::vector<std::string_view> batch;
    for (int i = 0; toolkit::NextLines(1, batch); ++i) {
      batched.insert(batched.end(), batch.begin(), batch.end());
      if (i % 3 == 1 && toolkit::NextLine(1, line)) batched.emplace_back(line);
      if (i % 3 == 2 && !AtEnd(1)) batched.push_back(ReadLine(1));
    }
    CloseText(1);
    OpenText(1, Path("in.txt"), Mode::Input);
    while (NextStartingWith(1, "--", line)) skipped.emplace_back(line);
    EXPECT_TRUE(AtEnd(1));
    CloseText(1);
    EXPECT_EQ(viewed, all) << testing::PrintToString(bytes.substr(0, 40));
    EXPECT_EQ(batched, all) << testing::PrintToString(bytes.substr(0, 40));
    EXPECT_EQ(skipped, headers) << testing::PrintToString(bytes.substr(0, 40));
  }
}

// The lines of a file read at once, from where ReadPlainLines says each one ends.
Lines WholeLines(const toolkit::WholeFile& file, const std::vector<std::uint32_t>& ends) {
  Lines lines;
  std::size_t start = 0;
  for (const std::uint32_t end : ends) {
    lines.emplace_back(toolkit::BytesOf(file) + start, end - start);
    start = end + 2;  // behind its CR LF
  }
  return lines;
}

TEST_F(Channels, AFileOfPlainLinesIsReadAtOnceAndAnyOtherLineByLine) {
  struct Case {
    std::string bytes;
    bool atOnce;
  } cases[] = {
      {"A\r\n\r\nBC\r\n", true},
      {std::string(static_cast<size_t>(toolkit::kTextLimit), 'L') + "\r\nB\r\n", true},
      {"", false},
      {"A\r\nB", false},                          // the last line has no end
      {"A\r\nB\r", false},                        // nor a whole one
      {"A\rB\r\n", false},                        // a CR alone ends a line
      {"A\nB\r\n", false},                        // a lone LF stays in the line
      {Bytes("A\0B\r\n", 5), false},              // byte 0 is dropped
      {"A\r\n\x1a\r\nB\r\n", false},              // character 26 ends the data
      {Filler(kBuffer + 5) + "\r\nA\r\n", true},  // over the read buffer
  };
  // Seen through a view of the file where it can be mapped, and copied.
  for (const bool map : {true, false}) {
    const kernels::Mapped way(map);
    for (const Case& c : cases) {
      const std::string what =
          testing::PrintToString(c.bytes.substr(0, 40)) + (map ? " mapped" : "");
      const Lines expected = ReadAll(c.bytes);  // which writes the file
      OpenText(1, Path("in.txt"), Mode::Input);
      while (!AtEnd(1)) ReadLine(1);
      const bool clean = toolkit::EndsCleanly(1);
      CloseText(1);
      OpenText(1, Path("in.txt"), Mode::Input);
      EXPECT_EQ(toolkit::InputSize(1), static_cast<long long>(c.bytes.size()));
      toolkit::WholeFile data;
      std::vector<std::uint32_t> ends;
      EXPECT_EQ(toolkit::ReadPlainLines(1, data, ends), c.atOnce) << what;
      Lines lines = WholeLines(data, ends);
      std::string_view line;
      while (toolkit::NextLine(1, line)) lines.emplace_back(line);
      EXPECT_EQ(lines, expected) << what;
      EXPECT_EQ(toolkit::EndsCleanly(1), clean) << what;
      CloseText(1);
    }
  }
  // A line over the text limit fails as it does when read line by line.
  Make("in.txt", std::string(static_cast<size_t>(toolkit::kTextLimit) + 1, 'L') + "\r\n");
  EXPECT_TRUE(Fails(
      [&] {
        OpenText(1, Path("in.txt"), Mode::Input);
        toolkit::WholeFile data;
        std::vector<std::uint32_t> ends;
        if (toolkit::ReadPlainLines(1, data, ends)) return;
        std::string_view line;
        while (toolkit::NextLine(1, line)) {
        }
      },
      "Out of string space"));
}

// Whether a file is read at once: it holds lines, each ended by CR LF, and none holds a CR, a line
// feed, byte 0 or character 26 or is over the text limit.
bool PlainLines(const std::string& bytes) {
  if (bytes.empty() || !bytes.ends_with("\r\n")) return false;
  for (size_t start = 0; start < bytes.size();) {
    const size_t stop = bytes.find("\r\n", start);
    const std::string line = bytes.substr(start, stop - start);
    if (line.find_first_of(std::string("\r\n\0\x1a", 4)) != std::string::npos ||
        line.size() > static_cast<size_t>(toolkit::kTextLimit))
      return false;
    start = stop + 2;
  }
  return true;
}

// Lines of every length up to 130, across blocks of 64 bytes and pages of 4096, with one byte put
// in at the places where the edges of those fall: every kernel reads the file at once exactly
// when its lines are plain, and the same lines either way.
TEST_F(Channels, EveryKernelReadsAFileAtOnceWhenItsLinesArePlain) {
  std::string plain;
  for (size_t i = 0; plain.size() < 20000; ++i) {
    std::string line(i % 131, static_cast<char>('a' + i % 26));
    if (line.size() > 3) line[line.size() / 2] = '\t';  // low, but plain text
    plain += line + "\r\n";
  }
  std::vector<std::string> inputs = {plain};
  for (size_t at : {size_t{0}, size_t{1}, size_t{62}, size_t{63}, size_t{64}, size_t{65},
                    size_t{4094}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{8191},
                    size_t{8192}, plain.size() - 2, plain.size() - 1}) {
    for (const char byte : {'\r', '\n', '\0', '\x1a', '\t', 'x'}) {
      std::string bytes = plain;
      bytes[at] = byte;
      inputs.push_back(bytes);
    }
  }
  for (const std::string& bytes : inputs) {
    const Lines expected = ReadAll(bytes);  // which writes the file
    kernels::ForEachRead([&](const std::string& kernel, bool map) {
      OpenText(1, Path("in.txt"), Mode::Input);
      toolkit::WholeFile data;
      std::vector<std::uint32_t> ends;
      EXPECT_EQ(toolkit::ReadPlainLines(1, data, ends), PlainLines(bytes))
          << kernel << (map ? " mapped" : "");
      Lines lines = WholeLines(data, ends);
      std::string_view line;
      while (toolkit::NextLine(1, line)) lines.emplace_back(line);
      EXPECT_EQ(lines, expected) << kernel << (map ? " mapped" : "");
      CloseText(1);
    });
  }
}

// A file read whole through a view, and cut short by another program while its lines are held:
// the lost pages read as byte 0 instead of ending the program, and the file is known to be cut.
TEST_F(Channels, AFileHeldWholeThatIsCutReadsZerosAndSaysSo) {
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * kBuffer; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  const std::string path = Make("held.txt", bytes);
  OpenText(1, path, Mode::Input);
  toolkit::WholeFile data;
  std::vector<std::uint32_t> ends;
  ASSERT_TRUE(toolkit::ReadPlainLines(1, data, ends));
  CloseText(1);
  if (data.View.data == nullptr) GTEST_SKIP() << "files are not mapped on this platform";
  EXPECT_FALSE(toolkit::WasCut(data));
  const std::size_t start = ends[ends.size() - 2] + 2;
  const std::string_view last(toolkit::BytesOf(data) + start, ends.back() - start);
  std::filesystem::resize_file(path, 0);
  EXPECT_EQ(std::string(last), std::string(last.size(), '\0'));
  EXPECT_TRUE(toolkit::WasCut(data));
}

// The marks of the tests below: lines that begin with "--", keyed by their bytes 2 and 3 and
// passed over when the key is one of `known`.
toolkit::MarkedLines TestMarks(const std::vector<std::string>& known) {
  toolkit::MarkedLines marks;
  marks.Mark = "--";
  marks.KeyAt = {2, 2, 2, 2, 2, 2, 2, 2, 2, 3};
  marks.Head = 6;
  for (const std::string& k : known) toolkit::AddKnownKey(marks, toolkit::LineKey(marks, k.data()));
  return marks;
}

// Whether a marked line read whole is one that may be passed over.
bool Known(const toolkit::MarkedLines& marks, const std::string& line) {
  return line.size() >= marks.Head && line.find_first_of("\r\n") >= marks.Head &&
         toolkit::IsKnownKey(marks, toolkit::LineKey(marks, line.data()));
}

// The marked lines of a file as a reader sees them: each run of known ones as their count and
// the last one's head, each other one whole.
class MarkedReader {
 public:
  explicit MarkedReader(const toolkit::MarkedLines& m) : marks(m) {}
  void Take(const std::string& line) {
    if (!Known(marks, line)) {
      Close();
      seen.push_back(line);
      return;
    }
    ++count;
    head = line.substr(0, marks.Head);
  }
  void Passed(long long n, std::string_view last) {
    count += n;
    head = last;
  }
  Lines Close() {
    if (count > 0) seen.push_back(std::to_string(count) + " known, the last " + head);
    count = 0;
    return seen;
  }

 private:
  const toolkit::MarkedLines& marks;
  Lines seen;
  long long count = 0;
  std::string head;
};

// The marked lines by the line rules alone.
Lines MarkedByLineRules(const Lines& lines, const toolkit::MarkedLines& marks) {
  MarkedReader reader(marks);
  for (const std::string& line : lines) {
    if (line.starts_with(marks.Mark)) reader.Take(line);
  }
  return reader.Close();
}

// The marked lines of an open channel through NextMarkedLine, and whether it is at its end then.
Lines MarkedByChannel(double channel, const toolkit::MarkedLines& marks) {
  MarkedReader reader(marks);
  toolkit::PassedLines passed;
  std::string_view line;
  for (;;) {
    const toolkit::MarkedResult found = toolkit::NextMarkedLine(channel, marks, passed, line);
    if (passed.Count > 0) reader.Passed(passed.Count, passed.LastHead);
    if (found == toolkit::MarkedResult::End) break;
    if (found == toolkit::MarkedResult::Line) reader.Take(std::string(line));
  }
  EXPECT_TRUE(AtEnd(channel));
  return reader.Close();
}

void Channels::ExpectPassedAsByTheLineRules(const std::vector<std::string>& inputs,
                                            const toolkit::MarkedLines& marks) const {
  for (const std::string& bytes : inputs) {
    const Lines expected = MarkedByLineRules(ReadAll(bytes), marks);
    kernels::ForEachRead([&](const std::string& kernel, bool map) {
      OpenText(1, Path("in.txt"), Mode::Input);
      EXPECT_EQ(MarkedByChannel(1, marks), expected)
          << kernel << (map ? " mapped" : " read") << " with "
          << testing::PrintToString(bytes.substr(bytes.size() > 64 ? bytes.size() - 64 : 0));
      CloseText(1);
    });
  }
}

// Bulk passing: every kernel, over views of the file and over the read buffer, passes exactly
// the marked lines with known keys that the line rules give, and gives the others, wherever the
// bytes that only the line rules can read stand: at buffer and view edges, inside heads.
TEST_F(Channels, MarkedLinesPassedInBulkAsByTheLineRules) {
  const toolkit::MarkedLines marks = TestMarks({"--OK", "--ok"});
  std::string calls;
  for (int i = 0; calls.size() < 5 * (size_t{1} << 20); ++i)
    calls += i % 5 == 0 ? (i % 35 == 0 ? "--ok " : "--OK ") + std::to_string(i) + "\r\n"
                        : "   line " + std::to_string(i) + " of a call\r\n";
  std::vector<std::string> inputs;
  const std::vector<std::string> damage = {Bytes("\0", 1),
                                           "\x1a",
                                           "\n",
                                           "\r",
                                           "\n\r",
                                           "\r\n--OK\r\n",
                                           "\r\n--NEW\r\n",
                                           "\r\n--O",
                                           "\r\n-\0-OK 1\r\n",
                                           "\r--NEW\r\n",
                                           "\n--NEW\r\n",
                                           "\r\n--NEW " + std::string(9000, 'x') + "\r\n"};
  for (size_t at : {size_t{3000}, kBuffer - 1, kBuffer + 2, (size_t{4} << 20) + kBuffer - 40,
                    (size_t{4} << 20) + kBuffer + 1, calls.size() - 10}) {
    for (const std::string& d : damage)
      inputs.push_back(calls.substr(0, at) + d + calls.substr(at));
  }
  inputs.push_back(calls);
  inputs.push_back(calls + "--OK last line without an end");
  inputs.push_back("--OK\r\n--OK 1\r\n--ok 2\r\n");
  ExpectPassedAsByTheLineRules(inputs, marks);
}

// A lone CR, which only the line rules read, wherever it falls in the 64-byte blocks the kernels
// walk: at a block's last byte, where the next block's first byte decides, and in the last block
// of a stretch, where no block follows. The line it ends in each input is followed by a marked
// line that is not passed over, which a kernel that took the CR for part of a line would pass.
TEST_F(Channels, ALoneCarriageReturnIsLeftToTheLineRulesAtEveryPlaceInABlock) {
  const toolkit::MarkedLines marks = TestMarks({"--OK"});
  std::string calls;
  for (int i = 0; calls.size() < 4000; ++i)
    calls += (i % 3 == 0 ? "--OK " : "   line ") + std::to_string(i) + "\r\n";
  std::vector<std::string> inputs;
  const auto damaged = [&calls](size_t at) {
    return calls.substr(0, at) + "\r--NEW" + calls.substr(at);
  };
  for (size_t at = 1000; at < 1130; ++at) inputs.push_back(damaged(at));
  for (size_t at = calls.size() - 200; at <= calls.size(); ++at) inputs.push_back(damaged(at));
  ExpectPassedAsByTheLineRules(inputs, marks);
}

// A line over the text limit among lines passed in bulk ends the run as the line rules end it:
// no kernel crosses it, through views of the file or through the read buffer.
TEST_F(Channels, ALineOverTheTextLimitIsNeverPassedInBulk) {
  const toolkit::MarkedLines marks = TestMarks({"--OK"});
  std::string bytes;
  for (int i = 0; bytes.size() < 300000; ++i) bytes += "--OK " + std::to_string(i) + "\r\n  x\r\n";
  // Lines to pass on both sides, so that the long line stands far from the file's ends.
  const std::string path = Make("long.txt", bytes + std::string(40000, 'L') + "\r\n" + bytes);
  kernels::ForEachRead([&](const std::string& kernel, bool map) {
    EXPECT_TRUE(Fails(
        [&] {
          OpenText(1, path, Mode::Input);
          MarkedByChannel(1, marks);
        },
        "Out of string space"))
        << kernel << (map ? " mapped" : " read");
  });
}

// A file read through views that grows meanwhile is read on to its new end; one that is cut short
// under the view ends where it was cut, as if it had been read after the cut.
TEST_F(Channels, AMappedFileGrowsOrIsCutWhileRead) {
  const toolkit::MarkedLines marks = TestMarks({"--OK"});
  std::string first = "--NEW first\r\n";
  for (int i = 0; first.size() < 300000; ++i) first += "--OK " + std::to_string(i) + "\r\n  x\r\n";
  first += "\r\n";
  std::string more;
  for (int i = 0; more.size() < 100000; ++i) more += "--OK more " + std::to_string(i) + "\r\n";
  const std::string path = Make("log.txt", first);
  // A cut at a page's start takes the view's pages away under it; one inside a page leaves
  // zeros in the view up to the page's end.
  for (const size_t cut : {size_t{0}, 2 * kBuffer, 2 * kBuffer + 1000}) {
    const bool grow = cut == 0;
    harness::WriteFile(dir, "log.txt", first);
    OpenText(1, path, Mode::Input);
    std::string_view line;
    toolkit::PassedLines passed;
    ASSERT_EQ(toolkit::NextMarkedLine(1, marks, passed, line), toolkit::MarkedResult::Line);
    ASSERT_EQ(line, "--NEW first");
    if (grow) {
      harness::WriteFile(dir, "log.txt", first + more);
    } else {
      std::filesystem::resize_file(path, cut);
    }
    const Lines got = MarkedByChannel(1, marks);
    CloseText(1);
    const std::string now = grow ? first + more : first.substr(0, cut);
    Lines expected = MarkedByLineRules(ReadAll(now), marks);
    expected.erase(expected.begin());
    EXPECT_EQ(got, expected) << (grow ? "grown" : "cut at " + std::to_string(cut));
  }
}

TEST_F(Channels, ASkippedLineOverTheTextLimitFails) {
  const std::string path = Make("long.txt", "A\r\n" + std::string(40000, 'x') + "\r\n--B\r\n");
  EXPECT_TRUE(Fails(
      [&] {
        OpenText(1, path, Mode::Input);
        std::string_view line;
        NextStartingWith(1, "--", line);
      },
      "Out of string space"));
  // Byte 0 is not stored: a line of 32767 bytes and a few zeros is within the limit.
  const std::string zeros =
      Make("zeros.txt", std::string(32767, 'x') + Bytes("\0\0", 2) + "\r\n--B\r\n");
  OpenText(1, zeros, Mode::Input);
  std::string_view line;
  ASSERT_TRUE(NextStartingWith(1, "--", line));
  EXPECT_EQ(line, "--B");
  CloseText(1);
}

// The lines NextLine and NextLines hand out are counted as read, however their ends were found:
// a read past them names the line after the last.
TEST_F(Channels, AReadPastViewedLinesNamesTheLineAfterThem) {
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += "line " + std::to_string(10000 + i) + "\r\n";
  const std::string path = Make("in.txt", bytes);
  kernels::ForEach([&](const std::string& kernel) {
    EXPECT_EXIT(
        {
          child::Redirect({}, Path("out.txt"));
          toolkit::StartProgram("CALLSTAT");
          OpenText(1, path, Mode::Input);
          std::string_view line;
          while (toolkit::NextLine(1, line)) {
          }
          ReadLine(1);
        },
        ::testing::ExitedWithCode(1), "reading line 2001 .the file has 2000 lines.")
        << kernel;
    EXPECT_EXIT(
        {
          child::Redirect({}, Path("out.txt"));
          toolkit::StartProgram("CALLSTAT");
          OpenText(1, path, Mode::Input);
          std::vector<std::string_view> batch;
          while (toolkit::NextLines(1, batch)) {
          }
          ReadLine(1);
        },
        ::testing::ExitedWithCode(1), "reading line 2001 .the file has 2000 lines.")
        << kernel << " batched";
  });
}

TEST_F(Channels, ReadLinePastTheEndFails) {
  for (const char* bytes : {"", "\x1a", "A\r\n", "A",
                            "A\r\n\x1a"
                            "B"}) {
    const std::string path = Make("in.txt", bytes);
    EXPECT_TRUE(Fails(
        [&] {
          OpenText(1, path, Mode::Input);
          while (!AtEnd(1)) ReadLine(1);
          ReadLine(1);
        },
        "Input past end of file"))
        << testing::PrintToString(std::string(bytes));
    // The same without asking AtEnd first.
    EXPECT_TRUE(Fails(
        [&] {
          OpenText(1, path, Mode::Input);
          for (;;) ReadLine(1);
        },
        "Input past end of file"));
  }
}

// A file whose byte at offset kBuffer - 1 is `at` followed by `after`: `pad` lines of 1000
// bytes, then a line of filler up to the buffer's last byte. `lines` gets the full lines.
std::string AtBufferEnd(const std::string& at, Lines& lines, char filler = 'y') {
  std::string bytes;
  while (bytes.size() + 1002 < kBuffer - 100) {
    lines.push_back(std::string(1000, 'x'));
    bytes += lines.back() + "\r\n";
  }
  bytes += std::string(kBuffer - 1 - bytes.size(), filler);
  return bytes + at;
}

TEST_F(Channels, LineEndsAcrossTheReadBufferReadTheSame) {
  struct Straddle {
    std::string at;  // from the buffer's last byte on
    Lines last;      // the lines read from the partial line on, filler elided as "*"
  } cases[] = {
      {"\r\nz\r\n", {"*", "z"}},      // CR last in the buffer, LF first in the next
      {"\n\rz\r\n", {"*\n\rz"}},      // LF then CR kept across the boundary
      {"\r\rz", {"*", "", "z"}},      //
      {Bytes("\0z\r\n", 4), {"*z"}},  // byte 0 dropped at the boundary
      {"q\x1a"
       "r\r\n",
       {"*q"}},  // character 26 first in the next buffer
      {"\x1a"
       "r",
       {"*"}},                              // character 26 last in the buffer
      {"\r", {"*"}},                        // the file ends behind the CR
      {"qqqqqqqqqq\r\n", {"*qqqqqqqqqq"}},  // a line running on into the next buffer
  };
  for (const Straddle& c : cases) {
    Lines expected;
    const std::string bytes = AtBufferEnd(c.at, expected);
    const std::string filler(kBuffer - 1 - expected.size() * 1002, 'y');
    for (std::string line : c.last) {
      if (line[0] == '*') line.replace(0, 1, filler);
      expected.push_back(line);
    }
    kernels::ForEach([&](const std::string& kernel) {
      EXPECT_EQ(ReadAll(bytes), expected) << kernel << " " << testing::PrintToString(c.at);
    });
  }
}

TEST_F(Channels, LinesUpToTheTextLimitAreReadWhole) {
  const std::string longest(32767, 'L');
  EXPECT_EQ(ReadAll("a\r\n" + longest + "\r\n" + longest + "\r\nb"),
            (Lines{"a", longest, longest, "b"}));
  // Dropped bytes 0 do not count towards the limit.
  EXPECT_EQ(ReadAll(longest + Bytes("\0\0\0", 3) + "\r\n"), Lines{longest});
}

TEST_F(Channels, ALineOverTheTextLimitFails) {
  // Also longer than the read buffer: the line cannot be held as a text.
  for (size_t size : {size_t{32768}, kBuffer + 5000}) {
    const std::string path = Make("long.txt", std::string(size, 'L') + "\r\nB\r\n");
    EXPECT_TRUE(Fails(
        [&] {
          OpenText(1, path, Mode::Input);
          ReadLine(1);
        },
        "Out of string space"))
        << size;
  }
}

TEST_F(Channels, AtEndLooksAheadWithoutConsuming) {
  OpenText(1, Make("a.txt", "A\r\nB"), Mode::Input);
  EXPECT_FALSE(AtEnd(1));
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(ReadLine(1), "A");
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(ReadLine(1), "B");
  EXPECT_TRUE(AtEnd(1));
  EXPECT_TRUE(AtEnd(1));
  CloseText(1);

  // Once the end is met it stays, even when the file grows behind it.
  const std::string path = Make("grow.txt", "");
  OpenText(1, path, Mode::Input);
  EXPECT_TRUE(AtEnd(1));
  harness::WriteFile(dir, "grow.txt", "late\r\n");
  EXPECT_TRUE(AtEnd(1));
  CloseText(1);
}

TEST_F(Channels, ChannelNumbersAreRounded) {
  OpenText(2.5, Make("a.txt", "A\r\n"), Mode::Input);  // channel 2
  EXPECT_EQ(ReadLine(1.6), "A");
  CloseText(2.4);
  EXPECT_TRUE(Fails([] { ReadLine(2); }, "Bad file name or number"));
}

TEST_F(Channels, SeveralChannelsMayReadTheSameFile) {
  const std::string path = Make("a.txt", "A\r\nB\r\n");
  OpenText(1, path, Mode::Input);
  OpenText(2, path, Mode::Input);
  EXPECT_EQ(ReadLine(1), "A");
  EXPECT_EQ(ReadLine(1), "B");
  EXPECT_EQ(ReadLine(2), "A");
  CloseText(1);
  CloseText(2);
}

TEST_F(Channels, OutputHoldsExactlyWhatWasWritten) {
  const std::string path = Make("out.txt", "old contents\r\n");
  OpenText(3, path, Mode::Output);
  CloseText(3);
  EXPECT_EQ(harness::ReadFile(path), "");

  OpenText(3, path, Mode::Output);
  WriteLine(3, "one");
  WriteText(3, "two");
  WriteText(3, "");
  WriteLine(3, "");
  WriteText(3, Bytes("\0\x1a\n", 3));
  const std::string wide(100000, 'w');  // no line end is ever put into a long text
  WriteLine(3, wide);
  CloseText(3);
  EXPECT_EQ(harness::ReadFile(path), "one\r\ntwo\r\n" + Bytes("\0\x1a\n", 3) + wide + "\r\n");

  // A missing file is created; nothing is added at close.
  OpenText(3, Path("new.txt"), Mode::Output);
  WriteText(3, "x");
  CloseText(3);
  EXPECT_EQ(harness::ReadFile(Path("new.txt")), "x");
}

TEST_F(Channels, CloseTextOfAClosedChannelDoesNothing) {
  CloseText(7);
  OpenText(7, Make("a.txt", ""), Mode::Output);
  WriteText(7, "a");
  CloseText(7);
  CloseText(7);
  CloseText(255);
  EXPECT_EQ(harness::ReadFile(Path("a.txt")), "a");
}

TEST_F(Channels, AppendStartsAtTheFirstCharacter26AmongTheLast128Bytes) {
  const std::string tail127(127, 't');
  const struct {
    std::string before, written, after;
  } cases[] = {
      {"AB", "C", "ABC"},
      {"", "C", "C"},
      {"AB\r\n", "C\r\n", "AB\r\nC\r\n"},
      {"AB\x1a", "C", "ABC"},
      {"AB\x1a\x1a\x1a\x1a", "C", "ABC\x1a\x1a\x1a"},  // never shortened
      {"AB\x1aWXYZ", "C", "ABCWXYZ"},
      {"AB\x1aW", "CDEF", "ABCDEF"},  // and grows past the old end
      {"A\x1a"
       "B\x1a"
       "C",
       "D",
       "ADB\x1a"
       "C"},                                                   // the first 26 wins
      {"\x1a" + tail127, "C", "C" + tail127.substr(1) + "t"},  // 26 exactly 128 from the end
      {"\x1a"
       "t" +
           tail127,
       "C",
       "\x1a"
       "t" +
           tail127 + "C"},  // 129 from the end: kept
      {"\x1a" + std::string(200, 'x') +
           "\x1a"
           "y",
       "C", "\x1a" + std::string(200, 'x') + "Cy"},
      {std::string(5000, 'p') + "\x1a", "C", std::string(5000, 'p') + "C"},
  };
  for (const auto& c : cases) {
    const std::string path = Make("app.txt", c.before);
    OpenText(4, path, Mode::Append);
    WriteText(4, c.written);
    CloseText(4);
    EXPECT_EQ(harness::ReadFile(path), c.after) << testing::PrintToString(c.before);
  }
  // Appending nothing changes nothing, the character 26 included.
  const std::string path = Make("app.txt", "AB\x1a");
  OpenText(4, path, Mode::Append);
  CloseText(4);
  EXPECT_EQ(harness::ReadFile(path), "AB\x1a");
  // A missing file is created.
  OpenText(4, Path("fresh.txt"), Mode::Append);
  WriteLine(4, "F");
  CloseText(4);
  EXPECT_EQ(harness::ReadFile(Path("fresh.txt")), "F\r\n");
}

TEST_F(Channels, BadFileNameOrNumber) {
  const std::string path = Make("a.txt", "A\r\n");
  EXPECT_TRUE(Fails([&] { OpenText(0, path, Mode::Input); }, "Bad file name or number"));
  EXPECT_TRUE(Fails([&] { OpenText(256, path, Mode::Input); }, "Bad file name or number"));
  EXPECT_TRUE(Fails([&] { OpenText(-1, path, Mode::Output); }, "Bad file name or number"));
  EXPECT_TRUE(Fails([] { OpenText(1, "", Mode::Input); }, "Bad file name or number"));
  EXPECT_TRUE(Fails([] { OpenText(1, "", Mode::Output); }, "Bad file name or number"));
  EXPECT_TRUE(Fails([] { ReadLine(3); }, "Bad file name or number"));
  EXPECT_TRUE(Fails([] { ReadLine(0); }, "Bad file name or number"));
  EXPECT_TRUE(Fails([] { ReadLine(256); }, "Bad file name or number"));
  EXPECT_TRUE(Fails([] { AtEnd(3); }, "Bad file name or number"));
  EXPECT_TRUE(Fails([] { WriteLine(3, "x"); }, "Bad file name or number"));
  EXPECT_TRUE(Fails([] { WriteText(256, "x"); }, "Bad file name or number"));
  EXPECT_TRUE(Fails([] { CloseText(256); }, "Bad file name or number"));
  EXPECT_TRUE(Fails(
      [&] {
        OpenText(3, path, Mode::Input);
        CloseText(3);
        ReadLine(3);
      },
      "Bad file name or number"));
}

TEST_F(Channels, FileAlreadyOpen) {
  const std::string path = Make("master.usr", "A\r\n");
  // Made afresh: on Windows a death-test child runs this part of the test again.
  std::filesystem::remove(Path("linked.usr"));
  std::filesystem::create_hard_link(path, Path("linked.usr"));
  // The channel itself is open, in any mode.
  for (Mode first : {Mode::Input, Mode::Output, Mode::Append}) {
    EXPECT_TRUE(Fails(
        [&] {
          OpenText(1, path, first);
          OpenText(1, Path("other.txt"), Mode::Output);
        },
        "File already open"));
  }
  // Output or Append of a file open on another channel, under any of its names.
  for (const std::string& name :
       {path, Path("MASTER.USR"), Path("Master.Usr"), Path("linked.usr"), dir + "/./master.usr"}) {
    for (Mode first : {Mode::Input, Mode::Output, Mode::Append}) {
      for (Mode second : {Mode::Output, Mode::Append}) {
        EXPECT_TRUE(Fails(
            [&] {
              OpenText(1, path, first);
              OpenText(2, name, second);
            },
            "File already open"))
            << name;
      }
    }
  }
  // The refused Output open has not emptied the file.
  harness::WriteFile(dir, "master.usr", "A\r\n");
  EXPECT_TRUE(Fails(
      [&] {
        OpenText(1, path, Mode::Input);
        OpenText(2, Path("MASTER.USR"), Mode::Output);
      },
      "File already open"));
  EXPECT_EQ(harness::ReadFile(path), "A\r\n");
}

TEST_F(Channels, FileOrPathNotFound) {
  EXPECT_TRUE(Fails([&] { OpenText(1, Path("none.txt"), Mode::Input); }, "File not found"));
  EXPECT_TRUE(Fails([] { OpenText(1, "none-at-all.txt", Mode::Input); }, "File not found"));
  for (Mode mode : {Mode::Input, Mode::Output, Mode::Append}) {
    EXPECT_TRUE(Fails([&] { OpenText(1, Path("nodir/a.txt"), mode); }, "Path not found"));
    EXPECT_TRUE(Fails([&] { OpenText(1, Path("no/dir/a.txt"), mode); }, "Path not found"));
  }
  // A file where a directory should be.
  Make("plain", "x");
  EXPECT_TRUE(Fails([&] { OpenText(1, Path("plain/a.txt"), Mode::Input); }, "Path not found"));
  EXPECT_TRUE(Fails([&] { OpenText(1, Path("plain/a.txt"), Mode::Output); }, "Path not found"));
  EXPECT_EQ(Names(), std::vector<std::string>{"plain"});
}

TEST_F(Channels, BadFileName) {
  EXPECT_TRUE(
      Fails([&] { OpenText(1, Path(std::string("a\0b", 3)), Mode::Output); }, "Bad file name"));
  EXPECT_TRUE(
      Fails([&] { OpenText(1, Path(std::string(300, 'n')), Mode::Output); }, "Bad file name"));
  EXPECT_TRUE(Names().empty());
}

TEST_F(Channels, BadFileMode) {
  const std::string path = Make("a.txt", "A\r\n");
  EXPECT_TRUE(Fails(
      [&] {
        OpenText(1, Path("o.txt"), Mode::Output);
        AtEnd(1);
      },
      "Bad file mode"));
  EXPECT_TRUE(Fails(
      [&] {
        OpenText(1, Path("o.txt"), Mode::Append);
        AtEnd(1);
      },
      "Bad file mode"));
  EXPECT_TRUE(Fails(
      [&] {
        OpenText(1, path, Mode::Input);
        WriteLine(1, "x");
      },
      "Bad file mode"));
  EXPECT_TRUE(Fails(
      [&] {
        OpenText(1, path, Mode::Input);
        WriteText(1, "");
      },
      "Bad file mode"));
  EXPECT_EQ(harness::ReadFile(path), "A\r\n");
}

TEST_F(Channels, ReadLineOnAWritingChannelIsInputPastEnd) {
  for (Mode mode : {Mode::Output, Mode::Append}) {
    const std::string path = Make("a.txt", "A\r\n");
    EXPECT_TRUE(Fails(
        [&] {
          OpenText(1, path, mode);
          ReadLine(1);
        },
        "Input past end of file"));
  }
}

TEST_F(Channels, ADirectoryAsAPathIsAnAccessError) {
  std::filesystem::create_directory(Path("sub"));
  for (Mode mode : {Mode::Input, Mode::Output, Mode::Append}) {
    EXPECT_TRUE(Fails([&] { OpenText(1, Path("sub"), mode); }, "Path/File access error"));
    EXPECT_TRUE(Fails([&] { OpenText(1, Path("SUB"), mode); }, "Path/File access error"));
  }
  EXPECT_TRUE(std::filesystem::is_directory(Path("sub")));
}

TEST_F(Channels, DiskFull) {
  if (harness::IsWindows()) GTEST_SKIP() << "no device that is always full";
  // When the channel is closed, when its buffer runs full, and at the program's end.
  EXPECT_TRUE(Fails(
      [] {
        OpenText(1, "/dev/full", Mode::Output);
        WriteLine(1, "x");
        CloseText(1);
      },
      "Disk full"));
  EXPECT_TRUE(Fails(
      [] {
        OpenText(1, "/dev/full", Mode::Append);
        for (;;) WriteText(1, std::string(1000, 'x'));
      },
      "Disk full"));
  EXPECT_TRUE(Fails(
      [] {
        OpenText(1, "/dev/full", Mode::Output);
        WriteText(1, "x");
      },
      "Disk full"));
}

#if !defined(_WIN32)
// Whether an unprivileged user can be had here: a root that can drop to user 65534 and is then
// refused a file that only root may read.
bool CanDropPrivileges(const std::string& secret) {
  if (geteuid() != 0) return true;
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    _exit(access(secret.c_str(), R_OK) == 0 ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void DropPrivileges() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(125);
}

TEST_F(Channels, PermissionDenied) {
  const std::string secret = Make("secret.txt", "S\r\n");
  ASSERT_EQ(chmod(secret.c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  std::filesystem::create_directory(Path("locked"));
  ASSERT_EQ(chmod(Path("locked").c_str(), 0555), 0);
  if (!CanDropPrivileges(secret)) GTEST_SKIP() << "no unprivileged user to test with";
  for (Mode mode : {Mode::Input, Mode::Output, Mode::Append}) {
    EXPECT_TRUE(Fails(
        [&] {
          DropPrivileges();
          OpenText(1, secret, mode);
        },
        "Permission denied"));
  }
  // A new file in a directory that may not be written.
  EXPECT_TRUE(Fails(
      [&] {
        DropPrivileges();
        OpenText(1, Path("locked/new.txt"), Mode::Output);
      },
      "Permission denied"));
  EXPECT_EQ(harness::ReadFile(secret), "S\r\n");
}

// The disk fills part way through a write and has room again (another program removed a file)
// by the time the failure report writes out the open files: the report must not write the bytes
// of the failed write a second time. The file keeps the whole lines that fitted.
TEST_F(Channels, TheFailureReportDoesNotRepeatAFailedWrite) {
  const struct {
    const char* when;
    int lines;  // of 50 bytes each
    rlim_t room;
  } cases[] = {{"when the channel is closed", 20, 730}, {"when its buffer runs full", 2000, 30025}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    std::string written;
    for (int i = 0; i < c.lines; ++i) {
      std::string line = "line " + std::to_string(i);
      line.resize(48, '.');
      written += line + "\r\n";
    }
    const std::string path = Path("out.txt");
    EXPECT_TRUE(Fails(
        [&] {
          struct sigaction freed {};
          freed.sa_handler = [](int) {
            rlimit all;
            getrlimit(RLIMIT_FSIZE, &all);
            all.rlim_cur = all.rlim_max;
            setrlimit(RLIMIT_FSIZE, &all);
          };
          rlimit room;
          if (getrlimit(RLIMIT_FSIZE, &room) != 0) std::_Exit(124);
          room.rlim_cur = c.room;
          if (sigaction(SIGXFSZ, &freed, nullptr) != 0 || setrlimit(RLIMIT_FSIZE, &room) != 0)
            std::_Exit(124);
          OpenText(1, path, Mode::Output);
          for (size_t at = 0; at < written.size(); at += 50) WriteLine(1, written.substr(at, 48));
          CloseText(1);
        },
        "Disk full"));
    EXPECT_EQ(harness::ReadFile(path), written.substr(0, static_cast<size_t>(c.room / 50 * 50)));
  }
}

TEST_F(Channels, TooManyFiles) {
  const std::string path = Make("a.txt", "A\r\n");
  EXPECT_TRUE(Fails(
      [&] {
        const rlimit few = {16, 16};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) std::_Exit(125);
        for (int c = 1; c <= 255; ++c) OpenText(c, path, Mode::Input);
      },
      "Too many files"));
}
#endif  // !defined(_WIN32)

TEST_F(Channels, NamesMatchIgnoringCase) {
  Make("master.usr", "lower\r\n");
  OpenText(1, Path("Master.usr"), Mode::Input);
  EXPECT_EQ(ReadLine(1), "lower");
  CloseText(1);

  if (harness::IsWindows()) {
    GTEST_SKIP() << "the file system holds one file per name whatever its case: no match to choose";
  }
  // An exact match wins over a match ignoring case.
  Make("Master.usr", "capital\r\n");
  OpenText(1, Path("Master.usr"), Mode::Input);
  EXPECT_EQ(ReadLine(1), "capital");
  CloseText(1);
  OpenText(1, Path("master.usr"), Mode::Input);
  EXPECT_EQ(ReadLine(1), "lower");
  CloseText(1);

  // Among several matches ignoring case, the first in byte order.
  Make("MASTER.usr", "upper\r\n");
  OpenText(1, Path("master.USR"), Mode::Input);
  EXPECT_EQ(ReadLine(1), "upper");
  CloseText(1);
}

TEST_F(Channels, WritingReusesAFileOfAnyCase) {
  Make("MASTER.USR", "old\r\n");
  OpenText(1, Path("master.usr"), Mode::Output);
  WriteLine(1, "new");
  CloseText(1);
  OpenText(1, Path("Master.Usr"), Mode::Append);
  WriteLine(1, "more");
  CloseText(1);
  EXPECT_EQ(Names(), std::vector<std::string>{"MASTER.USR"});
  EXPECT_EQ(harness::ReadFile(Path("MASTER.USR")), "new\r\nmore\r\n");

  // Only when no file matches is one created, as written.
  OpenText(1, Path("History.Fil"), Mode::Output);
  CloseText(1);
  OpenText(1, Path("Other.Txt"), Mode::Append);
  CloseText(1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"History.Fil", "MASTER.USR", "Other.Txt"}));
}

TEST_F(Channels, DirectoriesMatchIgnoringCase) {
  std::filesystem::create_directories(Path("Board/Data"));
  harness::WriteFile(Path("Board/Data"), "Calls.Log", "call\r\n");
  OpenText(1, Path("BOARD/data/calls.log"), Mode::Input);
  EXPECT_EQ(ReadLine(1), "call");
  CloseText(1);
  OpenText(1, Path("board/DATA/new.txt"), Mode::Output);
  WriteText(1, "n");
  CloseText(1);
  EXPECT_EQ(harness::ReadFile(Path("Board/Data/new.txt")), "n");
  // A relative path from the current directory is matched the same way.
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  OpenText(1, "board/data/CALLS.LOG", Mode::Input);
  EXPECT_EQ(ReadLine(1), "call");
  CloseText(1);
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(
      Fails([&] { OpenText(1, Path("board/none/calls.log"), Mode::Input); }, "Path not found"));
}

TEST_F(Channels, AFailureWritesOutEveryOpenFile) {
  const std::string appended = Make("app.txt", "old\x1a");
  const std::string input = Make("in.txt", "in\r\n");
  EXPECT_TRUE(Fails(
      [&] {
        OpenText(1, Path("out.txt"), Mode::Output);
        OpenText(2, appended, Mode::Append);
        OpenText(3, input, Mode::Input);
        WriteLine(1, "first");
        WriteText(1, "partial");
        WriteLine(2, "added");
        ReadLine(3);
        ReadLine(3);
      },
      "Input past end of file"));
  EXPECT_EQ(harness::ReadFile(Path("out.txt")), "first\r\npartial");
  EXPECT_EQ(harness::ReadFile(appended), "oldadded\r\n");
}

TEST_F(Channels, TheProgramsEndWritesOutEveryOpenFile) {
  EXPECT_EQ(child::Run(
                [&] {
                  OpenText(1, Path("a.txt"), Mode::Output);
                  OpenText(255, Path("b.txt"), Mode::Output);
                  WriteText(1, "a");
                  WriteLine(255, "b");
                },
                0),
            "");
  EXPECT_EQ(harness::ReadFile(Path("a.txt")), "a");
  EXPECT_EQ(harness::ReadFile(Path("b.txt")), "b\r\n");
}

}  // namespace
