// The UTF-8 copy (--utf8): the colour copy for callers whose terminals read UTF-8, where the
// colour copy's code page 437 bytes would show as replacement characters.
//
// Contract: the same bytes as the colour copy, line by line and with the same CR LF line ends,
// except that every byte above 127 is replaced by the UTF-8 form of the character code page 437
// shows for it (0x82 gives "é"); the escape sequences and the ASCII text stay as they are. It
// replaces the file whole, as the bulletins are replaced: a failure leaves the file as it was.
#pragma once

#include "callstat/records.h"

namespace callstat {

// Reads the finished colour copy back and writes the UTF-8 copy that the configuration names.
// Fails as OpenText, ReadLine and CloseText fail ("Permission denied", "Disk full", ...),
// leaving the bulletins complete.
void WriteUtf8Copy(const Run& run);

}  // namespace callstat
