// The console screen and keyboard.
#pragma once

#include "toolkit/text/text.h"

namespace toolkit {

// Blanks the screen and puts the cursor at row 1, column 1 (nothing when output is redirected).
void ClearScreen();

// Whether standard output is the console screen (not redirected).
bool ScreenIsTerminal();

// Puts the cursor at row r, column c, both from 1 (nothing when output is redirected).
void CursorTo(double row, double column);

// The key waiting at the keyboard, or an empty text at once when there is none; a key without
// a character code gives two characters. Never echoes. Fails with "Input past end of file"
// when input is redirected and has ended, as no key can come any more.
Text PollKey();

// The next key, waiting for it without spinning; otherwise as PollKey. Empty when the program was
// stopped at the keyboard and continued while it waited (POSIX): the caller shows its question
// again, since the screen may have been written over meanwhile.
Text WaitKey();

}  // namespace toolkit
