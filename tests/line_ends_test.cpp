// Records joined by line feeds: the count of lines that end in LF alone inside lines longer than
// a record, read from the file's bytes by the line rules.
#include "toolkit/channel/line_ends.h"

#include <gtest/gtest.h>

#include <string>

#include "board.h"
#include "harness.h"

namespace {

using board::RosterLine;
using namespace std::string_literals;

constexpr std::size_t kRecord = 49;  // a name field and its status letter

class JoinedLines : public ::testing::Test {
 protected:
  void TearDown() override { harness::RemoveTree(dir); }

  long long Count(const std::string& bytes) const {
    harness::WriteFile(dir, "master.usr", bytes);
    return toolkit::JoinedLines(dir + "/master.usr", kRecord);
  }

  std::string dir = harness::MakeTempDir();
};

TEST_F(JoinedLines, CountsTheLineFeedsOfLinesLongerThanARecord) {
  const std::string ann = RosterLine("ANN", "S"), bob = RosterLine("BOB", "");
  struct Case {
    const char* what;
    std::string bytes;
    long long joined;
  };
  const Case cases[] = {
      {"an empty file", "", 0},
      {"CR LF lines", ann + "\r\n" + bob + "\r\n", 0},
      {"lines ended by CR alone", ann + "\r" + bob + "\r", 0},
      {"LF lines", ann + "\n" + bob + "\n", 2},
      {"LF lines, the last without a line end", ann + "\n" + bob, 1},
      {"LF CR line ends, which the rules keep as text as well", ann + "\n\r" + bob + "\n\r", 2},
      {"LF CR LF", ann + "\n\r\n" + bob + "\r\n", 2},
      {"a line feed inside a record", "ANN\nX\r\n" + ann + "\r\n", 0},
      {"a record of 48 characters and its line feed", bob + "\n", 0},
      {"a record of 49 characters and its line feed", ann + "\n", 1},
      {"byte 0, which the rules drop, is no character", bob + "\n\0\0\r\n"s, 0},
      {"nothing after a character 26 is read", ann + "\r\n\x1a" + ann + "\n" + bob + "\n", 0},
      {"a character 26 inside a joined line", ann + "\n" + bob + "\x1a" + ann + "\n", 1},
      {"a CR LF line before a joined one", ann + "\r\n" + ann + "\n" + bob + "\r\n", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Count(c.bytes), c.joined) << c.what;
}

// A file converted to LF line ends is one line far over the text limit: it is counted all the
// same, and a file of CR LF lines as large holds none.
TEST_F(JoinedLines, AFileOverTheTextLimitIsCountedTheSame) {
  std::string lf, crlf;
  for (int i = 0; i < 2000; ++i) {
    const std::string line = RosterLine("USER " + std::to_string(i), i % 2 == 0 ? "S" : "");
    lf += line + "\n";
    crlf += line + "\r\n";
  }
  ASSERT_GT(lf.size(), 32767u);
  EXPECT_EQ(Count(lf), 2000);
  EXPECT_EQ(Count(crlf), 0);
}

// The file is read in blocks of 64 KiB, and a block without a line feed is crossed without a look
// at each byte: what a line is must not depend on where the blocks meet. Each case stands at a
// place that moves over the first block's end.
TEST_F(JoinedLines, WhereTheBlocksOfTheReadingMeetChangesNothing) {
  constexpr std::size_t kBlock = 1 << 16;
  struct Case {
    const char* what;
    std::string bytes;  // `at` marks where it begins, in a line of its own
    long long joined;
  };
  const Case cases[] = {
      // 56 characters with one line feed; its last 16 alone would be a record.
      {"a long line whose line feed comes late", std::string(40, 'A') + "BBBBBBBBBB\nCCCCC\r\n", 1},
      // The LF of a CR LF that is cut apart ends the line; it is no text of the next line.
      {"a CR LF cut apart", std::string(20, 'A') + "\r\n" + RosterLine("BOB", "S") + "\r\n", 0},
      // A CR right behind a line feed is text: the line goes on.
      {"an LF CR pair cut apart", "AAAAAAAAAA\n\r" + RosterLine("BOB", "S") + "\r\n", 1},
      // 49 characters with a line feed: a record, counted exactly.
      {"a record of 49 characters with a line feed", std::string(47, 'A') + "\nB\r\n", 0},
      {"a line of 50 characters with a line feed", std::string(48, 'A') + "\nB\r\n", 1},
      {"a short record with a line feed",
       std::string(30, 'A') + "\nB\r\n" + std::string(49, 'C') + "\r\n", 0},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      // CR LF lines of up to 49 characters up to the case's start, which stands `cut` bytes
      // before the first block ends.
      std::string bytes;
      const std::size_t start = kBlock - cut;
      while (bytes.size() + 53 <= start) bytes += std::string(49, 'x') + "\r\n";
      bytes += std::string(start - bytes.size() - 2, 'y') + "\r\n";
      ASSERT_EQ(bytes.size(), start);
      EXPECT_EQ(Count(bytes + c.bytes), c.joined) << c.what << ", cut " << cut;
    }
  }
}

TEST_F(JoinedLines, AFileThatCannotBeReadCountsNone) {
  EXPECT_EQ(toolkit::JoinedLines(dir + "/missing.usr", kRecord), 0);
  EXPECT_EQ(toolkit::JoinedLines(dir, kRecord), 0);
  EXPECT_EQ(toolkit::JoinedLines("", kRecord), 0);
}

// The refusal of a converted roster gives the command that converts it with the file's name as it
// stands on disk, MASTER.USR from a DOS machine, whichever program meets it; on Windows, where the
// system matches names itself, as the programs name it.
TEST(RefuseJoinedLines, TheHintNamesTheRosterAsItStandsOnDisk) {
  const std::string dir = harness::MakeTempDir();
  board::Board b = board::Empty();
  board::Line(b.users, board::UserLine("ANN"));
  harness::WriteFile(dir, "callstat.cfg", b.config);
  harness::WriteFile(dir, "users.dat", b.users);
  harness::WriteFile(dir, "calls.log", "");
  const std::string roster = RosterLine("ANN", "S") + "\n" + RosterLine("BOB", "") + "\n";
  harness::WriteFile(dir, "MASTER.USR", roster);
  const std::string shown = harness::IsWindows() ? "master.usr" : "MASTER.USR";
  for (const char* program : {"callstat", "usermark"}) {
    SCOPED_TRACE(program);
    const harness::Result r =
        harness::Run(harness::Program(program), dir, "", {}, harness::OnTestDay(program));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(harness::Lf(r.err).find("; convert the file with unix2dos " + shown + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(harness::ReadFile(dir + "/MASTER.USR"), roster);
  }
  harness::RemoveTree(dir);
}

}  // namespace
