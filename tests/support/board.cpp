#include "board.h"

#include "harness.h"

namespace board {

Board Empty() {
  Board b;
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
  Line(text, "  " + logon + ":00 Connect 14400");
  Line(text, Confirmation(name));
  Line(text, "  " + logoff + ":00  " + end);
  return text;
}

std::string UserLine(const std::string& name) {
  std::string field = name;
  field.resize(48, ' ');
  return "00001  010 " + field + " Springfield";
}

std::string RosterLine(const std::string& name, const std::string& status) {
  std::string field = name;
  field.resize(48, ' ');
  return field + status;
}

Outcome RunBoard(const Board& board) {
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "callstat.cfg", board.config);
  harness::WriteFile(dir, "users.dat", board.users);
  if (board.withRoster) harness::WriteFile(dir, "master.usr", board.roster);
  harness::WriteFile(dir, "calls.log", board.calls);
  if (board.withBulletins) {
    harness::WriteFile(dir, "bull.asc", board.previousAscii);
    harness::WriteFile(dir, "bull.ans", board.previousAnsi);
  }
  Outcome o;
  const harness::Result r = harness::Run(harness::Program("callstat"), dir, "", board.environment,
                                         {"--today", board.today});
  o.status = r.status;
  o.out = r.out;
  o.err = r.err;
  auto read = [&dir](const std::string& name) {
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
  harness::RemoveTree(dir);
  return o;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> Rows(const Outcome& outcome) {
  const std::vector<std::string> lines = Lines(outcome.ascii);
  if (lines.size() != 22) return {};
  return {lines.begin() + 9, lines.begin() + 20};
}

}  // namespace board
