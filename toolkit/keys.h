// Keys that arrive as terminal escape sequences, for the platform layers.
#pragma once

#include <string_view>

namespace toolkit {

// The scan code of the key that the sequence ESC `introducer` `params` `final` stands for ("[A"
// is the up arrow, 72; "[15~" is F5, 63), or 0 for a sequence no key is known by.
unsigned char ScanCodeOfSequence(unsigned char introducer, std::string_view params,
                                 unsigned char final);

}  // namespace toolkit
