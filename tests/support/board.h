// Small boards for end-to-end tests of callstat: a configuration, a user list, a roster and a
// call log written into a temporary directory, run on the board's date (--today).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace board {

// The files of one board; every text is written as it stands (use the helpers for CR LF lines).
struct Board {
  std::string config;
  std::string users;
  std::string roster;
  std::string calls;
  std::string today = "1993-12-21";  // YYYY-MM-DD
  bool withRoster = true;
  bool withBulletins = false;  // a previous night's bull.asc and bull.ans, as below
  std::string previousAscii = "last night's plain bulletin\r\n";
  std::string previousAnsi = "\x1b[1;33mlast night's colour copy\r\n";
  std::map<std::string, std::string> environment;  // for the run, besides the date
};

// A board with the standard configuration ("Test Board", users.dat, calls.log, bull.asc,
// bull.ans), a user list holding only its first line, an empty roster and no calls.
Board Empty();

// Appends a CR LF line to `text`.
void Line(std::string& text, const std::string& line);

// A call header dated e.g. "Tue 21 Dec 1993": "-----------" then the date from column 13.
std::string Header(const std::string& date);

// The lines of one call: header, logon line at `logon` ("hh:mm"), the logon confirmation of
// `name`, and an end line at `logoff` ending in `end` ("LOG OFF" or "NO CARRIER").
std::string Call(const std::string& date, const std::string& name, const std::string& logon,
                 const std::string& logoff, const std::string& end = "LOG OFF");

// The logon confirmation line for `name` (the name from column 34, behind it one more character).
std::string Confirmation(const std::string& name);

// A user-list line with the name in columns 12 to 59.
std::string UserLine(const std::string& name);

// A roster line: the name padded to 48 characters, then the status (may be empty).
std::string RosterLine(const std::string& name, const std::string& status);

// What a run left behind.
struct Outcome {
  int status = -1;
  std::string out;      // standard output
  std::string err;      // standard error
  std::string ascii;    // bull.asc
  std::string ansi;     // bull.ans
  std::string roster;   // master.usr
  std::string history;  // history.fil ("" when missing)
  bool historyExists = false;
  bool asciiExists = false;
  bool ansiExists = false;
  std::vector<std::string> names;  // every file the run left in the board's directory
};

// Runs callstat (with the board's date) on the board in a fresh directory.
Outcome RunBoard(const Board& board);

// The same run by callstat's parts in this process, on records made fresh: as RunBoard gives it,
// but for far less than the start of a program. The board's environment chooses the kernel
// (CALLSTAT_KERNEL) and the reading without views (CALLSTAT_MAP=no) for this run alone; a failure
// report comes back as status 1.
Outcome RunParts(const Board& board);

// RunParts on the board already laid out in `dir`, which it leaves there: what the run left.
Outcome RunPartsIn(const std::string& dir, const std::string& today,
                   const std::map<std::string, std::string>& environment = {});

// The CR LF lines of a text (a last line without CR LF counts too).
std::vector<std::string> Lines(const std::string& text);

// The eleven caller rows of a plain bulletin (its lines 10 to 20); none when it is not whole.
std::vector<std::string> Rows(const Outcome& outcome);

}  // namespace board
