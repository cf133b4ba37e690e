// The run's outputs: the files a program replaces whole, from the name it is given to the file in
// place, and what a stopped run leaves of them. This module owns that life; the platform layer
// makes and renames the files, and keeps the list that a signal handler may read.
//
// The states of one output and what holds in each:
//
//            StartOutput              FinishOutput (whole)
//   NAMED ----------------> PENDING -----------------------> IN PLACE
//     |                      |   |
//     | (no new file can     |   +-- FinishOutput (not whole: a failure report, a failed
//     |  stand there)        |       write-out) or a signal -----------------------> GONE
//     v                      |
//   DIRECT                   +-- killed (SIGKILL, a power cut) --> STALE
//                                                                     |
//                                   the next program that holds the   |
//                                   board's lock (RemoveStaleFiles) --+--> GONE
//
// NAMED: the output is in the run's list (the program's own, plus kBoardOutputs) and nothing is
//   written yet; `--check` looks at it here (StaleFiles), and a run refuses it here when it names
//   an input.
// PENDING: a new file ".BASE.PROGRAM-XXXXXX" (pending_files.h) stands in the target's directory,
//   open on a channel, with the target's mode, owner and group as far as the running user may
//   set them; a new file made by root in another user's directory is that user's, with the
//   directory's group. The target is untouched. The platform's pending list names the new file,
//   so that a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT; a console break on Windows) removes it
//   before the program ends, and the lock file after it.
// IN PLACE: the new file was written out to disk and renamed over the target in one step; a
//   reader saw the old file or the new one, whole. The pending list no longer names it.
// GONE: the new file is removed and the target is as it was; the pending list no longer names
//   it.
// DIRECT: a device, a pipe, or a file in a directory that allows no new file is written itself;
//   its finish is a close, and a failure leaves what was written.
// STALE: a new file of a run that was killed: no process names it. Its name says whose it is, so
//   that the next program to hold the board's lock finds and removes it; one that does not hold
//   the lock (it runs without it) leaves it, as it may be another running program's.
//
// The channels open an output in Mode::Replace and finish it when it is closed, or, not whole,
// when a failure report closes every channel. The roster alone is put in place by a command,
// usermark's "copy newmast.usr master.usr": on POSIX the command is carried out in the program
// through the same platform calls, so that its new file goes through the same states; on Windows
// the system's command processor copies it.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "toolkit/platform/platform.h"
#include "toolkit/text/board_files.h"
#include "toolkit/text/text.h"

namespace toolkit {

// One output in a program's list: its path as the program was given it, where the name came
// from ("callstat.cfg line 6", "--utf8"), what the refusals and findings call it ("the plain
// bulletin"), and the configuration line that names it (0 for one an option or the board names).
struct Output {
  Text Path;
  Text Origin;
  std::string_view What;
  int Line = 0;
};

// The board's outputs of fixed name, which every program's list ends with: the roster, which
// usermark replaces whole (and callstat appends to, so that it also finds what usermark left).
inline const Output kBoardOutputs[] = {{kRosterName, {}, "the roster", 0}};

// Starts an output at the resolved `path`: PENDING, or DIRECT where no new file can stand (see
// platform::BeginReplace). `id` becomes the identity of the file it replaces where that exists,
// so that the file cannot be opened twice under another name; else that of the new file. Fails
// as platform::BeginReplace does, nothing made.
platform::Failure StartOutput(const Text& path, platform::Replacement& replacement,
                              platform::FileId& id);

// Ends an output: `whole`, it is put IN PLACE (a DIRECT one closed); else it is GONE (a failure
// report, which must not fail again: nothing is reported). Fails, when whole, with "Disk full",
// "Permission denied" or "Device I/O error", the output then GONE.
platform::Failure FinishOutput(platform::Replacement& replacement, bool whole);

// The STALE files beside each output of `outputs` and of kBoardOutputs, as paths, in that order;
// none for an output whose path is empty or cannot be resolved. Removes nothing.
std::vector<Text> StaleFiles(std::span<const Output> outputs);

// When this program holds the board's lock, removes the STALE files (StaleFiles) and says so on
// standard error, one line each, "program: NAME: removed, left by a run that was stopped"; a file
// that cannot be removed is named with the reason. The run goes on either way.
void RemoveStaleFiles(std::span<const Output> outputs);

// What a finding about a STALE file says after its name.
inline constexpr std::string_view kLeftByStoppedRun = "left by a run that was stopped";

}  // namespace toolkit
