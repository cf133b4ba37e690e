// Keys from standard input when it is not a console's keyboard (a terminal on POSIX, a pipe, a
// file, a device): each byte is a key, and the escape sequences a terminal sends for arrows and
// function keys become the two-character keys of those keys. Both platform layers read such
// input through this decoder; each gives it the bytes through platform::ReadInputByte.
#pragma once

#include <string_view>

#include "toolkit/platform/platform.h"
#include "toolkit/text/text.h"

namespace toolkit {

// The scan code of the key that the sequence ESC `introducer` `params` `final` stands for ("[A"
// is the up arrow, 72; "[15~" is F5, 63), or 0 for a sequence no key is known by.
unsigned char ScanCodeOfSequence(unsigned char introducer, std::string_view params,
                                 unsigned char final);

// The next key of standard input as `key`: one byte, or 0 and the scan code for an escape
// sequence whose bytes follow one another closely; a lone ESC stays a key of its own. Empty when
// `wait` is false and no byte is waiting. When the input has ended before a key, fails with
// "Input past end of file"; when it ends inside a sequence, the key read so far is given first.
platform::Failure KeyFromInput(bool wait, Text& key);

}  // namespace toolkit
