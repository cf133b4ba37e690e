// The call log scanner: one walk over the host's call log, call by call.
#pragma once

#include "callstat/records.h"

namespace callstat {

// Walks the call log open on channel 1 to its end: counts each call header and shows its
// progress line (on a terminal at most about 20 a second, else only the last), passes over calls
// more than three days before today, and hands the calls of the window to LookUpStatus,
// CloseDay and EndCall. Never closes the call log.
void ScanCallLog(Run& run);

}  // namespace callstat
