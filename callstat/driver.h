// The run of callstat from start to end.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "callstat/records.h"
#include "toolkit/channel/outputs.h"

namespace callstat {

// The first line of every bulletin, centred.
inline constexpr const char* kTitle = "History for WharfLINE/KQ";

// Whether a configured path is empty or only blanks: no file has such a name.
bool IsEmptyPath(const Text& path);

// The directory the program runs in, as the system names it; empty when it cannot be told.
Text CurrentDirectory();

// Where a name of the configuration comes from: "callstat.cfg line N".
Text ConfigLine(int line);

// Reads the first eight lines of "callstat.cfg" into the configuration, and what the command
// line gave for the further outputs and the calls left out; notes where each name came from.
// Fails with "File not found" when it is missing, "Input past end of file" when it has fewer
// lines.
void ReadConfiguration(Configuration& config);

// The run's outputs in the order it writes them: the plain bulletin and the colour copy (lines 6
// and 7), then the further outputs that the command line asked for. The one list that the run's
// refusals, its removal of stale files and the check go through: an output is added here.
std::vector<toolkit::Output> RunOutputs(const Configuration& config);

// Ends the run with "Path/File access error" when line 6 or 7 or a further output names
// "callstat.cfg", the user list, the call log, "master.usr" or "history.fil", or the board's
// other files, "newmast.usr" and the lock file, when a further output names a bulletin or an
// output before it, or when line 6 or 7 names a file that is no bulletin (NoBulletinLook); before
// any file is changed.
void RefuseOutputsOverInputs(const Configuration& config);

// Why output `i` of `outputs` (RunOutputs) may not be written, as the refusal above says it:
// a bulletin that names an input ("the same file as the call log calls.log, which a bulletin must
// not overwrite"), a further output that names an input or an output before it ("the same file
// as the colour copy history.ans, which the JSON data must not overwrite"), a bulletin over a
// file that is no bulletin (NoBulletinLook), and a web page over a file that is no page of
// callstat (PageRefusal). Empty when it may.
Text OverwriteRefusal(const Configuration& config, std::span<const toolkit::Output> outputs,
                      std::size_t i);

// The output before output `i` of `outputs` that names the same file, for two bulletins, which
// must be files of their own; none for a further output (OverwriteRefusal tells of those).
const toolkit::Output* SharedBulletin(std::span<const toolkit::Output> outputs, std::size_t i);

// The file that the run reads (or keeps) which the bulletin path `output` names, as the refusal
// above names it ("the call log calls.log"); empty when it names none.
Text InputUnder(const Configuration& config, const Text& output);

// Why the plain bulletin's path is too long for the command that shows it ("too long to be shown
// with type, at most 119 characters"); empty when it is short enough.
Text TooLongToShow(const Text& path);

// Ends the run with "Bad file name or number" when the path of configuration line `line` is empty
// or only blanks, standard error saying "callstat.cfg line N: empty file name". For the place
// where that path's file is opened.
void RefuseEmptyPath(const Text& path, int line);

// What the run warns of and the check reports about a call log that holds data but no call header.
inline constexpr const char* kNoCallHeader =
    "no call header (a line that begins with \"-----\") in the whole file: is it the host's call "
    "log?";

// The warnings about the call log open on channel 1 once it is scanned, one line each on
// standard error, the run going on unchanged: no call header in a file that holds data; lines
// ended by LF alone (line feeds that neither follow nor precede a CR); call headers, but no call
// of the window read to its end (logon confirmation, then end line), so that the bulletin shows
// no call.
void WarnOfTheCallLog(const Run& run);

// Writes the text to the plain bulletin (BulletinTarget) after Floor((78 - n) / 2) blanks; a text
// of more than 78 characters gets none.
void WriteCentred(const Run& run, const Text& text);

// The whole run: configuration, roster, title, scan, both bulletins, and the plain bulletin
// shown through the command processor. Every failure ends it through the failure report.
void RunCallstat();

// The same run on records that the caller made fresh (every field at its start value, but for
// Config.Preview: then the run ends once the plain bulletin is on standard output, no file
// written, no stale file removed, and the screen neither cleared nor given a progress line).
void RunCallstat(Run& run);

}  // namespace callstat
