#include "callstat/roster.h"

#include "toolkit/channels.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kRosterChannel = 1;
constexpr int kUserList = 2;
constexpr int kLookUp = 2;

// A line holds a name when it begins with it, case and blanks included.
bool Holds(std::string_view rosterLine, std::string_view name) { return rosterLine.starts_with(name); }

}  // namespace

void SyncRoster(const Run& run) {
  OpenText(kUserList, run.Config.UserListPath, Mode::Input);
  Text userLine, rosterLine;
  ReadLine(kUserList, userLine);  // the list's own first line names no user
  while (!AtEnd(kUserList)) {
    ReadLine(kUserList, userLine);
    const Text name = Mid(userLine, 12, 48);
    OpenText(kRosterChannel, kRosterName, Mode::Input);
    bool held = false;
    while (!AtEnd(kRosterChannel)) {
      ReadLine(kRosterChannel, rosterLine);
      if (Holds(rosterLine, name)) {
        held = true;
        break;
      }
    }
    CloseText(kRosterChannel);
    if (!held) {
      OpenText(kRosterChannel, kRosterName, Mode::Append);
      WriteLine(kRosterChannel, name);
      CloseText(kRosterChannel);
    }
  }
  CloseText(kUserList);
}

Text LookUpStatus(Run&, const Text& name) {
  OpenText(kLookUp, kRosterName, Mode::Input);
  Text line;
  bool held = false;
  while (!held && !AtEnd(kLookUp)) {
    ReadLine(kLookUp, line);
    held = Holds(line, name);
  }
  CloseText(kLookUp);
  // A caller the roster does not know is shown as a user without a status.
  if (!held || Length(line) == 48) return "U";
  return Right(line, 1);
}

}  // namespace callstat
