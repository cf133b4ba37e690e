// The program's life: its start and end, the failure report, the date and the command processor.
#pragma once

#include <string_view>

#include "toolkit/text/failure.h"
#include "toolkit/text/text.h"

namespace toolkit {

// Names the program in failure reports (padded to eight characters, "CALLSTAT") and in the new
// files it makes, puts the null device on standard streams that are closed (a closed standard
// output counts as one that could not be written) and readies the console keyboard; every later
// exit restores it.
void StartProgram(std::string_view moduleName);

// The normal end: writes out and closes every channel; returns the exit status for main: 0, or
// 1 with "program: standard output: REASON" on standard error when the console could not be
// written.
int EndProgram();

// Says where a file name came from ("callstat.cfg line 5"); the standard-error line of a failure
// about that name shows it in brackets. A later note for the same name replaces the earlier one.
void NoteOrigin(std::string_view name, std::string_view origin);

// A file's name as the standard-error lines show it: quoted as QuotedName quotes it, then
// " (ORIGIN)" once NoteOrigin gave it an origin.
Text NameWithOrigin(std::string_view name);

// A hint for the operator, added to the standard-error line when the file `name` is not found:
// after "; ", or after a blank when it stands in brackets ("(in /srv/bbs)").
void NoteHintWhenMissing(std::string_view name, std::string_view hint);

// The system date as "MM-DD-YYYY", or the date last given to FixToday.
Text Today();

// Makes Today give this date for the rest of the run instead of the system clock's.
void FixToday(int year, int month, int day);

// The longest command line that RunShell carries out.
inline constexpr int kLongestCommandLine = 124;

// Runs a command line ("type P", "copy A B") and waits for it. A command that fails does not end
// the run: it is reported on the console by the command and named on standard error by Complain,
// and RunShell gives false. Fails with "Illegal function call" for a longer line than
// kLongestCommandLine.
bool RunShell(const Text& commandLine);

}  // namespace toolkit
