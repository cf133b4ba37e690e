// The status editor: gives every user of "master.usr" without a status letter one, by asking
// the operator at the console, and puts the new roster in place of the old.
#pragma once

#include "toolkit/text/text.h"

namespace usermark {

// The whole run: clears the screen, copies "master.usr" line by line into "newmast.usr", asking
// a letter for every line that is not 49 characters long, warns on standard error of line feeds
// within its lines, then runs "copy newmast.usr master.usr". Every failure (missing or empty
// roster, keys run out, ...) ends the program through FatalRunError; so does, before newmast.usr
// is opened, a roster whose lines end in LF alone and run on into the next ("Bad file mode",
// RefuseJoinedLines). A failing copy does not: the copy reports it on the console, and two lines
// on standard error name the cause and the new roster left in newmast.usr.
void RunUsermark();

// Shows `line` (its control bytes but line feeds as "?") and the prompt on the console and waits
// for one of the keys * C S N V (either case); returns it in upper case. Every other key is
// consumed without a sign on the screen. Ends the program with "Input past end of file" when no
// further key can come.
toolkit::Text AskStatus(const toolkit::Text& line);

}  // namespace usermark
