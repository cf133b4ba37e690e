#include "usermark/editor.h"

#include "toolkit/channel/channels.h"
#include "toolkit/channel/line_ends.h"
#include "toolkit/program/console.h"
#include "toolkit/program/system.h"
#include "toolkit/text/board_files.h"

namespace usermark {
namespace {

using toolkit::Text;

constexpr int kRoster = 1;
constexpr int kNewRoster = 2;

// A line of a name field and its status letter; any other length still needs a letter.
constexpr int kLineWithStatus = 49;

constexpr const char* kPrompt =
    "Enter *=Sysop, C=CoSysop, S=Subscriber, N=Non-Subscriber, V=Visiting Sysop";

bool IsStatusLetter(const Text& key) {
  return key == "S" || key == "N" || key == "V" || key == "*" || key == "C";
}

// The roster line as the operator's screen shows it: names come from callers, so a control byte
// (an escape sequence, a bell) is shown as "?". Line feeds stay, so that a roster of lines ended
// by line feeds alone still shows as its lines.
Text Shown(const Text& line) {
  Text shown = line;
  for (char& c : shown) {
    const auto code = static_cast<unsigned char>(c);
    if ((code < 32 && code != '\n' && code != '\r') || code == 127) c = '?';
  }
  return shown;
}

}  // namespace

Text AskStatus(const Text& line) {
  toolkit::WriteLine(toolkit::Console, Shown(line));
  toolkit::WriteLine(toolkit::Console, kPrompt);
  for (;;) {
    const Text key = toolkit::UpperCase(toolkit::WaitKey());
    if (IsStatusLetter(key)) return key;
  }
}

void RunUsermark() {
  toolkit::ClearScreen();
  toolkit::NoteHintWhenMissing(
      toolkit::kRosterName,
      "callstat makes its lines; an empty master.usr is enough for it to start");
  toolkit::OpenText(kRoster, toolkit::kRosterName, toolkit::Mode::Input);
  // Lines ended by LF alone read as one line, which would be asked for once and written back as
  // one record: nothing is asked or written for such a roster.
  toolkit::RefuseJoinedLines(toolkit::kRosterName, kLineWithStatus);
  toolkit::OpenText(kNewRoster, toolkit::kNewRosterName, toolkit::Mode::Output);
  // The first line is read without an end test, so an empty roster fails at once; the operator
  // learns why it is empty.
  if (toolkit::AtEnd(kRoster)) {
    toolkit::FatalFileError("Input past end of file", toolkit::kRosterName,
                            "Input past end of file: master.usr holds no users yet; callstat "
                            "adds them from the host's user list");
  }
  Text line;
  do {
    toolkit::ReadLine(kRoster, line);
    if (toolkit::Length(line) == kLineWithStatus) {
      toolkit::WriteLine(kNewRoster, line);
    } else {
      toolkit::WriteLine(kNewRoster, toolkit::Join(line, AskStatus(line)));
    }
  } while (!toolkit::AtEnd(kRoster));
  // Line feeds within a record are kept, and said.
  toolkit::WarnOfLoneLineFeeds(kRoster);
  toolkit::CloseText(kRoster);
  toolkit::CloseText(kNewRoster);
  if (!toolkit::RunShell(Text("copy ") + toolkit::kNewRosterName + " " + toolkit::kRosterName)) {
    toolkit::Complain(toolkit::kNewRosterName,
                      "holds the new roster; copy it over master.usr by hand");
  }
}

}  // namespace usermark
