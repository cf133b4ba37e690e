// The command line of both programs: --help, --version, --today and wrong arguments.
#include "toolkit/program/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// A date of the right form that names no day is told apart from a text of another form.
TEST(IsoDate, OnlyRealDatesInTheirOneFormAreRead) {
  using toolkit::DateReading;
  // When reading is not Date, the row's year, month and day are 0, which is what the loop below
  // sets them to before the call.
  struct Case {
    const char* text;
    DateReading reading;
    int year, month, day;
  };
  // The rows go by form first and calendar second: "2026-13-01" has the right form and fails only
  // as a day, while "2026-1-01" is one character short and never gets that far. 2000 and 1900 pin
  // the century rule, since 2000 divides by 400 and has a 29 February, and 1900 divides only by
  // 100 and has none. " 2026-01-1" has the right length of ten, so counting characters alone would
  // not reject it.
  const Case cases[] = {
      {"1993-12-21", DateReading::Date, 1993, 12, 21},
      {"2000-02-29", DateReading::Date, 2000, 2, 29},
      {"2024-02-29", DateReading::Date, 2024, 2, 29},
      {"0001-01-01", DateReading::Date, 1, 1, 1},
      {"9999-12-31", DateReading::Date, 9999, 12, 31},
      {"1900-02-29", DateReading::NotADay, 0, 0, 0},
      {"2023-02-29", DateReading::NotADay, 0, 0, 0},
      {"2026-04-31", DateReading::NotADay, 0, 0, 0},
      {"2026-13-01", DateReading::NotADay, 0, 0, 0},
      {"2026-00-10", DateReading::NotADay, 0, 0, 0},
      {"2026-01-00", DateReading::NotADay, 0, 0, 0},
      {"0000-01-01", DateReading::NotADay, 0, 0, 0},
      {"2026-1-01", DateReading::WrongForm, 0, 0, 0},
      {"2026-01-011", DateReading::WrongForm, 0, 0, 0},
      {"12-21-1993", DateReading::WrongForm, 0, 0, 0},
      {"2026/01/01", DateReading::WrongForm, 0, 0, 0},
      {"2026-0a-01", DateReading::WrongForm, 0, 0, 0},
      {" 2026-01-1", DateReading::WrongForm, 0, 0, 0},
      {"", DateReading::WrongForm, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Set back to 0 for each row, so that a refused text that left part of its date behind, such
    // as the month 13, would fail the comparisons.
    int year = 0, month = 0, day = 0;
    EXPECT_EQ(toolkit::ReadIsoDate(c.text, year, month, day), c.reading) << c.text;
    EXPECT_EQ(year, c.year) << c.text;
    EXPECT_EQ(month, c.month) << c.text;
    EXPECT_EQ(day, c.day) << c.text;
  }
}

// A copy of the demo board in a new directory.
std::string DemoBoard() {
  // The caller owns the directory and removes it with RemoveTree; the runs write into this copy
  // and never into DEMO_DIR.
  const std::string dir = harness::MakeTempDir();
  for (const char* name : {"callstat.cfg", "users.dat", "master.usr", "calls.log"}) {
    harness::WriteFile(dir, name, harness::ReadFile(std::string(DEMO_DIR) + "/" + name));
  }
  return dir;
}

TEST(Arguments, WrongArgumentsAreWrongUsageAndTouchNothing) {
  // The error is the first line expected on standard error, without its line end; the hint that
  // follows it is added in the loop.
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* error;
  };
  // Giving --today twice is refused even when both dates are the same, and a valid option does not
  // excuse a wrong argument after it, as the row with 'extra' shows. The two forms, "--today X"
  // and "--today=X", must lead to the same messages.
  const Case cases[] = {
      {"callstat", {"--frobnicate"}, "callstat: unknown option '--frobnicate'"},
      {"callstat", {"-h"}, "callstat: unknown option '-h'"},
      {"callstat", {"board"}, "callstat: unexpected argument 'board'"},
      {"callstat", {"--today"}, "callstat: option '--today' needs a value: YYYY-MM-DD"},
      {"callstat", {"--today", "1993-02-29"}, "callstat: not a day of the calendar: '1993-02-29'"},
      {"callstat", {"--today=2023-02-29"}, "callstat: not a day of the calendar: '2023-02-29'"},
      {"callstat",
       {"--today", "1993-12-21", "--today", "1993-12-22"},
       "callstat: option '--today' given twice"},
      {"callstat",
       {"--today=1993-12-21", "--today=1993-12-21"},
       "callstat: option '--today' given twice"},
      {"callstat",
       {"--today=21-12-1993"},
       "callstat: not a date: '21-12-1993' (YYYY-MM-DD expected)"},
      {"callstat", {"--today", "1993-12-21", "extra"}, "callstat: unexpected argument 'extra'"},
      {"callstat", {"--help=yes"}, "callstat: option '--help' takes no value"},
      {"usermark", {"--today", "1993-12-21"}, "usermark: unknown option '--today'"},
      {"usermark", {"master.usr"}, "usermark: unexpected argument 'master.usr'"},
  };
  for (const Case& c : cases) {
    // A fresh board for each row, so that a file changed by one run cannot pass into the next
    // row's "before".
    const std::string dir = DemoBoard();
    const auto before = harness::Contents(dir);
    // The "S" is a status letter for usermark: a run that wrongly went on would have a key to act
    // on, and a changed roster would show in the comparison of contents.
    const harness::Result r = harness::Run(harness::Program(c.program), dir, "S", {}, c.args);
    const std::string name = std::string(c.program).substr(0, 8);
    EXPECT_EQ(r.status, 2) << c.error;
    EXPECT_EQ(r.out, "") << c.error;  // not even the console is cleared
    // Compared whole, so a second message or any other text on standard error fails the row.
    EXPECT_EQ(harness::Lf(r.err), std::string(c.error) + "\nTry '" + name + " --help'.\n");
    EXPECT_EQ(harness::Contents(dir), before) << c.error;
    harness::RemoveTree(dir);
  }
}

TEST(Arguments, HelpAndVersionGoToStandardOutputAndTouchNothing) {
  for (const char* program : {"callstat", "usermark"}) {
    const std::string name = std::string(program).substr(0, 8);
    const std::string dir = DemoBoard();
    const auto before = harness::Contents(dir);

    const harness::Result version =
        harness::Run(harness::Program(program), dir, "", {}, {"--version"});
    EXPECT_EQ(version.status, 0);
    // Windows writes its line ends as CR LF.
    EXPECT_EQ(harness::Lf(version.out), name + " " CALLSTAT_VERSION "\n");
    EXPECT_EQ(version.err, "");

    // The first option that asks for a text wins over what follows it.
    harness::Result help =
        harness::Run(harness::Program(program), dir, "", {}, {"--help", "--no-such-option"});
    // Converted once here, because the searches below look for "\n" and a CR left in place would
    // add one to each line's length.
    help.out = harness::Lf(help.out);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // help begins with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: " + name + " [OPTION]...\n", 0), 0u) << help.out;
    // The line feed and two blanks before an option's name, and the blank behind it, find its own
    // entry in the list and not a mention inside a sentence. The last part also fixes where the
    // exit status text breaks.
    for (const char* part : {"master.usr", "\n  --help ", "\n  --version ",
                             "Exit status: 0 when the run is complete, 1 after a failure report "
                             "or when\nstandard output cannot be written, 2 for wrong usage.\n"}) {
      EXPECT_NE(help.out.find(part), std::string::npos) << name << ": " << part;
    }
    // Each line whole on a terminal of 80 columns, a long meaning going on under itself.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), toolkit::kHelpWidth) << name << ": " << line;
    EXPECT_NE(help.out.find("man " + name + "\n"), std::string::npos) << help.out;
    // Both sides are truth values: the option must be named in callstat's help and must be absent
    // from usermark's, which refuses it.
    EXPECT_EQ(help.out.find("--today") != std::string::npos, name == "callstat") << help.out;
    EXPECT_EQ(harness::Contents(dir), before);
    harness::RemoveTree(dir);
  }
}

#if !defined(_WIN32)
// --help and --version that cannot be written are a failure, said on standard error.
TEST(Arguments, HelpAndVersionOnAFullDeviceEndWithStatusOne) {
  for (const char* program : {"callstat", "usermark"}) {
    const std::string name = std::string(program).substr(0, 8);
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(name + " " + option);
      const std::string dir = DemoBoard();
      const auto before = harness::Contents(dir);
      // /dev/full opens normally and fails each write for lack of space, so the program can notice
      // only by checking the result of writing or flushing its output.
      const harness::Result r =
          harness::RunAs({.out = "/dev/full"}, harness::Program(program), dir, "", {}, {option});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, name + ": standard output: No space left on device\n");
      EXPECT_EQ(harness::Contents(dir), before);
      harness::RemoveTree(dir);
    }
  }
}
#endif

// --today stands for the clock's date: the demo board run on another date gives the demo's
// files and console output byte for byte, in both forms of the option.
TEST(Arguments, TodayRunsTheBoardAsOnThatDate) {
  const std::string expected = std::string(FIXTURES_DIR) + "/demo/";
  // The vector type is spelled out because the loop cannot deduce an element type from bare nested
  // braces.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--today", "1993-12-21"},
                                               std::vector<std::string>{"--today=1993-12-21"}}) {
    const std::string dir = DemoBoard();
    const harness::Result r = harness::Run(harness::Program("callstat"), dir, "", {}, args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    // The roster is both input and output: DemoBoard copies it in, and the run must leave it equal
    // to the fixture's.
    for (const char* name : {"history.asc", "history.ans", "master.usr", "history.fil"}) {
      EXPECT_EQ(harness::ReadFile(dir + "/" + name), harness::ReadFile(expected + name)) << name;
    }
    // Compared without Lf, unlike the help text, so the console's line ends count too.
    EXPECT_EQ(r.out, harness::ReadFile(expected + "console.txt"));
    harness::RemoveTree(dir);
  }
}

}  // namespace
