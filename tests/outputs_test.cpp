// The further outputs and the calls left out, through the built program on small boards: the
// UTF-8 copy, the JSON data read back with a JSON parser, --leave-out, and the refusals and the
// check of their paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "board.h"
#include "harness.h"

namespace {

using board::Board;
using board::Call;
using board::Line;
using harness::Crlf;

// What a run with `args` left: its status and streams, and every file of the board.
struct Ran {
  harness::Result result;
  std::vector<std::pair<std::string, std::string>> before, after;
  // Gives the bytes the named file held after the run. The name must match exactly, case included.
  // An absent file gives "(missing)", so a test can compare against that text to show that no file
  // was made.
  std::string File(const std::string& name) const {
    for (const auto& [file, bytes] : after) {
      if (file == name) return bytes;
    }
    return "(missing)";
  }
};

// Writes the board into a fresh directory, runs the program there and keeps everything in memory,
// so the directory can be removed before the caller looks at the result. Paths in `args` are
// relative to that directory.
Ran RunWith(const Board& b, const std::vector<std::string>& args,
            const std::string& program = "callstat") {
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "callstat.cfg", b.config);
  harness::WriteFile(dir, "users.dat", b.users);
  harness::WriteFile(dir, "master.usr", b.roster);
  harness::WriteFile(dir, "calls.log", b.calls);
  // Bulletins from an earlier run are laid down only on request. The refusal tests ask for them,
  // so that an overwritten bulletin would show up as a difference between `before` and `after`.
  if (b.withBulletins) {
    harness::WriteFile(dir, "bull.asc", b.previousAscii);
    harness::WriteFile(dir, "bull.ans", b.previousAnsi);
  }
  Ran ran;
  // Taken after the inputs are written and before the program starts, so `after == before` means
  // that the run created, changed and removed nothing.
  ran.before = harness::Contents(dir);
  // The board's date, unless the test gives one itself.
  std::vector<std::string> words = args;
  // The prefix match covers both "--today DATE" and "--today=DATE". The date goes in front of the
  // test's own words because one test ends its arguments with a bare "--json"; a date added behind
  // it would be there to be read as the missing value.
  if (std::none_of(args.begin(), args.end(),
                   [](const std::string& arg) { return arg.starts_with("--today"); }))
    words.insert(words.begin(), {"--today", b.today});
  ran.result = harness::Run(harness::Program(program), dir, "", {}, words);
  ran.after = harness::Contents(dir);
  harness::RemoveTree(dir);
  return ran;
}

// A board whose callers' names hold code page 437 letters, quotes and backslashes; the sysop
// calls on each day, and alone on 19 December.
Board MixedBoard() {
  // The order of the calls fixes the letters: SYSOP is A, the DUCK B, JO\x94L C and STRANGER D.
  // The minutes add up to 60 (40 + 20), 30, 70 and 10, so the order by time differs from the order
  // of the letters. Many expected values below depend on both.
  Board b = board::Empty();
  Line(b.roster, board::RosterLine("SYSOP", "*"));
  Line(b.roster, board::RosterLine("REN\x82 \"THE\" DUCK", "S"));
  // A hex escape runs on as long as hex digits follow. "\x94L" ends where it should because L is
  // not one; a letter from A to F in that place would become part of the number.
  Line(b.roster, board::RosterLine("C:\\DOS\\JO\x94L", "v"));
  b.calls += Call("Sun 19 Dec 1993", "SYSOP", "10:00", "10:40");
  b.calls += Call("Mon 20 Dec 1993", "REN\x82 \"THE\" DUCK", "11:00", "11:30");
  b.calls += Call("Mon 20 Dec 1993", "SYSOP", "12:00", "12:20");
  b.calls += Call("Tue 21 Dec 1993", "C:\\DOS\\JO\x94L", "09:05", "10:15", "NO CARRIER");
  // STRANGER has no roster line, which is what gives this caller the status U in the outputs.
  b.calls += Call("Tue 21 Dec 1993", "STRANGER", "13:00", "13:10");
  return b;
}

std::string Spaces(size_t n) {
  return std::string(n, ' ');
}

// A name filled out to the 25 characters of the bulletin and history.fil.
std::string Padded(std::string name) {
  name.resize(25, ' ');
  return name;
}

// A day line: the date, ":", and the 73 cells with the letter in slots from..to.
std::string DayLine(const std::string& date, std::vector<std::tuple<int, int, char>> marks) {
  // Both ends of a mark are included. A slot is 20 minutes, so slot s starts at hour s / 3: 33 is
  // 11:00 and 39 is 13:00. An empty list of marks gives a day of blank cells.
  std::string cells = Spaces(73);
  for (const auto& [from, to, letter] : marks) {
    for (int s = from; s <= to; ++s) cells[static_cast<size_t>(s)] = letter;
  }
  return date + ":" + cells;
}

TEST(Utf8Copy, IsTheColourCopyWithCodePage437BytesInUtf8) {
  const Ran ran = RunWith(MixedBoard(), {"--utf8", "bull.utf8"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  EXPECT_EQ(ran.result.err, "");
  std::string expected = ran.File("bull.ans");
  // Without a high byte in the colour copy the replacement below would change nothing, and the
  // comparison would prove nothing about the mapping.
  ASSERT_NE(expected.find("REN\x82"), std::string::npos);
  // 0x82 is e acute, 0x94 o diaeresis; nothing else of the copy is above 127.
  for (const auto& [byte, utf8] :
       {std::pair<std::string, std::string>{"\x82", "\xc3\xa9"}, {"\x94", "\xc3\xb6"}}) {
    // Each search starts again from the front. It comes to an end because the UTF-8 sequences put
    // in hold neither 0x82 nor 0x94, which also keeps the second pass from touching what the first
    // one wrote.
    for (size_t at; (at = expected.find(byte)) != std::string::npos;) expected.replace(at, 1, utf8);
  }
  EXPECT_EQ(ran.File("bull.utf8"), expected);
  EXPECT_NE(expected.find("REN\xc3\xa9 \"THE\" DUCK"), std::string::npos);
}

TEST(Utf8Copy, WithoutHighBytesIsTheColourCopyItself) {
  Board b = board::Empty();
  b.calls = Call("Tue 21 Dec 1993", "PLAIN NAME", "10:00", "10:20");
  // Code page 437 letters below 128 have the same bytes in UTF-8, so the two files must be equal.
  // This run also covers the "--utf8=PATH" form of the option.
  const Ran ran = RunWith(b, {"--utf8=copy.ans"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  EXPECT_EQ(ran.File("copy.ans"), ran.File("bull.ans"));
}

TEST(JsonData, IsOneDocumentAJsonParserReadsBack) {
  const Ran ran = RunWith(MixedBoard(), {"--json", "bull.json", "--today", "1993-12-21"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  const std::string text = ran.File("bull.json");
  // Guards the `size() - 2` below, which would wrap round on a shorter text.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // The first line feed is also the last byte, so there is no other one in the document.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
  const nlohmann::json data = nlohmann::json::parse(text);

  std::vector<std::string> keys;
  for (const auto& item : data.items()) keys.push_back(item.key());
  // The parser's objects sort their keys; the document's order is checked on the text.
  EXPECT_LT(text.find("\"board\""), text.find("\"today\""));
  EXPECT_LT(text.find("\"today\""), text.find("\"days\""));
  EXPECT_LT(text.find("\"days\""), text.find("\"callers\""));
  EXPECT_LT(text.find("\"callers\""), text.find("\"calls\""));
  EXPECT_EQ(keys.size(), 5u);
  EXPECT_EQ(data["board"], "Test Board");
  EXPECT_EQ(data["today"], "1993-12-21");

  // The chart: its three lines as the plain bulletin shows them, slot by slot.
  const std::vector<std::string> lines = board::Lines(ran.File("bull.asc"));
  ASSERT_EQ(lines.size(), 22u);
  ASSERT_EQ(data["days"].size(), 3u);
  const std::vector<std::string> dates = {"12-19", "12-20", "12-21"};
  for (size_t d = 0; d < 3; ++d) {
    const nlohmann::json& day = data["days"][d];
    EXPECT_EQ(day["date"], dates[d]);
    ASSERT_EQ(day["slots"].size(), 73u);
    for (size_t k = 0; k < 73; ++k)
      EXPECT_EQ(day["slots"][k], std::string(1, lines[2 + d][6 + k])) << d << " " << k;
  }
  // Slot 33 begins at 11:00 (11 * 3), when the DUCK, the second caller in the log, logs on.
  EXPECT_EQ(data["days"][1]["slots"][33], "B");

  // The callers in rank order, their names mapped to UTF-8 with quotes and backslashes intact.
  const nlohmann::json expected = nlohmann::json::parse(R"([
    {"letter": "C", "name": "C:\\DOS\\JO\u00f6L", "status": "v", "time": "1:10", "minutes": 70},
    {"letter": "A", "name": "SYSOP", "status": "*", "time": "1:00", "minutes": 60},
    {"letter": "B", "name": "REN\u00e9 \"THE\" DUCK", "status": "S", "time": "0:30", "minutes": 30},
    {"letter": "D", "name": "STRANGER", "status": "U", "time": "0:10", "minutes": 10}])");
  // The rows fall by minutes, 70, 60, 30 and 10, while the letters keep the order of the first
  // calls, hence C, A, B, D. The comparison of objects does not depend on the order of their
  // members.
  EXPECT_EQ(data["callers"], expected);

  // Unlike the callers, the calls stand in log order, one entry for each call, so SYSOP appears
  // twice.
  ASSERT_EQ(data["calls"].size(), 5u);
  EXPECT_EQ(data["calls"][0], nlohmann::json::parse(R"(
    {"date": "1993-12-19", "logon": "10:00:00", "logoff": "10:40:00", "name": "SYSOP",
     "status": "*", "minutes": 40, "left_out": false})"));
  EXPECT_EQ(data["calls"][1]["name"], "REN\u00e9 \"THE\" DUCK");
  EXPECT_EQ(data["calls"][3]["logoff"], "10:15:00");
  // 09:05 to 10:15 is 70 minutes.
  EXPECT_EQ(data["calls"][3]["minutes"], 70);
}

TEST(JsonData, ControlBytesAndDaysNotAvailableSurviveTheParser) {
  Board b = board::Empty();
  // The first line of the configuration is the board's name, and it comes back as "board" below.
  // The fourth to seventh lines name the user list, the call log, the plain bulletin and the
  // colour copy.
  b.config =
      Crlf("Caf\x82 \"Board\" \\ \x1b[5m\nl2\nl3\nusers.dat\ncalls.log\nbull.asc\nbull.ans\nl8\n");
  b.calls = Call("Tue 21 Dec 1993", "ESC\x1b[2JNAME\x7f", "08:00", "08:30");
  const Ran ran = RunWith(b, {"--json", "out.json"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  const nlohmann::json data = nlohmann::json::parse(ran.File("out.json"));
  // JSON forbids raw control bytes below 0x20 inside a string, so the ESC must be written as an
  // escape for the parser to accept the document and give the byte back.
  EXPECT_EQ(data["board"], "Caf\u00e9 \"Board\" \\ \x1b[5m");
  // The log's name as it is; the bulletin's as shown, its control bytes made "?".
  EXPECT_EQ(data["calls"][0]["name"], "ESC\x1b[2JNAME\x7f");
  // Only the ESC and the 0x7f turn into "?"; the "[2J" after the ESC is ordinary text and stays.
  EXPECT_EQ(data["callers"][0]["name"], "ESC?[2JNAME?");
  EXPECT_EQ(data["days"][0]["date"], "12-19");
  std::string slots;
  for (const auto& slot : data["days"][0]["slots"]) slots += slot.get<std::string>();
  // The words take 13 cells: 26 + 13 + 34 = 73, the full width of a day.
  EXPECT_EQ(slots, std::string(26, '.') + "Not Available" + std::string(34, '.'));
  EXPECT_EQ(data["days"][2]["date"], "12-21");
}

TEST(LeaveOut, TheSysopsCallsAreNotAccountedButTheDaysStepAsWithout) {
  const Ran ran = RunWith(MixedBoard(), {"--leave-out", "*", "--json", "b.json"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  EXPECT_EQ(ran.result.err, "");
  const std::vector<std::string> lines = board::Lines(ran.File("bull.asc"));
  ASSERT_EQ(lines.size(), 22u);
  // 19 December, the sysop's alone, stays a day of the chart, empty.
  EXPECT_EQ(lines[2], DayLine("12-19", {}));
  // The sysop's call at 12:00 is gone from this day. The DUCK, now the first caller accounted,
  // moves up from B to A; 11:00 to 11:30 fills slots 33 and 34.
  EXPECT_EQ(lines[3], DayLine("12-20", {{33, 34, 'A'}}));
  // 09:05 falls in slot 27 (09:00 to 09:20) and 10:15 in slot 30 (10:00 to 10:20), and a slot is
  // marked even when the call covers only part of it.
  EXPECT_EQ(lines[4], DayLine("12-21", {{27, 30, 'B'}, {39, 39, 'C'}}));
  EXPECT_EQ(lines[9], "B:" + Padded("C:\\DOS\\JO\x94L") + "v     1:10");
  EXPECT_EQ(lines[9].substr(0, 2) + lines[10].substr(0, 2) + lines[11].substr(0, 2), "B:A:C:");
  EXPECT_EQ(lines[12], " ");
  // The history follows the order of the first calls, not the rank: the DUCK with 30 minutes
  // stands before JO\x94L with 70.
  EXPECT_EQ(ran.File("history.fil"), Padded("REN\x82 \"THE\" DUCK") + "S\r\n" +
                                         Padded("C:\\DOS\\JO\x94L") + "v\r\n" + Padded("STRANGER") +
                                         "U\r\n");
  const nlohmann::json data = nlohmann::json::parse(ran.File("b.json"));
  std::string leftOut;
  for (const auto& call : data["calls"]) leftOut += call["left_out"] ? "1" : "0";
  // One digit for each call in log order. The sysop's calls are the first and the third; they stay
  // in the data, marked as left out, though the callers' list drops him.
  EXPECT_EQ(leftOut, "10100");
  EXPECT_EQ(data["callers"].size(), 3u);
}

TEST(LeaveOut, LettersAreComparedInUpperCaseAndUStandsForTheUnknown) {
  struct Case {
    std::string letters;
    std::string history;  // the first letters of the callers left in, in history order
  };
  // "s" drops the DUCK, "u" the caller without a roster line, and "V*" both the sysop and JO\x94L,
  // whose roster status is a small "v". No status matches "xyz", so all four callers remain.
  for (const Case& c :
       std::vector<Case>{{"s", "*CS"}, {"u", "*RC"}, {"V*", "RS"}, {"xyz", "*RCS"}}) {
    const Ran ran = RunWith(MixedBoard(), {"--leave-out=" + c.letters});
    ASSERT_EQ(ran.result.status, 0) << c.letters << ran.result.err;
    std::string firsts;
    // SYSOP and STRANGER both begin with S, so the sysop is turned into "*" to tell them apart.
    for (const std::string& line : board::Lines(ran.File("history.fil")))
      firsts += line.substr(0, 1) == "S" && line.substr(0, 5) == "SYSOP" ? "*" : line.substr(0, 1);
    EXPECT_EQ(firsts, c.history) << c.letters;
  }
}

TEST(LeaveOut, AllCallersLeftOutGiveAnEmptyBulletinWithoutAWarning) {
  Board b = MixedBoard();
  // The four letters cover every status on this board: the sysop's, the DUCK's, JO\x94L's and
  // STRANGER's.
  const Ran ran = RunWith(b, {"--leave-out", "*SVU"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  EXPECT_EQ(ran.result.err, "");
  const std::vector<std::string> lines = board::Lines(ran.File("bull.asc"));
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[2], DayLine("12-19", {}));
  EXPECT_EQ(lines[3], DayLine("12-20", {}));
  EXPECT_EQ(lines[4], DayLine("12-21", {}));
  for (size_t r = 9; r < 20; ++r) EXPECT_EQ(lines[r], " ");
  EXPECT_EQ(ran.File("history.fil"), "(missing)");
  // That is the plain bulletin's 22 lines less its 11 empty caller rows.
  EXPECT_EQ(board::Lines(ran.File("bull.ans")).size(), 11u);
}

TEST(FurtherOutputs, APathOverAnInputOrAnotherOutputIsRefusedBeforeAnyFileChanges) {
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // The cases cover names that differ only in case, a path spelled with "./", and files not there
  // before the run: history.fil, and x.out against X.OUT, which can only be matched by name.
  const std::vector<Case> cases = {
      {{"--json", "calls.log"},
       "calls.log (--json): the same file as the call log calls.log, "
       "which the JSON data must not overwrite"},
      {{"--utf8", "MASTER.USR"}, "MASTER.USR (--utf8): the same file as the roster master.usr"},
      {{"--utf8", "bull.ans"}, "the same file as the colour copy bull.ans, which the UTF-8 copy"},
      {{"--json", "./bull.asc"}, "the same file as the plain bulletin bull.asc"},
      {{"--utf8", "x.out", "--json", "X.OUT"}, "the same file as the UTF-8 copy x.out"},
      {{"--json", "history.fil"}, "the callers' history history.fil"},
  };
  for (const Case& c : cases) {
    Board b = MixedBoard();
    b.withBulletins = true;
    const Ran ran = RunWith(b, c.args);
    EXPECT_EQ(ran.result.status, 1) << c.said;
    EXPECT_NE(ran.result.err.find(c.said), std::string::npos) << ran.result.err;
    EXPECT_EQ(ran.after, ran.before) << c.said;
  }
}

TEST(FurtherOutputs, AllTogetherWithTheWebPageAndADateGiveEachFileAsAlone) {
  const std::vector<std::string> all = {"--leave-out", "*",      "--utf8", "b.utf",   "--json",
                                        "b.json",      "--html", "b.html", "--today", "1993-12-21"};
  const Ran together = RunWith(MixedBoard(), all);
  ASSERT_EQ(together.result.status, 0) << together.result.err;
  EXPECT_EQ(together.result.err, "");
  // Each output as a run that asks for it alone (with the calls left out) writes it.
  for (size_t i = 2; i < 8; i += 2) {
    const Ran alone = RunWith(MixedBoard(), {"--leave-out", "*", all[i], all[i + 1]});
    ASSERT_EQ(alone.result.status, 0) << all[i] << alone.result.err;
    EXPECT_EQ(together.File(all[i + 1]), alone.File(all[i + 1])) << all[i];
    EXPECT_EQ(together.File("bull.asc"), alone.File("bull.asc"));
    EXPECT_EQ(together.File("history.fil"), alone.File("history.fil"));
  }
  EXPECT_EQ(nlohmann::json::parse(together.File("b.json"))["callers"].size(), 3u);

  // The page is refused over another output as they are over each other, in either order.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--json", "same.out", "--html", "SAME.OUT"},
                                             {"--html", "same.out", "--utf8", "same.out"}}) {
    Board b = MixedBoard();
    b.withBulletins = true;
    const Ran ran = RunWith(b, args);
    EXPECT_EQ(ran.result.status, 1) << args[0];
    // Whichever option comes first, the message names the page as the output that gives way.
    EXPECT_NE(ran.result.err.find("the web page must not overwrite"), std::string::npos)
        << ran.result.err;
    EXPECT_EQ(ran.after, ran.before);
  }
}

TEST(FurtherOutputs, WrongUsageTouchesNothing) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--json"},
                                             {"--json="},
                                             {"--utf8", ""},
                                             {"--leave-out="},
                                             {"--json", "a", "--json", "b"}}) {
    const Ran ran = RunWith(MixedBoard(), args);
    // Wrong usage ends with status 2, whereas a refused path or a failed write ends with 1.
    EXPECT_EQ(ran.result.status, 2) << args[0];
    EXPECT_NE(ran.result.err.find("Try 'callstat --help'."), std::string::npos);
    EXPECT_EQ(ran.after, ran.before);
  }
}

TEST(FurtherOutputs, AnOutputThatCannotBeWrittenEndsTheRunWithTheBulletinsComplete) {
  Board b = MixedBoard();
  const Ran ran = RunWith(b, {"--utf8", "u.ans", "--json", "no/such/dir/x.json"});
  EXPECT_EQ(ran.result.status, 1);
  EXPECT_NE(ran.result.err.find("no/such/dir/x.json (--json): "), std::string::npos)
      << ran.result.err;
  EXPECT_EQ(board::Lines(ran.File("bull.asc")).size(), 22u);
  // Each of the two letters stands once in the colour copy and grows from one byte to two. The
  // UTF-8 copy is therefore complete although the JSON data failed.
  EXPECT_EQ(ran.File("u.ans").size(), ran.File("bull.ans").size() + 2);  // two letters of UTF-8
}

TEST(FurtherOutputs, TheCheckReportsTheirPaths) {
  // The check's findings go to standard output, good and bad alike, and the status tells them
  // apart: 0 here, 1 for the path with a problem below.
  const Ran good = RunWith(MixedBoard(), {"--check", "--utf8", "u.ans", "--json", "d.json"});
  EXPECT_EQ(good.result.status, 0) << good.result.out;
  EXPECT_NE(good.result.out.find("u.ans (--utf8): can be written"), std::string::npos)
      << good.result.out;
  EXPECT_NE(good.result.out.find("d.json (--json): can be written"), std::string::npos);
  EXPECT_EQ(good.after, good.before);

  const Ran bad = RunWith(MixedBoard(), {"--check", "--json", "users.dat"});
  EXPECT_EQ(bad.result.status, 1);
  EXPECT_NE(bad.result.out.find("users.dat (--json): problem: the same file as the user list "
                                "users.dat, which the JSON data must not overwrite"),
            std::string::npos)
      << bad.result.out;
}

}  // namespace
