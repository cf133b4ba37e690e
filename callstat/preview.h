// callstat --preview: tonight's plain bulletin on standard output, the board left as it was.
//
// Contract: PreviewBulletin makes the run's steps up to the plain bulletin, with what the
// command line gave (--today, --leave-out), and writes the bulletin to standard output byte for
// byte as the run would write its file. It writes, appends, removes and leaves no file: the users
// the run would append to "master.usr" are only counted in as the run's lookups would find them,
// no "history.fil" is made, the colour copy and the further outputs are not made, the screen is
// neither cleared nor shown a progress line, and the board's lock is taken and freed at once, as
// the check takes it, its file removed only when the test made it. While another program holds
// the lock, the preview says so on standard error and goes on. A failure that the run would meet
// before its bulletin is written ends the preview with the run's failure report.
#pragma once

namespace callstat {

// The preview; gives the exit status for main: 0, or 1 when standard output could not be
// written.
int PreviewBulletin();

}  // namespace callstat
