#include "callstat/driver.h"

#include <memory>

#include "callstat/accounting.h"
#include "callstat/bulletin.h"
#include "callstat/calendar.h"
#include "callstat/colour.h"
#include "callstat/roster.h"
#include "callstat/roster_index.h"
#include "callstat/scanner.h"
#include "toolkit/channels.h"
#include "toolkit/console.h"
#include "toolkit/lock.h"
#include "toolkit/system.h"

namespace callstat {

using namespace toolkit;

namespace {
constexpr int kConfigChannel = 1;
constexpr int kBulletin = 5;
constexpr int kCallLog = 1;
}  // namespace

void ReadConfiguration(Configuration& config) {
  OpenText(kConfigChannel, "callstat.cfg", Mode::Input);
  Text unused;
  config.BoardName = ReadLine(kConfigChannel);
  ReadLine(kConfigChannel, unused);
  ReadLine(kConfigChannel, unused);
  config.UserListPath = ReadLine(kConfigChannel);
  config.CallLogPath = ReadLine(kConfigChannel);
  config.AsciiBulletinPath = ReadLine(kConfigChannel);
  config.AnsiBulletinPath = ReadLine(kConfigChannel);
  ReadLine(kConfigChannel, unused);
  CloseText(kConfigChannel);
  NoteOrigin(config.UserListPath, "callstat.cfg line 4");
  NoteOrigin(config.CallLogPath, "callstat.cfg line 5");
  NoteOrigin(config.AsciiBulletinPath, "callstat.cfg line 6");
  NoteOrigin(config.AnsiBulletinPath, "callstat.cfg line 7");
}

void RefuseOutputsOverInputs(const Configuration& config) {
  struct Input {
    const Text& name;
    const char* what;
  };
  const Text configName = "callstat.cfg", roster = "master.usr", history = "history.fil";
  // Not read by the run, but a bulletin in their place would be lost: the new roster that a
  // failed copy of usermark leaves, and the lock file, which is removed at the run's end.
  const Text newRoster = "newmast.usr", lock(kLockFileName);
  const Input inputs[] = {{configName, "the configuration"},
                          {config.UserListPath, "the user list"},
                          {config.CallLogPath, "the call log"},
                          {roster, "the roster"},
                          {history, "the callers' history"},
                          {newRoster, "usermark's new roster"},
                          {lock, "the board's lock"}};
  for (const Text* output : {&config.AsciiBulletinPath, &config.AnsiBulletinPath}) {
    for (const Input& input : inputs) {
      if (SameFile(*output, input.name)) {
        FatalFileError("Path/File access error", *output,
                       Text("the same file as ") + input.what + " " + input.name +
                           ", which a bulletin must not overwrite");
      }
    }
  }
}

void WriteCentred(const Text& text) {
  const Number blanks = Floor((78 - static_cast<Number>(Length(text))) / 2);
  // A board name wider than the bulletin starts at its left edge.
  WriteLine(kBulletin, Text(blanks > 0 ? static_cast<size_t>(blanks) : 0, ' ') + text);
}

Run::Run() : Callers(std::make_unique<CallerTable>()) {}

Run::~Run() = default;

void RunCallstat() {
  // The run's records live until the program ends; nothing is freed before.
  static Run* const run = new Run;
  RunCallstat(*run);
}

void RunCallstat(Run& run) {
  const Configuration& config = run.Config;
  ClearScreen();
  NoteHintWhenMissing("master.usr", "an empty master.usr is enough to start");
  ReadConfiguration(run.Config);
  RefuseOutputsOverInputs(config);
  RemoveStaleFiles({config.AsciiBulletinPath, config.AnsiBulletinPath, "master.usr"});
  NoteOrigin(config.AsciiBulletinPath, "callstat.cfg line 6");  // lines 6 and 7 may name one file
  OpenText(kBulletin, config.AsciiBulletinPath, Mode::Replace);
  SyncRoster(run);
  WriteCentred(kTitle);
  WriteCentred(config.BoardName);

  const DateRecord today = DateOfToday(Today());
  run.Scan.TodayNumber = DayNumber(today);
  run.Scan.TodayYear = today.Year;
  run.Days.DayDate = DateText(today.Month, today.Day);

  OpenText(kCallLog, config.CallLogPath, Mode::Input);
  ScanCallLog(run);
  // A log without a single call header is most likely some other file named on line 5.
  if (run.Scan.CallCount == 0 && HeldData(kCallLog)) {
    Warn(config.CallLogPath,
         "no call header (a line that begins with \"-----\") in the whole "
         "file: is it the host's call log?");
  }
  WriteBulletin(run);
  WriteLine(Console, Join("ASCII file created:", config.AsciiBulletinPath));
  WriteLine(Console, Join("Creating ANSI file:", config.AnsiBulletinPath));
  NoteOrigin(config.AnsiBulletinPath, "callstat.cfg line 7");
  WriteColourCopy(run);
  ClearScreen();
  RunShell(Join("type ", config.AsciiBulletinPath));
}

}  // namespace callstat
