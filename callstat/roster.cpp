#include "callstat/roster.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "callstat/driver.h"
#include "callstat/roster_index.h"
#include "toolkit/channel/channels.h"
#include "toolkit/channel/line_ends.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kRosterChannel = 1;
constexpr int kUserList = 2;
constexpr int kLookUp = 2;

// The user's name of a user-list line: columns 12 to 59, filled out with blanks to 48 characters
// when the line ends before column 59 (in `filled`); none from a line shorter than 12 characters.
std::string_view UserName(std::string_view userLine, Text& filled) {
  if (userLine.size() < 12) return {};
  const std::string_view name = userLine.substr(11, kNameField);
  if (name.size() == kNameField) return name;
  filled.assign(name);
  filled.resize(kNameField, ' ');
  return filled;
}

// The search of the file itself, for a roster that the index does not mirror: from the first line
// until one holds the name or the file ends. Whether a line held it, the last line read in `line`.
bool FindInFile(int channel, std::string_view name, Text& line) {
  OpenText(channel, kRosterName, Mode::Input);
  bool held = false;
  while (!held && !AtEnd(channel)) {
    ReadLine(channel, line);
    held = Holds(line, name);
  }
  CloseText(channel);
  return held;
}

// Adds the user's name to the roster as one line, and to the index while it mirrors the file;
// then the file is held open for the next user meanwhile (`appending`), else opened for each line.
// A preview adds it to the index alone, so that its lookups find what the run's would.
void Append(RosterIndex& roster, std::string_view name, std::uint32_t hash, bool& appending,
            bool preview) {
  if (preview) {
    if (roster.Mirrors) AddUser(roster, name, hash);
    return;
  }
  if (!roster.Mirrors) {
    OpenText(kRosterChannel, kRosterName, Mode::Append);
    WriteLine(kRosterChannel, name);
    CloseText(kRosterChannel);
    return;
  }
  FailWhenCut(roster);
  if (!appending) OpenText(kRosterChannel, kRosterName, Mode::Append);
  appending = true;
  WriteLine(kRosterChannel, name);
  AddUser(roster, name, hash);
  if (!roster.Mirrors) {
    CloseText(kRosterChannel);
    appending = false;
  }
}

// A line of 48 characters or fewer (filled out with blanks, as the matching rule counts it) has
// no status yet.
Text StatusOf(std::string_view line) {
  return line.size() <= kNameField ? Text("U") : Right(line, 1);
}

// The run's roster index, made at its first use.
RosterIndex& IndexOf(Run& run) {
  if (!run.Roster) run.Roster = std::make_unique<RosterIndex>();
  return *run.Roster;
}

}  // namespace

Text LongRosterLines(const std::vector<long long>& numbers) {
  return LineNumbers(numbers) + (numbers.size() == 1 ? " is" : " are") +
         " longer than 49 characters: callstat takes the last character for the status letter, "
         "and usermark copies such a line as it stands";
}

Text ShortRosterLines(const std::vector<long long>& numbers) {
  return LineNumbers(numbers) + (numbers.size() == 1 ? " is" : " are") +
         " shorter than 48 characters: such a line counts as its name filled out with blanks, "
         "without a status letter; usermark asks for it and writes it whole";
}

void SyncRoster(Run& run) {
  // Lines ended by LF alone read as one line that holds no user's field: every user would be
  // appended again.
  RefuseJoinedLines(kRosterName, kNameField + 1);
  RefuseEmptyPath(run.Config.UserListPath, 4);
  RosterIndex& roster = IndexOf(run);
  OpenText(kUserList, run.Config.UserListPath, Mode::Input);
  Text rosterLine;
  ReadLine(kUserList, rosterLine);  // the list's own first line names no user
  bool appending = false;           // the roster is held open for appending while it is mirrored
  // Room for a user on every 64 bytes of the list.
  const auto users = static_cast<std::size_t>(InputSize(kUserList) / 64);
  // The lines in hand: views into the list's buffer, as many as it holds whole.
  std::vector<std::string_view> userLines;
  Text filled;
  while (NextLines(kUserList, userLines)) {
    for (const std::string_view userLine : userLines) {
      const std::string_view name = UserName(userLine, filled);
      if (!roster.Loaded) LoadRoster(roster, kRosterChannel, users);
      std::uint32_t hash = 0;
      const bool held = roster.Mirrors ? HoldsUser(roster, name, hash)
                                       : FindInFile(kRosterChannel, name, rosterLine);
      if (!held) Append(roster, name, hash, appending, run.Config.Preview);
    }
  }
  if (appending) CloseText(kRosterChannel);
  FailWhenCut(roster);
  WarnOfLoneLineFeeds(kUserList);
  CloseText(kUserList);
  PrepareAhead(roster);
}

Text LookUpStatus(Run& run, const Text& name) {
  RosterIndex& roster = IndexOf(run);
  if (!roster.Loaded) LoadRoster(roster, kLookUp, 0);
  // A caller the roster does not know is shown as a user without a status.
  if (!roster.Mirrors) {
    Text line;
    return FindInFile(kLookUp, name, line) ? StatusOf(line) : Text("U");
  }
  const std::optional<std::string_view> line = FirstHolder(roster, name);
  Text status = line ? StatusOf(*line) : Text("U");
  FailWhenCut(roster);
  return status;
}

}  // namespace callstat
