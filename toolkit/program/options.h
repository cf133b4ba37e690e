// The command line of a program: one table of its options, read before the program starts its
// run, so that --help, --version and a wrong argument leave every file as it was.
//
// Contract: ReadCommandLine either returns (every argument accepted and carried out: a date
// given to --today is what Today gives from then on, a directory given to -C is the current one;
// the result says which task the options ask for instead of the run, such as a check or a
// preview) or ends the program itself: --help and --version write their text to standard output and
// exit with status 0 (1 if that write fails); a wrong argument, or an option with a value given
// twice, writes "PROGRAM: WHAT" and "Try 'PROGRAM --help'." to standard error and exits with status
// 2; a directory that cannot be made the current one writes "PROGRAM: DIR: REASON" and exits with
// status 1. Nothing is opened, and the console is not touched, before that.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace toolkit {

// What an option does when it is given.
enum class OptionAction {
  Help,       // the usage text on standard output, then exit 0
  Version,    // the program's name and version on standard output, then exit 0
  Today,      // its value, a date YYYY-MM-DD, stands for today's date during the run
  Check,      // the program checks the files of its run instead of making the run
  Preview,    // the program shows what its run would write, and writes nothing
  Keep,       // its value, not empty, is kept for the program to ask for (GivenValue)
  Directory,  // its value, a directory, becomes the current one before anything else is done
  AskEvery,   // usermark asks for every user's letter, not only for the missing ones
  SetStatus,  // usermark sets one user's letter: the values NAME and LETTER, kept (GivenValue)
};

// What the program is to do once its command line is read.
enum class Task { Run, Check, Preview, AskEvery, SetStatus };

// One row of a program's table of options.
struct Option {
  std::string_view Name;   // as typed: "--today"
  std::string_view Value;  // the placeholder of its values, one word each ("NAME LETTER"), or empty
  OptionAction Action;
  std::string_view Meaning;     // its line in the usage text
  std::string_view Short = {};  // the same option in one letter ("-C"), if it has one
};

// The rows that end the table of every program, alike in each: the board's directory, the usage
// and the version.
inline constexpr Option kDirectoryOption = {"--directory", "DIR", OptionAction::Directory,
                                            "run in the board's directory DIR, as if started there",
                                            "-C"};
inline constexpr Option kHelpOption = {"--help", "", OptionAction::Help, "show this help and exit"};
inline constexpr Option kVersionOption = {"--version", "", OptionAction::Version,
                                          "show the program's version and exit"};

// The widest line --help shows, so that a terminal of 80 columns shows each line whole; the
// options' meanings are filled to it.
inline constexpr std::size_t kHelpWidth = 79;

// What --help shows about a program besides its options.
struct ProgramUsage {
  std::string_view Name;     // the command's name: "callstat"
  std::string_view Purpose;  // one line: what the program does
  std::string_view Files;    // what it reads and writes in the current directory (lines of at
                             // most kHelpWidth columns)
  std::span<const Option> Options;
};

// Reads argv[1..argc-1] against the program's table; see the contract above.
Task ReadCommandLine(const ProgramUsage& program, int argc, const char* const* argv);

// Ends the program as for a wrong argument: "PROGRAM: WHAT" and "Try 'PROGRAM --help'." on
// standard error, exit status 2; for a value that only the program itself can judge.
[[noreturn]] void WrongUsage(const ProgramUsage& program, std::string_view what);

// The value number `index` (from 0) given to the option `name`, as typed; empty when it was not
// given.
std::string_view GivenValue(std::string_view name, std::size_t index = 0);

// What a text given as a date YYYY-MM-DD is.
enum class DateReading {
  Date,      // a day of the calendar, year 0001 to 9999
  NotADay,   // the form is right, but no such day exists (2023-02-29, 2026-13-01, 0000-01-01)
  WrongForm  // not four digits, "-", two digits, "-", two digits
};

// Reads `text` as a date YYYY-MM-DD; sets year, month and day only when it is a Date.
DateReading ReadIsoDate(std::string_view text, int& year, int& month, int& day);

}  // namespace toolkit
