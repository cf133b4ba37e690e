// The command lines the programs give the command processor: "type P" and "copy A B". Both
// platform layers split a line the same way, one to carry the command out itself, the other to
// pass each path to the command processor as one argument.
#pragma once

#include "toolkit/text/text.h"

namespace toolkit {

enum class Command { None, Type, Copy, Other };

// A command line taken apart: the verb as written, and its paths.
struct CommandParts {
  Command command = Command::None;  // None for a line of blanks only
  Text verb;
  Text first;   // "type": all behind the verb and its blanks; "copy": up to the next blank
  Text second;  // "copy": all behind the blanks that follow the first path; else empty
};

// Splits a command line at blanks; the verb is matched ignoring the case of a-z. A verb other
// than "type" and "copy" gives Other and no paths. Never fails.
CommandParts SplitCommandLine(const Text& line);

}  // namespace toolkit
