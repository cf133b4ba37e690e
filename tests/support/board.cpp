/*
 * Lays a board's texts out as files in a temporary directory, runs callstat on them and gathers
 * what the run left into an Outcome. RunBoard starts the built program as a process of its own;
 * RunPartsIn does the work inside the test process, so it has to redirect the streams, change
 * directory and switch the failure mode, then put these back. Both collect through ReadFiles,
 * which has to come before the directory is removed. The text builders make input lines, and Lines
 * and Rows take a bulletin apart.
 */
#include "board.h"

#include <cstdio>
#include <filesystem>

#include "callstat/driver.h"
#include "callstat/records.h"
#include "harness.h"
#include "kernels.h"
#include "toolkit/channel/channels.h"
#include "toolkit/program/failure_exit.h"
#include "toolkit/program/system.h"

namespace board {

Board Empty() {
  Board b;
  // Lines four to seven name the files that Lay writes and ReadFiles looks for, so a name changed
  // here has to change there too.
  b.config = harness::Crlf(
      "Test Board\nline two\nline three\nusers.dat\ncalls.log\nbull.asc\nbull.ans\nline eight\n");
  b.users = harness::Crlf("WharfLINE/KQ user file\n");
  return b;
}

void Line(std::string& text, const std::string& line) {
  text += line + "\r\n";
}

std::string Header(const std::string& date) {
  return "----------- " + date + " ------------------";
}

std::string Confirmation(const std::string& name) {
  return "  00:00:00  Successful logon as \"" + name + "\"";
}

std::string Call(const std::string& date, const std::string& name, const std::string& logon,
                 const std::string& logoff, const std::string& end) {
  std::string text;
  Line(text, Header(date));
  // The seconds are fixed: a logon of "10:05" gives "  10:05:00 Connect 14400".
  Line(text, "  " + logon + ":00 Connect 14400");
  Line(text, Confirmation(name));
  Line(text, "  " + logoff + ":00  " + end);
  return text;
}

std::string UserLine(const std::string& name) {
  std::string field = name;
  // Pads a short name with blanks and cuts one longer than 48. The eleven characters put before it
  // make it start in column 12.
  field.resize(48, ' ');
  return "00001  010 " + field + " Springfield";
}

std::string RosterLine(const std::string& name, const std::string& status) {
  std::string field = name;
  field.resize(48, ' ');
  return field + status;
}

namespace {

// A fresh directory holding the board's files.
std::string Lay(const Board& board) {
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "callstat.cfg", board.config);
  harness::WriteFile(dir, "users.dat", board.users);
  // Without a roster the file is absent, not empty.
  if (board.withRoster) harness::WriteFile(dir, "master.usr", board.roster);
  harness::WriteFile(dir, "calls.log", board.calls);
  if (board.withBulletins) {
    harness::WriteFile(dir, "bull.asc", board.previousAscii);
    harness::WriteFile(dir, "bull.ans", board.previousAnsi);
  }
  return dir;
}

// The files a run left in `dir`, besides its status and streams.
void ReadFiles(const std::string& dir, Outcome& o) {
  auto read = [&dir](const std::string& name) {
    // A missing file reads as an empty text; the exists flags and `names` tell the two apart.
    return harness::Exists(dir + "/" + name) ? harness::ReadFile(dir + "/" + name) : std::string();
  };
  o.ascii = read("bull.asc");
  o.ansi = read("bull.ans");
  o.roster = read("master.usr");
  o.historyExists = harness::Exists(dir + "/history.fil");
  o.history = read("history.fil");
  o.asciiExists = harness::Exists(dir + "/bull.asc");
  o.ansiExists = harness::Exists(dir + "/bull.ans");
  o.names = harness::Names(dir);
}

std::string Setting(const std::map<std::string, std::string>& environment,
                    const std::string& name) {
  const auto it = environment.find(name);
  return it == environment.end() ? std::string() : it->second;
}

}  // namespace

Outcome RunBoard(const Board& board) {
  const std::string dir = Lay(board);
  Outcome o;
  const harness::Result r = harness::Run(harness::Program("callstat"), dir, "", board.environment,
                                         {"--today", board.today});
  o.status = r.status;
  o.out = r.out;
  o.err = r.err;
  ReadFiles(dir, o);
  harness::RemoveTree(dir);
  return o;
}

Outcome RunParts(const Board& board) {
  const std::string dir = Lay(board);
  const Outcome o = RunPartsIn(dir, board.today, board.environment);
  harness::RemoveTree(dir);
  return o;
}

Outcome RunPartsIn(const std::string& dir, const std::string& today,
                   const std::map<std::string, std::string>& environment) {
  // Once for the test program, as a program's start does it once.
  static const bool started = [] {
    toolkit::StartProgram("CALLSTAT");
    return true;
  }();
  (void)started;
  int year = 0, month = 0, day = 0;
  // "1993-12-21" gives 1993, 12 and 21; a part that does not parse stays 0.
  std::sscanf(today.c_str(), "%d-%d-%d", &year, &month, &day);
  toolkit::FixToday(year, month, day);
  const std::string kernel = Setting(environment, "CALLSTAT_KERNEL");
  // A named object, so it lives until the function returns. An unset or empty setting picks the
  // kernel already in use.
  const kernels::Chosen chosen(kernel.empty() ? toolkit::KernelInUse().Name : kernel);
  toolkit::MapInputFiles(Setting(environment, "CALLSTAT_MAP") != "no");

  // The streams go into files beside the board's directory, which holds only what the run left.
  const std::string out = dir + ".out", err = dir + ".err";
  const std::filesystem::path here = std::filesystem::current_path();
  // The output paths are opened after this change, so `dir` has to be absolute.
  std::filesystem::current_path(dir);
  // Text the tests have buffered goes out first, or it would land in the run's files.
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = harness::RedirectStream(1, out), savedErr = harness::RedirectStream(2, err);
  // A failure has to come back as an exception, since an exit would end the whole test program.
  toolkit::SetFailureEnd(toolkit::FailureEnd::Throw);
  Outcome o;
  try {
    callstat::Run run;
    callstat::RunCallstat(run);
    o.status = toolkit::EndProgram();
  } catch (const toolkit::FailureEnded&) {
    o.status = 1;
  }
  toolkit::SetFailureEnd(toolkit::FailureEnd::Exit);
  // Console output still buffered has to reach the file before descriptor 1 is restored.
  toolkit::FlushConsole();
  std::fflush(stderr);
  harness::RestoreStream(1, savedOut);
  harness::RestoreStream(2, savedErr);
  std::filesystem::current_path(here);
  toolkit::MapInputFiles(true);

  o.out = harness::ReadFile(out);
  o.err = harness::ReadFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  ReadFiles(dir, o);
  return o;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    // For "a\r\nb", `end` is 1 and `start` becomes 3; the next search finds nothing, so "b" runs
    // to the end. A closing CR LF adds no empty line.
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> Rows(const Outcome& outcome) {
  const std::vector<std::string> lines = Lines(outcome.ascii);
  // Only a bulletin of exactly 22 lines counts as whole, which also keeps the indexes 9 to 19 in
  // range.
  if (lines.size() != 22) return {};
  return {lines.begin() + 9, lines.begin() + 20};
}

}  // namespace board
