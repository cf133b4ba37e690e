// File names on standard error as GNU tools quote them, so that a blank at the end of a name, or
// a control byte in it, can be seen and the name copied into a shell command as it stands.
//
// Contract: a name without a blank or a control byte (bytes 0 to 31 and 127) is shown as it is.
// Any other is quoted in the shell-escape style of GNU ls: in single quotes ('USERS.DAT '), a
// single quote written '\'', control bytes as $'...' escapes ('a'$'\t''b', $'\033' for ESC); a name
// that holds a single quote and otherwise only letters, digits, blanks and . , - _ / : % + @ ]
// stands in double quotes instead ("it's a.dat"). Bytes 128 to 255 stand as they are, as they do
// for a UTF-8 terminal.
#pragma once

#include <string_view>

#include "toolkit/text/text.h"

namespace toolkit {

// The name as the contract above shows it.
Text QuotedName(std::string_view name);

}  // namespace toolkit
