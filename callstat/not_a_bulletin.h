// A bulletin's path over a file of the host's. Lines 6 and 7 of callstat.cfg name the files that
// a run replaces whole, and a slip in the configuration (a line inserted, a path copied from the
// line above) can make one of them name the host's call log or user list. What a run writes there
// is small and holds no call header, so a file that is larger or holds one is no bulletin of an
// earlier run, and the run refuses it before it changes any file; --check names it as a problem.
//
// Contract: the file is looked at as bytes, as it stands on disk (its name resolved as OpenText
// resolves it), at most its first kLargestBulletin bytes; nothing is changed. A file that is
// missing or cannot be read is no concern of this look: the run's own open tells why.
#pragma once

#include "toolkit/text/text.h"

namespace callstat {

using toolkit::Text;

// The most bytes that the bulletins of a run are taken to hold; both hold far fewer.
inline constexpr long long kLargestBulletin = 16384;

// What the file at `path` looks like when it is no bulletin, for the standard-error line: it holds
// a call header (a line that begins with "-----" and has some other character than "-" in columns
// 6 to 27: a bulletin's all-dash line is none), or it is larger than kLargestBulletin. Empty when
// the file may be a bulletin of an earlier run, or is missing or cannot be read.
Text NoBulletinLook(const Text& path);

}  // namespace callstat
