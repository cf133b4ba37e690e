// The pass over marked lines shared among threads: whatever the count of threads and the kernel,
// NextMarkedLine gives a reader the same lines, counts and heads, and the channel reads the same
// lines after them, as the pass in one thread, with the bytes that only the line rules can read
// placed at and around every place where a count of threads splits the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "kernels.h"
#include "toolkit/channel/channels.h"
#include "toolkit/kernel/kernel.h"

namespace {

using Lines = std::vector<std::string>;

// Lines that begin with "--", keyed by their bytes 2 and 3, a head of 6 bytes.
toolkit::MarkedLines Marks() {
  toolkit::MarkedLines marks;
  marks.Mark = "--";
  marks.KeyAt = {2, 2, 2, 2, 2, 2, 2, 3};
  marks.Head = 6;
  return marks;
}

// What a reader is given, as the scanner reads a call log: a marked line whose key bytes are
// capitals is old, and its key is taken as known, as a call header's old date is; a marked line
// of small letters opens a call of the window, whose next few lines the reader reads one by one;
// any other marked line (cut short, not plain) is passed over. Each call's results in a line.
Lines ReadAsTheScannerDoes(double channel, toolkit::MarkedLines marks = Marks()) {
  Lines seen;
  // The marked lines passed since the last line given, as the scanner takes them: their count and
  // the last one's head, however many calls they came in.
  long long count = 0;
  std::string head;
  const auto given = [&](const std::string& what) {
    seen.push_back(std::to_string(count) + " passed" + (count > 0 ? ", the last " + head : "") +
                   ", then " + what);
    count = 0;
  };
  toolkit::PassedLines passed;
  std::string_view line;
  for (;;) {
    const toolkit::MarkedResult found = toolkit::NextMarkedLine(channel, marks, passed, line);
    if (passed.Count > 0) {
      count += passed.Count;
      head = passed.LastHead;
    }
    if (found == toolkit::MarkedResult::End) break;
    if (found == toolkit::MarkedResult::Passed) continue;
    const bool plain =
        line.size() >= marks.Head && line.find_first_of(std::string("\r\n\0\x1a", 4)) >= marks.Head;
    // A line of a known key given rather than passed over (a plan made before the key was
    // known stops there, as does the kernel "none") goes as its passing over would.
    if (plain && toolkit::IsKnownKey(marks, toolkit::LineKey(marks, line.data()))) {
      ++count;
      head = line.substr(0, marks.Head);
      continue;
    }
    given(std::string(line));
    if (!plain) continue;
    if (line[2] >= 'A' && line[2] <= 'Z') {
      toolkit::AddKnownKey(marks, toolkit::LineKey(marks, line.data()));
    } else if (line[2] >= 'a' && line[2] <= 'z') {
      const int lines = line[3] % 4;
      for (int i = 0; i < lines && toolkit::NextLine(channel, line); ++i)
        seen.push_back("read " + std::string(line));
    }
  }
  given("the end");
  seen.push_back(
      "line feeds " + std::to_string(toolkit::LineFeedsRead(channel, toolkit::LineFeeds::All)) +
      ", lone " + std::to_string(toolkit::LineFeedsRead(channel, toolkit::LineFeeds::Lone)) +
      (toolkit::EndsCleanly(channel) ? ", clean" : ", not clean"));
  return seen;
}

// A log of old days in turn, each of many marked lines among others: about `size` bytes.
std::string Log(std::size_t size) {
  std::string log;
  for (int i = 0; log.size() < size; ++i) {
    const int day = i / 300;
    const std::string key = {static_cast<char>('A' + day % 26),
                             static_cast<char>('A' + day / 26 % 26)};
    log += i % 4 == 0 ? "--" + key + " call " + std::to_string(i) + "\r\n"
                      : "   line " + std::to_string(i) + " of a call\r\n";
  }
  return log;
}

class ParallelPass : public ::testing::Test {
 protected:
  void TearDown() override {
    toolkit::CloseAllChannels(true);
    harness::RemoveTree(dir);
  }

  // What the reader is given from `bytes` with each count of threads and each kernel, all alike.
  void ExpectTheSameWithEveryCount(const std::string& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    harness::WriteFile(dir, "log.txt", bytes);
    Lines alone;
    {
      const kernels::Chosen portable("portable");
      const kernels::Threads one(1);
      alone = ReadAll();
    }
    kernels::ForEach([&](const std::string& kernel) {
      if (kernel == "none") return;  // which passes nothing in bulk, in one thread or several
      for (const std::size_t count :
           {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
        SCOPED_TRACE(std::to_string(count) + " threads");
        const kernels::Threads use(count);
        const Lines got = ReadAll();
        EXPECT_EQ(got.size(), alone.size());
        const auto differ = std::mismatch(got.begin(), got.end(), alone.begin(), alone.end());
        if (differ.first != got.end() && differ.second != alone.end()) {
          ADD_FAILURE() << "step " << differ.first - got.begin() << " is "
                        << testing::PrintToString(*differ.first) << ", in one thread "
                        << testing::PrintToString(*differ.second);
        }
      }
    });
  }

  Lines ReadAll() const {
    toolkit::OpenText(1, dir + "/log.txt", toolkit::Mode::Input);
    const Lines seen = ReadAsTheScannerDoes(1);
    toolkit::CloseText(1);
    return seen;
  }

  std::string dir = harness::MakeTempDir();
};

// Where 2, 3, 4, 6 or 8 threads split a file nominally: its size times k / 24. Each chunk begins
// at the first line start behind such a place, so the bytes are put just before, at and behind it.
std::vector<std::size_t> Splits(std::size_t size) {
  std::vector<std::size_t> at;
  for (std::size_t k = 1; k < 24; ++k) {
    for (const std::size_t off : {std::size_t{0}, std::size_t{3}, std::size_t{40}})
      at.push_back(size * k / 24 - off);
  }
  return at;
}

TEST_F(ParallelPass, EveryCountOfThreadsGivesTheReaderTheSame) {
  const std::string log = Log(std::size_t{9} << 20);
  const std::string damages[] = {
      std::string(1, '\0'),    // dropped from its line
      "\n",                    // a lone LF: its line runs on into the next
      "\r",                    // a lone CR: the line ends there
      "\n\r",                  // an LF CR pair, which the line holds
      "\n\r\n",                // an LF whose CR LF is no line end
      "\r\n--QQ new day\r\n",  // a key not known yet
      "\r\n--qq window\r\n",   // a call of the window, its next line read by the reader
      "\r\n--qd window\r\n",   // one with no line read: the reader only leaves its key unknown
      "\r\n--Q\r\n",           // a head cut short
      std::string("\r\n-\0-QQ\r\n", 9),
      "\r\n--QQ" + std::string(32600, 'x') + "\r\n",  // a line near the text limit
  };
  for (const std::string& damage : damages) {
    std::string bytes = log;
    const std::vector<std::size_t> at = Splits(log.size());
    for (auto place = at.rbegin(); place != at.rend(); ++place) bytes.insert(*place, damage);
    ExpectTheSameWithEveryCount(bytes, "damaged with " + testing::PrintToString(damage));
  }
}

// Character 26 ends the data, wherever it stands; a last line without its end is read whole.
TEST_F(ParallelPass, TheDataEndsAlikeWhereverItEnds) {
  const std::string log = Log(std::size_t{9} << 20);
  for (const std::size_t k : {8, 12, 16}) {
    const std::size_t at = log.size() * k / 24;
    ExpectTheSameWithEveryCount(log.substr(0, at) + "\x1a" + log.substr(at),
                                "character 26 at " + std::to_string(at));
  }
  ExpectTheSameWithEveryCount(log + "--ZZ the last line", "a last line without its end");
  ExpectTheSameWithEveryCount(log + "\r", "a last CR");
}

}  // namespace

namespace {

// A log cut short by another program after the threads read it ends where it was cut, as the pass
// in one thread finds it: the lines given after the cut are those of the log as it is now.
TEST_F(ParallelPass, ALogCutAfterTheThreadsReadItEndsWhereItWasCut) {
  const std::string log = Log(std::size_t{9} << 20);
  const std::string path = dir + "/log.txt";
  for (const std::size_t cut : {std::size_t{3} << 20, (std::size_t{6} << 20) + 1000}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    harness::WriteFile(dir, "log.txt", log.substr(0, cut));
    Lines expected = ReadAll();
    harness::WriteFile(dir, "log.txt", log);
    const kernels::Threads four(4);
    toolkit::OpenText(1, path, toolkit::Mode::Input);
    // The first marked line, whose call plans the rest of the log in threads.
    toolkit::MarkedLines marks = Marks();
    toolkit::PassedLines passed;
    std::string_view line;
    ASSERT_EQ(toolkit::NextMarkedLine(1, marks, passed, line), toolkit::MarkedResult::Line);
    ASSERT_EQ(expected.front(), "0 passed, then " + std::string(line));
    std::filesystem::resize_file(path, cut);
    // The rest as the reader takes it, its first line given already.
    toolkit::AddKnownKey(marks, toolkit::LineKey(marks, line.data()));
    Lines got = ReadAsTheScannerDoes(1, marks);
    toolkit::CloseText(1);
    expected.erase(expected.begin());
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
