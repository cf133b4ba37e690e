// The call log scanner: one walk over the host's call log, call by call.
#pragma once

#include <string_view>

#include "callstat/records.h"

namespace callstat {

// Walks the call log open on channel 1 to its end: counts each call header and shows its
// progress line (on a terminal at most about 20 a second, else only the last), passes over calls
// more than three days before today, and hands the calls of the window to LookUpStatus,
// CloseDay and EndCall. Never closes the call log.
void ScanCallLog(Run& run);

// Takes a call header's weekday, day, month name and year fields (columns 13 to 27) into the call
// record and works out its day number, as the scan does for every header: a month name that is
// none of the twelve leaves the month an earlier header gave, a year without its century digits
// is taken in today's century. `monthKnown` tells whether the month was one of the twelve.
void TakeHeaderDate(CallRecord& call, std::string_view header, Number todayYear, bool& monthKnown);

// Whether a call of this day number is older than the window of today and the three days before;
// a later day than today is in the window.
bool IsOldCall(Number dayNumber, Number todayNumber);

}  // namespace callstat
