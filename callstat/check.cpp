#include "callstat/check.h"

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "callstat/accounting.h"
#include "callstat/calendar.h"
#include "callstat/driver.h"
#include "callstat/roster.h"
#include "callstat/scanner.h"
#include "toolkit/channel/channels.h"
#include "toolkit/channel/line_ends.h"
#include "toolkit/kernel/kernel.h"
#include "toolkit/platform/platform.h"
#include "toolkit/program/lock.h"
#include "toolkit/program/system.h"
#include "toolkit/text/board_files.h"
#include "toolkit/text/quoted_name.h"

namespace callstat {
namespace {

using namespace toolkit;

// The check reads one file at a time.
constexpr int kFile = 1;

// The problems found so far.
struct Findings {
  int Problems = 0;
};

void Say(const Text& line) {
  WriteText(Console, line + "\n");
}

void Found(std::string_view name, const Text& text) {
  Say(NameWithOrigin(name) + ": " + text);
}

// Takes no Findings because a warning is not counted: a board with warnings alone still ends as
// "board in order".
void Warning(std::string_view name, const Text& text) {
  Found(name, "warning: " + text);
}

void Problem(Findings& findings, std::string_view name, const Text& text) {
  ++findings.Problems;
  Found(name, "problem: " + text);
}

// Whether the file can be read; a problem when it cannot.
bool Readable(Findings& findings, const Text& path) {
  // OpenFailure gives an empty text when the open would succeed; otherwise reason holds the words
  // to show.
  Text reason;
  if (OpenFailure(path, Mode::Input, reason).empty()) return true;
  Problem(findings, path, reason);
  return false;
}

// Whether a run may write the file; a problem when it may not.
bool Writable(Findings& findings, const Text& path, const Text& why) {
  Text reason;
  if (OpenFailure(path, Mode::Replace, reason).empty()) return true;
  Problem(findings, path, "cannot be written (" + reason + ")" + why);
  return false;
}

// The lines a file holds, counted up to `most`.
long CountLines(const Text& path, long most = std::numeric_limits<long>::max()) {
  // Callers make sure beforehand that the file opens, so a failure is reported as a finding and
  // not met here.
  OpenText(kFile, path, Mode::Input);
  long lines = 0;
  std::string_view line;
  while (lines < most && NextLine(kFile, line)) ++lines;
  CloseText(kFile);
  return lines;
}

// The configuration, read as the run reads it; false when a run could not read it.
bool CheckConfiguration(Findings& findings, Configuration& config) {
  const Text name = kConfigName;
  Text reason;
  if (!OpenFailure(name, Mode::Input, reason).empty()) {
    const Text here = CurrentDirectory();
    Problem(findings, name,
            reason + " (in " + (here.empty() ? Text("the current directory") : QuotedName(here)) +
                "): run callstat in the board's directory");
    return false;
  }
  const long lines = CountLines(name, 8);
  if (lines < 8) {
    const long long feeds = JoinedLines(name, 0);
    Problem(findings, name,
            Counted(lines, "line", "lines") + ", a run reads 8 (keep the unused ones)" +
                Text(feeds > 0 ? kLfAloneHint : ""));
    return false;
  }
  ReadConfiguration(config);
  Found(name, "8 lines, the board's name \"" + Printable(config.BoardName) + "\"");
  return true;
}

// Lines 4 to 7: a path each, which must not be empty; line 6 short enough to be shown. Whether
// the file of each is to be looked at: not for an empty path.
bool PathGiven(Findings& findings, const Text& path, int line) {
  if (const Text tooLong = line == 6 ? TooLongToShow(path) : Text(); !tooLong.empty())
    Problem(findings, path, tooLong);
  if (!IsEmptyPath(path)) return true;
  // About the line, as no file has such a name.
  ++findings.Problems;
  Say(ConfigLine(line) + ": problem: empty file name");
  return false;
}

void CheckUserList(Findings& findings, const Text& path) {
  if (!Readable(findings, path)) return;
  const long lines = CountLines(path);
  if (const long long feeds = JoinedLines(path, 0); feeds > 0) {
    // All of a converted list reads as its first line, the heading: no user is ever added.
    if (lines <= 1) {
      Problem(findings, path,
              LinesEndInLfAlone(feeds) +
                  ": the users run on into the heading and a run reads "
                  "none, so no new caller is added to master.usr; " +
                  Text(kConvertToCrLf));
    } else {
      Warning(path, LinesEndInLfAlone(feeds) + ": users run on into each other and are missed; " +
                        Text(kConvertToCrLf));
    }
    return;
  }
  if (lines == 0) {
    Problem(findings, path,
            "empty: a run fails with Input past end of file (its first line is a heading, then "
            "one line for each user)");
    return;
  }
  Found(path, Counted(lines - 1, "user", "users"));
}

void CheckCallLog(Findings& findings, const Text& path) {
  if (!Readable(findings, path)) return;
  if (const long long feeds = JoinedLines(path, 0); feeds > 0) {
    Problem(findings, path,
            LinesEndInLfAlone(feeds) + ": its calls run on into each other and a run reads none; " +
                Text(kConvertToCrLf));
    return;
  }
  MarkedLines headers;
  headers.Mark = "-----";
  headers.Head = 27;
  OpenText(kFile, path, Mode::Input);
  CallRecord call;
  bool monthKnown = false;
  const DateRecord todayDate = DateOfToday(Today());
  const Number today = DayNumber(todayDate);
  long long calls = 0, recent = 0, later = 0;
  Text first, last;
  PassedLines passed;
  std::string_view line;
  MarkedResult found;
  while ((found = NextMarkedLine(kFile, headers, passed, line)) != MarkedResult::End) {
    if (found != MarkedResult::Line) continue;
    ++calls;
    TakeHeaderDate(call, line, todayDate.Year, monthKnown);
    if (call.DayNumber > today) {
      ++later;
    } else if (!IsOldCall(call.DayNumber, today)) {
      ++recent;
    }
    last = Printable(Mid(line, 13, 15));
    if (calls == 1) first = last;
  }
  const bool empty = !HeldData(kFile);
  CloseText(kFile);
  const Text window = "today (" + IsoDate(Today()) + ") or the three days before";
  if (empty) {
    Problem(findings, path, "empty: no call yet, so the bulletin would show none");
  } else if (calls == 0) {
    Problem(findings, path, kNoCallHeader);
  } else {
    Found(path,
          Counted(calls, "call", "calls") + ", the first on " + first + ", the last on " + last);
    if (recent + later == 0) {
      Problem(findings, path,
              "no call of " + window + ", so the bulletin would show none: the last call is of " +
                  last + "; is the host still writing this log, and is the system's date right?");
    } else if (recent > 0) {
      Found(path, Counted(recent, "call", "calls") + " of " + window);
    }
    if (later > 0) {
      Warning(path, Counted(later, "call counts", "calls count") + " as later than today (" +
                        IsoDate(Today()) +
                        ") and would be shown as recent: is the system's date right?");
    }
  }
}

// The run's outputs (lines 6 and 7 and the further outputs): files of their own, which a run may
// write.
void CheckOutputs(Findings& findings, const Configuration& config) {
  const std::vector<Output> outputs = RunOutputs(config);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& output = outputs[i];
    if (output.Line > 0) {
      if (!PathGiven(findings, output.Path, output.Line)) continue;
      NoteOrigin(output.Path, output.Origin);  // lines 6 and 7 may name one file
    }
    const Output* shared = SharedBulletin(outputs, i);
    if (const Text refusal = OverwriteRefusal(config, outputs, i); !refusal.empty()) {
      Problem(findings, output.Path, refusal);
    } else if (shared != nullptr) {
      Problem(findings, output.Path,
              "the same file as " + Text(shared->What) + " (line " + std::to_string(shared->Line) +
                  "): " + Text(output.What) + " needs a file of its own");
    } else if (Writable(findings, output.Path, "")) {
      Found(output.Path, "can be written");
    }
  }
}

void CheckRoster(Findings& findings) {
  const Text name = kRosterName;
  Text reason;
  const Text failure = OpenFailure(name, Mode::Input, reason);
  if (failure == "File not found") {
    Problem(findings, name,
            reason + "; " + kEmptyRosterHint + " (touch " + Text(kRosterName) + ")");
    return;
  }
  if (!failure.empty()) {
    Problem(findings, name, reason);
    return;
  }
  if (!Writable(findings, name, ": a run cannot add new users to it, nor usermark save it")) return;
  if (const long long joined = JoinedLines(name, kNameField + 1); joined > 0) {
    Problem(findings, name,
            LinesEndInLfAlone(joined) + " and run on into the next, which both programs refuse; " +
                ConvertWithUnix2dos(kRosterName));
    return;
  }
  OpenText(kFile, name, Mode::Input);
  long long users = 0, unmarked = 0, repeated = 0;
  std::vector<long long> shorter, longer;  // the numbers of such lines
  Text firstRepeated;
  std::unordered_set<Text> names;
  std::string_view line;
  while (NextLine(kFile, line)) {
    ++users;
    if (line.size() <= kNameField) ++unmarked;
    if (line.size() < kNameField) shorter.push_back(users);
    if (line.size() > kNameField + 1) longer.push_back(users);
    // A short line's name is the line filled out with blanks, as the runs match it.
    Text field(line.substr(0, kNameField));
    field.resize(kNameField, ' ');
    if (!names.insert(field).second && repeated++ == 0) {
      firstRepeated = Printable(line.substr(0, line.find_last_not_of(' ', kNameField - 1) + 1));
    }
  }
  CloseText(kFile);
  Found(name, Counted(users, "user", "users") + ", " + std::to_string(unmarked) +
                  " without a status letter (usermark asks for those)");
  if (!shorter.empty()) Warning(name, ShortRosterLines(shorter));
  if (!longer.empty()) Warning(name, LongRosterLines(longer));
  if (repeated > 0) {
    Warning(name, Counted(repeated, "line repeats", "lines repeat") +
                      " the name of a line before it (the first: \"" + firstRepeated +
                      "\"): only the first line's status letter counts");
  }
}

// The size of the file a path names as it stands, resolved as a run resolves it; 0 for none.
long long SizeOnDisk(const Text& path) {
  Text resolved;
  if (IsEmptyPath(path) || platform::ResolvePath(path, resolved).Failed()) return 0;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(resolved, error);
  return error ? 0 : static_cast<long long>(size);
}

// Bytes as the operator reads them, in KiB, MiB or GiB so that the figure has at most five
// digits: rounded up for what is needed, down for what is free.
Text SizeText(long long bytes, bool up) {
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  long long unit = 1024;
  int i = 0;
  while (i < 3 && bytes / unit >= 10000) {
    unit *= 1024;
    ++i;
  }
  return std::to_string(bytes / unit + (up && bytes % unit != 0 ? 1 : 0)) + " " + units[i];
}

// Whether the board's file system has room for the night's outputs: each replaced whole, so its
// new file stands beside the old one, and history.fil and master.usr rewritten or grown, all at
// least as large as they stand; 64 KiB at the least, for a board whose outputs are not there yet.
void CheckFreeSpace(Findings& findings, const Configuration& config) {
  constexpr long long kLeast = 64 * 1024;
  long long needed = SizeOnDisk(kHistoryName);
  for (const Output& output : RunOutputs(config)) needed += SizeOnDisk(output.Path);
  for (const Output& output : kBoardOutputs) needed += SizeOnDisk(output.Path);
  needed = std::max(needed, kLeast);
  const Text here = CurrentDirectory();
  const Text name = here.empty() ? Text(".") : QuotedName(here);
  long long free = 0;
  if (const platform::Failure failure = platform::FreeSpace(".", free); failure.Failed()) {
    Warning(name, "the free space cannot be told (" + failure.reason + ")");
    return;
  }
  const Text need =
      "a night's outputs need at least " + SizeText(needed, true) +
      " (the bulletins, history.fil and master.usr as they stand, 64 KiB at the least)";
  if (free < needed) {
    Problem(findings, name,
            SizeText(free, false) + " free on the board's file system, less than " + need +
                ": a run would fail with Disk full");
  } else {
    Found(name, SizeText(free, false) + " free on the board's file system; " + need);
  }
}

// The kernel that reads the call log in bulk, and why it is the one.
void NameKernel() {
  const char* wanted = std::getenv("CALLSTAT_KERNEL");
  const Text name = KernelInUse().Name;
  // Two pieces: the compiler stored the one literal's bytes against another text's, and the
  // package check (lintian) read a misspelt word across them.
  Text why = Text("the widest") + " this processor runs";
  if (wanted != nullptr && name == wanted) {
    why = "as CALLSTAT_KERNEL names it";
  } else if (wanted != nullptr) {
    why += " (CALLSTAT_KERNEL names \"" + Printable(wanted) +
           "\", which this build or processor cannot run)";
  }
  Found("kernel", "the call log is read with the kernel " + name + ", " + why);
}

void CheckLock(Findings& findings) {
  Text name, holder;
  switch (TestBoardLock(name, holder)) {
    case BoardLock::Free:
      Found(name, "the board's lock is free");
      return;
    case BoardLock::Held:
      Problem(findings, name, InUseBy(holder) + ": a run now would fail; run it again later");
      return;
    case BoardLock::Unavailable:
      Warning(name, "the lock cannot be taken (" +
                        (holder.empty() ? Text("no lock file") : holder) +
                        "): runs go on without it");
      return;
  }
}

}  // namespace

int CheckBoard() {
  Findings findings;
  Configuration config;
  if (CheckConfiguration(findings, config)) {
    if (PathGiven(findings, config.UserListPath, 4)) CheckUserList(findings, config.UserListPath);
    if (PathGiven(findings, config.CallLogPath, 5)) CheckCallLog(findings, config.CallLogPath);
    CheckOutputs(findings, config);
    CheckRoster(findings);
    if (Writable(findings, kHistoryName, "")) Found(kHistoryName, "can be written");
    CheckFreeSpace(findings, config);
    for (const Text& stale : StaleFiles(RunOutputs(config)))
      Found(stale, Text(kLeftByStoppedRun) + "; the next run removes it");
    CheckLock(findings);
    NameKernel();
  }
  const int problems = findings.Problems;
  Say(problems == 0 ? Text("board in order") : Counted(problems, "problem", "problems"));
  const int status = EndProgram();
  return problems > 0 ? 1 : status;
}

}  // namespace callstat
