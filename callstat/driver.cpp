#include "callstat/driver.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "callstat/accounting.h"
#include "callstat/bulletin.h"
#include "callstat/calendar.h"
#include "callstat/colour.h"
#include "callstat/json_data.h"
#include "callstat/not_a_bulletin.h"
#include "callstat/page.h"
#include "callstat/roster.h"
#include "callstat/roster_index.h"
#include "callstat/scanner.h"
#include "callstat/utf8_copy.h"
#include "toolkit/channel/channels.h"
#include "toolkit/program/console.h"
#include "toolkit/program/lock.h"
#include "toolkit/program/options.h"
#include "toolkit/program/system.h"
#include "toolkit/text/board_files.h"
#include "toolkit/text/quoted_name.h"

namespace callstat {

using namespace toolkit;

namespace {
constexpr int kConfigChannel = 1;
constexpr int kBulletin = 5;
constexpr int kCallLog = 1;

}  // namespace

Text ConfigLine(int line) {
  return Text(kConfigName) + " line " + std::to_string(line);
}

bool IsEmptyPath(const Text& path) {
  return path.find_first_not_of(" \t") == Text::npos;
}

Text CurrentDirectory() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? Text() : here.string();
}

void ReadConfiguration(Configuration& config) {
  // Run from cron without a "cd", the program looks for its configuration in the wrong place.
  if (const Text here = CurrentDirectory(); !here.empty())
    NoteHintWhenMissing(kConfigName, "(in " + QuotedName(here) + ")");
  OpenText(kConfigChannel, kConfigName, Mode::Input);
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
  NoteOrigin(config.UserListPath, ConfigLine(4));
  NoteOrigin(config.CallLogPath, ConfigLine(5));
  config.Utf8Path = GivenValue("--utf8");
  config.JsonPath = GivenValue("--json");
  config.HtmlPath = GivenValue(kPageOption);
  config.LeaveOut = UpperCase(GivenValue("--leave-out"));
  for (const Output& output : RunOutputs(config)) NoteOrigin(output.Path, output.Origin);
}

std::vector<Output> RunOutputs(const Configuration& config) {
  std::vector<Output> outputs = {{config.AsciiBulletinPath, ConfigLine(6), "the plain bulletin", 6},
                                 {config.AnsiBulletinPath, ConfigLine(7), "the colour copy", 7}};
  // Each asked for by its option; an empty path is one not asked for.
  const Output further[] = {{config.Utf8Path, "--utf8", "the UTF-8 copy"},
                            {config.JsonPath, "--json", "the JSON data"},
                            {config.HtmlPath, kPageOption, "the web page"}};
  for (const Output& output : further) {
    if (!output.Path.empty()) outputs.push_back(output);
  }
  return outputs;
}

Text InputUnder(const Configuration& config, const Text& output) {
  struct Input {
    const Text& name;
    const char* what;
  };
  const Text configName = kConfigName, roster = kRosterName, history = kHistoryName;
  // Not read by the run, but a bulletin in their place would be lost: the new roster that a
  // failed copy of usermark leaves, and the lock file, which is removed at the run's end.
  const Text newRoster = kNewRosterName, lock = kLockFileName;
  const Input inputs[] = {{configName, "the configuration"},
                          {config.UserListPath, "the user list"},
                          {config.CallLogPath, "the call log"},
                          {roster, "the roster"},
                          {history, "the callers' history"},
                          {newRoster, "usermark's new roster"},
                          {lock, "the board's lock"}};
  // An empty path fails as such where its file is opened.
  if (IsEmptyPath(output)) return {};
  for (const Input& input : inputs) {
    if (!IsEmptyPath(input.name) && SameFile(output, input.name))
      return Text(input.what) + " " + input.name;
  }
  return {};
}

Text OverwriteRefusal(const Configuration& config, std::span<const Output> outputs, std::size_t i) {
  const Output& output = outputs[i];
  const bool bulletin = output.Line > 0;
  Text under = InputUnder(config, output.Path);
  for (std::size_t j = 0; under.empty() && !bulletin && j < i; ++j) {
    if (SameFile(output.Path, outputs[j].Path))
      under = Text(outputs[j].What) + " " + outputs[j].Path;
  }
  // A page path given by mistake must not cost the sysop a file of their own; nor a bulletin path.
  if (under.empty()) {
    if (output.Origin == kPageOption) return PageRefusal(output.Path);
    return bulletin ? NoBulletinLook(output.Path) : under;
  }
  return "the same file as " + under + ", which " + Text(bulletin ? "a bulletin" : output.What) +
         " must not overwrite";
}

const Output* SharedBulletin(std::span<const Output> outputs, std::size_t i) {
  if (outputs[i].Line == 0) return nullptr;
  for (std::size_t j = 0; j < i; ++j) {
    if (outputs[j].Line > 0 && SameFile(outputs[i].Path, outputs[j].Path)) return &outputs[j];
  }
  return nullptr;
}

Text TooLongToShow(const Text& path) {
  if (Length(Join("type ", path)) <= kLongestCommandLine) return {};
  return "too long to be shown with type, at most " +
         std::to_string(kLongestCommandLine - Length("type ")) + " characters";
}

void RefuseOutputsOverInputs(const Configuration& config) {
  const std::vector<Output> outputs = RunOutputs(config);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Text refusal = OverwriteRefusal(config, outputs, i);
    if (!refusal.empty()) FatalFileError("Path/File access error", outputs[i].Path, refusal);
  }
}

void RefuseEmptyPath(const Text& path, int line) {
  if (!IsEmptyPath(path)) return;
  FatalFileError("Bad file name or number", {}, ConfigLine(line) + ": empty file name");
}

void WarnOfTheCallLog(const Run& run) {
  const Text& log = run.Config.CallLogPath;
  // A log without a single call header is most likely some other file named on line 5.
  if (run.Scan.CallCount == 0 && HeldData(kCallLog)) {
    Warn(log, kNoCallHeader);
  }
  WarnOfLoneLineFeeds(kCallLog, LineFeeds::Lone);
  // Headers, but the bulletin shows no call: the calls' lines run into each other, the log's
  // calls are all older, or the date is wrong (calls left out were read to their end).
  if (run.Scan.CallCount > 0 && run.Callers->CallerCount == 0 && run.Ended.LeftOut == 0) {
    Warn(log,
         Counted(run.Scan.CallCount, "call header", "call headers") +
             ", but no call of today or the three days before was read to its end (\"Successful "
             "logon as\", then LOG OFF or NO CARRIER): the bulletin shows no call");
  }
}

void WriteCentred(const Run& run, const Text& text) {
  const Number blanks = Floor((78 - static_cast<Number>(Length(text))) / 2);
  // A board name wider than the bulletin starts at its left edge.
  WriteLine(BulletinTarget(run), Text(blanks > 0 ? static_cast<size_t>(blanks) : 0, ' ') + text);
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
  const bool preview = config.Preview;
  if (!preview) ClearScreen();
  NoteHintWhenMissing(kRosterName, kEmptyRosterHint);
  ReadConfiguration(run.Config);
  RefuseOutputsOverInputs(config);
  if (!preview) RemoveStaleFiles(RunOutputs(config));
  NoteOrigin(config.AsciiBulletinPath, ConfigLine(6));  // lines 6 and 7 may name one file
  RefuseEmptyPath(config.AsciiBulletinPath, 6);
  if (!preview) OpenText(kBulletin, config.AsciiBulletinPath, Mode::Replace);
  SyncRoster(run);
  WriteCentred(run, kTitle);
  WriteCentred(run, config.BoardName);

  const DateRecord today = DateOfToday(Today());
  run.Scan.TodayNumber = DayNumber(today);
  run.Scan.TodayYear = today.Year;
  run.Days.DayDate = DateText(today.Month, today.Day);

  RefuseEmptyPath(config.CallLogPath, 5);
  OpenText(kCallLog, config.CallLogPath, Mode::Input);
  run.Ended.Kept = !config.JsonPath.empty();
  ScanCallLog(run);
  WarnOfTheCallLog(run);
  WriteBulletin(run);
  if (preview) return;
  WriteLine(Console, Join("ASCII file created:", config.AsciiBulletinPath));
  WriteLine(Console, Join("Creating ANSI file:", config.AnsiBulletinPath));
  NoteOrigin(config.AnsiBulletinPath, ConfigLine(7));
  RefuseEmptyPath(config.AnsiBulletinPath, 7);
  WriteColourCopy(run);
  if (!config.Utf8Path.empty()) WriteUtf8Copy(run);
  if (!config.JsonPath.empty()) WriteJsonData(run);
  if (!config.HtmlPath.empty()) WritePage(run);
  ClearScreen();
  // The command processor would refuse the line: the run ends as it would, and says why.
  if (const Text tooLong = TooLongToShow(config.AsciiBulletinPath); !tooLong.empty())
    FatalFileError("Illegal function call", config.AsciiBulletinPath, tooLong);
  RunShell(Join("type ", config.AsciiBulletinPath));
}

}  // namespace callstat
