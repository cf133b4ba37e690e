// callstat: writes the board's call-history bulletin from the host's call log.
#include <string>

#include "callstat/check.h"
#include "callstat/driver.h"
#include "callstat/preview.h"
#include "toolkit/program/lock.h"
#include "toolkit/program/options.h"
#include "toolkit/program/system.h"

namespace {

constexpr toolkit::Option kOptions[] = {
    {"--today", "YYYY-MM-DD", toolkit::OptionAction::Today,
     "run as if today were that date (to rebuild a missed night's bulletin)"},
    {"--utf8", "FILE", toolkit::OptionAction::Keep,
     "also write the colour copy for UTF-8 terminals to FILE"},
    {"--json", "FILE", toolkit::OptionAction::Keep,
     "also write the bulletin's data as JSON to FILE"},
    {"--html", "FILE", toolkit::OptionAction::Keep,
     "also write the bulletin as a web page to FILE"},
    {"--leave-out", "LETTERS", toolkit::OptionAction::Keep,
     "leave out the calls of these statuses ('*': the sysop's)"},
    {"--check", "", toolkit::OptionAction::Check,
     "check the board's files without a run: exit 0 when in order, 1 when not"},
    {"--preview", "", toolkit::OptionAction::Preview,
     "write tonight's plain bulletin to standard output and change no file"},
    toolkit::kDirectoryOption,
    toolkit::kHelpOption,
    toolkit::kVersionOption,
};

constexpr toolkit::ProgramUsage kUsage = {
    "callstat", "Writes the board's call-history bulletin from the host's call log.",
    "Run it in the board's directory. It reads callstat.cfg and master.usr there,\n"
    "and the host's user list and call log that callstat.cfg names (lines 4 and 5).\n"
    "It writes the plain bulletin and the colour copy that callstat.cfg names (lines\n"
    "6 and 7) and history.fil, appends new users to master.usr, and shows the\n"
    "bulletin.\n",
    kOptions};

// Ends the program as wrong usage when an option that names a further output (its value a FILE)
// was given with --preview: a preview that silently left it out would look like a run that made it.
void RefuseOutputsWithPreview() {
  for (const toolkit::Option& option : kOptions) {
    if (option.Value == "FILE" && !toolkit::GivenValue(option.Name).empty())
      toolkit::WrongUsage(
          kUsage, "option '--preview' writes no file: not with '" + std::string(option.Name) + "'");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const toolkit::Task task = toolkit::ReadCommandLine(kUsage, argc, argv);
  if (task == toolkit::Task::Preview) RefuseOutputsWithPreview();
  toolkit::StartProgram("CALLSTAT");
  if (task == toolkit::Task::Check) return callstat::CheckBoard();
  if (task == toolkit::Task::Preview) return callstat::PreviewBulletin();
  toolkit::LockBoard(kUsage.Name);
  callstat::RunCallstat();
  return toolkit::EndProgram();
}
