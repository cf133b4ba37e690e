// How a run ends on a failure, and its warnings: declared beneath every layer, so that the text
// rules, the channels and the programs end a run the one same way; the program layer
// (program/system.cpp) carries them out, with the console report and the standard-error line.
#pragma once

#include <string_view>

namespace toolkit {

// The failure report: CR LF, message, " in module ", the module name, " at address ", a place
// as XXXX:XXXX and CR LF on standard output; "program: MESSAGE" on standard error; every open
// channel written out and closed; the "Hit any key" pause on a console. Ends the program with
// exit status 1 (or as program/failure_exit.h lets a test choose).
[[noreturn]] void FatalRunError(std::string_view message);

// The failure report for a failure about `subject` (a file's name as the program was given it,
// quoted as QuotedName quotes it, or empty for none): as FatalRunError, and in addition one line
// on standard error, "program: SUBJECT (ORIGIN): REASON", or "program: REASON" without a subject.
// `reason` is the system's own words for the cause, or what was being done; empty, the message
// stands for it. Ends the program as FatalRunError does.
[[noreturn]] void FatalFileError(std::string_view message, std::string_view subject,
                                 std::string_view reason);

// A warning about the file `name` on standard error, "program: NAME (ORIGIN): warning: TEXT";
// the run goes on unchanged.
void Warn(std::string_view name, std::string_view text);

// A line about the file `name` on standard error, "program: NAME (ORIGIN): TEXT", for a failure
// that does not end the run, or for what the program did about the file; the run goes on
// unchanged.
void Complain(std::string_view name, std::string_view text);

}  // namespace toolkit
