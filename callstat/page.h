// The web page of the bulletin (callstat --html FILE), for visitors who come to the board with
// a browser instead of a terminal.
//
// Contract: one self-contained HTML5 file in UTF-8 that opens from a file (no font, style sheet
// or script from anywhere else), its title naming the board. It holds the 22 lines of the plain
// bulletin as text in a `pre`, code page 437 mapped to Unicode, each character in the colour
// that the colour copy gives it on a caller's terminal (the VGA text palette, the bright
// attribute as the bright colour; colour.h's plan of pieces is the one source of both), on
// black, never wrapped; then, for screen readers and for reading, the ranked callers as a table
// and the chart as text: per day, who was on line from when to when. The `pre` is labelled as
// the picture it is. Asked for more contrast (prefers-contrast: more), every colour of the page
// stands at 4.5:1 or more against its black.
//
// A page begins with kPageMark; the run replaces a file only when it holds no data or begins
// with it, so that a page path given by mistake loses nobody's own file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "callstat/records.h"

namespace callstat {

// The option that asks for the page, and where its path comes from.
inline constexpr const char* kPageOption = "--html";

// The first bytes of every page this program writes, by which a run knows a file it may replace.
inline constexpr std::string_view kPageMark = "<!DOCTYPE html>\n<!-- callstat page:";

// Why the run may not replace the file at `path` with a page ("a file that is no page of ..."),
// or an empty text when it may: there is no such file, it is empty, it begins with kPageMark, or
// it cannot be read (opening it then fails with its own report).
Text PageRefusal(const Text& path);

// The page for the 22 lines of the plain bulletin (fewer lines count as empty ones) of the board
// with that name. Fails as ColourPlan does on lines too short for the colour copy's cuts.
std::string PageText(const Text& boardName, const std::vector<Text>& lines);

// Reads the 22 lines of the plain bulletin back and writes the page to the path of --html, which
// takes the file's place whole when it is complete: a failure leaves the file as it was. Fails
// with "Input past end of file" for a plain bulletin cut short, and as OpenText and WriteText do.
void WritePage(const Run& run);

}  // namespace callstat
