// callstat --check: whether the board is in order, found without a run.
//
// Contract: CheckBoard reads "callstat.cfg" and looks at every file a run reads or writes as the
// run would find it, and at the free space on the board's file system; it names the kernel that
// reads the call log in bulk, and writes one line for each finding to standard output, "NAME
// (ORIGIN): TEXT", then a last line, "board in order" or "N problems". A problem ("NAME: problem:
// ...") is what would make a run fail or make a bulletin that shows no call; a warning ("NAME:
// warning: ...") is what a run warns of and goes on with; every other line says what was found.
// It changes no file and leaves none behind: files are only read, those a run writes are tested
// for leave to write them, and the board's lock is taken and freed at once, its file removed only
// when the test made it. A line of more than 32767 bytes in a file it reads ends it with the
// failure report "Out of string space", as it ends a run.
#pragma once

namespace callstat {

// The check; gives the exit status for main: 0 when the board is in order, 1 when it has a
// problem or when standard output could not be written.
int CheckBoard();

}  // namespace callstat
