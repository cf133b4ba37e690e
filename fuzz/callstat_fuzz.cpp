// The whole callstat run in-process on a fuzzed board: the input is the call log, the host's
// user list, the roster and the board name's length, separated by "~#~". After each run:
// - passing over old calls in bulk, through a view of the call log, changes no byte of any file
//   and not how the run ends;
// - it ended normally, or with a failure report that the input explains ("Input past end of
//   file" for a user list without a line, "Out of string space" for a line over the text limit,
//   "Overflow" for a time beyond single precision);
// - a roster with a line of more than 49 characters that holds a line feed is refused with "Bad
//   file mode" and left as it was; any other "master.usr" kept every byte it had before its first
//   character 26, and holds exactly what the roster walk of the plain algorithm (the file read
//   again for every user) leaves;
// - after a normal end the plain bulletin has 22 lines, none over 79 characters but the board
//   name, and no byte below 32 or 127 but its line ends; the colour copy has one line per plain
//   line less the empty caller rows, and its only other control bytes are its own colour
//   sequences;
// - the web page of that bulletin is well-formed UTF-8 with no control byte but its line ends, and
//   the text of its `pre`, markup taken out, is the plain bulletin's lines in Unicode.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "callstat/driver.h"
#include "callstat/page.h"
#include "callstat/records.h"
#include "support.h"
#include "toolkit/channel/channels.h"
#include "toolkit/kernel/kernel.h"
#include "toolkit/text/cp437.h"

namespace {

using namespace toolkit;
using fuzzing::Finding;

const std::string kSeparator = "~#~";

std::vector<std::string> Split(const std::string& bytes) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (parts.size() < 3) {
    const size_t at = bytes.find(kSeparator, from);
    if (at == std::string::npos) break;
    parts.push_back(bytes.substr(from, at - from));
    from = at + kSeparator.size();
  }
  parts.push_back(bytes.substr(from));
  return parts;
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t at = text.find("\r\n", from);
    if (at == std::string::npos) Finding("a bulletin that does not end in CR LF");
    lines.push_back(text.substr(from, at - from));
    from = at + 2;
  }
  return lines;
}

// A text filled out with blanks to a name field's 48 characters, as the roster counts a short
// line and a user-list line that ends before column 59.
Text FilledOut(Text text) {
  if (text.size() < 48) text.resize(48, ' ');
  return text;
}

// The roster walk as the plain algorithm does it: for every user, the roster read from its
// first line; a user no line begins with appended as one line. A user-list line shorter than 12
// characters gives an empty name, which every line begins with.
void PlainRosterWalk(const std::string& users, const std::string& roster) {
  OpenText(2, users, Mode::Input);
  ReadLine(2);
  while (!AtEnd(2)) {
    const Text line = ReadLine(2);
    const Text name = line.size() < 12 ? Text() : FilledOut(Mid(line, 12, 48));
    OpenText(1, roster, Mode::Input);
    bool held = false;
    while (!held && !AtEnd(1)) held = FilledOut(ReadLine(1)).starts_with(name);
    CloseText(1);
    if (!held) {
      OpenText(1, roster, Mode::Append);
      WriteLine(1, name);
      CloseText(1);
    }
  }
  CloseText(2);
}

// Whether the roster has a line, by the line rules read byte by byte, of more than 49
// characters that holds a line feed: records joined by LF line ends, which the run refuses.
bool JoinsRecords(const std::string& roster) {
  std::size_t length = 0;
  bool feed = false, afterFeed = false, afterEnd = false;
  for (const char c : roster) {
    if (c == '\x1a') break;
    const bool crIsText = std::exchange(afterFeed, false);
    if (std::exchange(afterEnd, false) && c == '\n') continue;
    if (c == '\r' && !crIsText) {
      if (length > 49 && feed) return true;
      length = 0;
      feed = false;
      afterEnd = true;
    } else if (c != 0) {
      ++length;
      if (c == '\n') feed = afterFeed = true;
    }
  }
  return length > 49 && feed;
}

// The colour sequences the colour copy is made of.
bool OwnSequenceAt(const std::string& ansi, size_t i) {
  static const char* const kSequences[] = {"[40m", "[2J",  "[8C",  "[0;1;34m", "[37m",
                                           "[36m", "[31m", "[34m", "[32m",     "[33m"};
  for (const char* s : kSequences) {
    if (ansi.compare(i + 1, std::strlen(s), s) == 0) return true;
  }
  return false;
}

// Whether the bytes are UTF-8 of whole characters, no byte below 32 or 127 among them but LF.
bool CleanUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80                   ? 1
                          : lead >= 0xC2 && lead < 0xE0 ? 2
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                                                        : 0;
    if (length == 0 || i + length > text.size()) return false;
    if (length == 1 && ((lead < 32 && lead != '\n') || lead == 127)) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The text of the page's `pre`: its spans taken out and HTML's four entities read back.
std::string PreText(const std::string& page) {
  const size_t start = page.find('>', page.find("<pre")) + 1;
  const std::string inner = page.substr(start, page.find("</pre>") - start);
  std::string text;
  for (size_t i = 0; i < inner.size();) {
    if (inner[i] == '<') {
      i = inner.find('>', i) + 1;
    } else if (inner[i] == '&') {
      const size_t end = inner.find(';', i);
      const std::string entity = inner.substr(i, end - i + 1);
      text += entity == "&amp;" ? "&" : entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : "\"";
      i = end + 1;
    } else {
      text += inner[i++];
    }
  }
  return text;
}

bool LineIsBoardName(const std::string& line, const std::string& board) {
  return line.size() >= board.size() &&
         line.compare(line.size() - board.size(), board.size(), board) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      Split(std::string(reinterpret_cast<const char*>(data), size));
  const std::string calls = parts[0];
  const std::string users = parts.size() > 1 ? parts[1] : "WharfLINE/KQ user file\r\n";
  const std::string roster = parts.size() > 2 ? parts[2] : "";
  const size_t boardLength =
      parts.size() > 3 && !parts[3].empty() ? static_cast<uint8_t>(parts[3][0]) : 10;
  std::string board;
  for (size_t i = 0; i < boardLength; ++i) board += static_cast<char>('A' + i % 26);

  fuzzing::WriteAll("callstat.cfg",
                    board + "\r\n\r\n\r\nusers.dat\r\ncalls.log\r\nbull.asc\r\nbull.ans\r\n\r\n");
  fuzzing::WriteAll("calls.log", calls);
  fuzzing::WriteAll("users.dat", users);
  fuzzing::WriteAll("master.usr", roster);
  fuzzing::WriteAll("plain.usr", roster);
  for (const char* old : {"bull.asc", "bull.ans", "history.fil"}) unlink(old);

  const auto plainFailure = fuzzing::RunProgram([&] { PlainRosterWalk("users.dat", "plain.usr"); });
  // The run line by line by the line rules alone, then as it runs: with old calls passed over in
  // bulk by the widest kernel, through a view of the call log. Both leave the same files.
  UseKernel("none");
  MapInputFiles(false);
  const auto lineByLine = fuzzing::RunProgram([] {
    callstat::Run run;
    callstat::RunCallstat(run);
  });
  std::vector<std::string> files;
  for (const char* name : {"bull.asc", "bull.ans", "history.fil", "master.usr"}) {
    files.push_back(fuzzing::ReadAll(name));
    unlink(name);
  }
  fuzzing::WriteAll("master.usr", roster);
  UseKernel(KernelsHere().back());  // the widest
  MapInputFiles(true);
  const auto failure = fuzzing::RunProgram([] {
    callstat::Run run;
    callstat::RunCallstat(run);
  });
  if (failure != lineByLine) Finding("the run ends otherwise than line by line");
  const char* const names[] = {"bull.asc", "bull.ans", "history.fil", "master.usr"};
  for (size_t i = 0; i < files.size(); ++i) {
    if (fuzzing::ReadAll(names[i]) != files[i])
      Finding(std::string(names[i]) + " differs from the run line by line");
  }

  if (JoinsRecords(roster)) {
    if (failure != "Bad file mode") Finding("a roster of joined records was not refused");
    if (fuzzing::ReadAll("master.usr") != roster) Finding("a refused roster was changed");
    return 0;
  }

  const std::string kept = roster.substr(0, roster.find('\x1a'));
  const std::string after = fuzzing::ReadAll("master.usr");
  if (after.compare(0, kept.size(), kept) != 0)
    Finding("master.usr lost bytes before its first character 26");
  if (after != fuzzing::ReadAll("plain.usr"))
    Finding("master.usr differs from the plain roster walk");

  if (failure) {
    const bool longLine = size > static_cast<size_t>(kTextLimit);
    const bool noUser = users.empty() || users[0] == '\x1a';
    if (plainFailure && *plainFailure != *failure) {
      Finding("failed with \"" + *failure + "\" where the roster walk failed with \"" +
              *plainFailure + "\"");
    }
    if (!(*failure == "Overflow" || (*failure == "Out of string space" && longLine) ||
          (*failure == "Input past end of file" && noUser))) {
      Finding("the run failed with \"" + *failure + "\"");
    }
    return 0;
  }
  if (plainFailure)
    Finding("the roster walk failed with \"" + *plainFailure + "\" but the run did not");

  const std::string ascii = fuzzing::ReadAll("bull.asc");
  const std::string ansi = fuzzing::ReadAll("bull.ans");
  const std::vector<std::string> lines = CrLfLines(ascii);
  if (lines.size() != 22)
    Finding("the plain bulletin has " + std::to_string(lines.size()) + " lines");
  size_t emptyRows = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() > 79 && !(i == 1 && LineIsBoardName(line, board))) {
      Finding("plain line " + std::to_string(i + 1) + " has " + std::to_string(line.size()) +
              " characters");
    }
    for (unsigned char c : line) {
      if (c < 32 || c == 127)
        Finding("control byte " + std::to_string(c) + " in plain line " + std::to_string(i + 1));
    }
    if (i >= 9 && i < 20 && line.size() < 2) ++emptyRows;
  }
  if (CrLfLines(ansi).size() != 22 - emptyRows)
    Finding("the colour copy has the wrong number of lines");
  for (size_t i = 0; i < ansi.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(ansi[i]);
    if (c == 27 && OwnSequenceAt(ansi, i)) continue;
    if (c == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c < 32 || c == 127) Finding("control byte " + std::to_string(c) + " in the colour copy");
  }

  std::string page;
  if (const auto pageFailure =
          fuzzing::RunProgram([&] { page = callstat::PageText(board, lines); }))
    Finding("the page failed with \"" + *pageFailure + "\"");
  if (!CleanUtf8(page)) Finding("the page is not clean UTF-8");
  std::string shown;
  for (size_t i = 0; i < lines.size(); ++i) shown += (i ? "\n" : "") + Cp437ToUtf8(lines[i]);
  if (PreText(page) != shown) Finding("the page's pre is not the plain bulletin");
  return 0;
}
