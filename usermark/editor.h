// The status editor: gives every user of "master.usr" without a status letter one, by asking
// the operator at the console, and puts the new roster in place of the old.
#pragma once

#include <string_view>

#include "toolkit/program/options.h"
#include "toolkit/text/text.h"

namespace usermark {

// Which users the dialogue asks for.
enum class Asking {
  Missing,  // every user whose line has no status letter (a line shorter than 49 characters)
  Every,    // every user; Enter keeps a letter the line already has
};

// The whole run: clears the screen, copies "master.usr" line by line into "newmast.usr", asking
// a letter for the users that `asking` names (a line shorter than 48 characters is written filled
// out with blanks to 48, then the letter; one longer than 49 is copied as it stands and never
// asked for), warns on standard error of line feeds within its lines and of the numbers of lines
// longer than 49 characters, then runs "copy newmast.usr master.usr". Every failure (missing or
// empty roster, keys run out, ...) ends the program through FatalRunError; so does, before
// newmast.usr is opened, a roster whose lines end in LF alone and run on into the next ("Bad file
// mode", RefuseJoinedLines). A failing copy does not: the copy reports it on the console, and two
// lines on standard error name the cause and the new roster left in newmast.usr.
void RunUsermark(Asking asking);

// Gives the user `name` (as the roster holds it; blanks at its end are not needed) the status
// `letter` without a dialogue, through newmast.usr and the same copy as RunUsermark. True only
// when master.usr was replaced. A name that no line holds, or that two lines hold, changes
// nothing and is named on standard error, with the nearest names the roster holds or with the
// numbers of both lines; the roster's failures end the program as for RunUsermark.
bool SetStatus(std::string_view name, const toolkit::Text& letter);

// Whether `text` is one of the five status letters * C S N V, in either case.
bool IsStatusLetter(std::string_view text);

// Before anything is opened: ends the program as for wrong usage when --set names no status
// letter.
void RefuseWrongLetter(const toolkit::ProgramUsage& program, toolkit::Task task);

// Carries out the task the command line asked for (the dialogue, or --set) and ends the program:
// its exit status, 1 when --set did not replace master.usr.
int CarryOut(toolkit::Task task);

// Shows `line` (its control bytes but line feeds as "?") and the prompt on the console and waits
// for one of the keys * C S N V (either case); returns it in upper case. With a `present` letter
// the prompt says so, and Enter returns it. Every other key is consumed without a sign on the
// screen; after a stop at the keyboard and a continue, the line and the prompt are shown again.
// Ends the program with "Input past end of file" when no further key can come.
toolkit::Text AskStatus(const toolkit::Text& line, const toolkit::Text& present = {});

}  // namespace usermark
