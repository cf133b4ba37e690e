// How a failure report ends the program once it is complete: with exit status 1, or, for a test
// or fuzz target that runs a program's parts in-process over many inputs, by throwing
// FailureEnded back to it. A setting read at the end of the report, not a callback: the end has
// only these two forms, and the one that throws needs no code of the caller's inside the toolkit.
#pragma once

namespace toolkit {

// Thrown by a failure report that ends by throwing, once the report is complete: every channel
// closed (the new files of Replace channels removed) and the board released.
struct FailureEnded {};

// The two ways a failure report can end.
enum class FailureEnd {
  Exit,   // the program ends with exit status 1 (every program's own)
  Throw,  // FailureEnded is thrown to the code that runs the parts in-process
};

// Makes every later failure report end as `end` says; the program's start leaves it at Exit.
void SetFailureEnd(FailureEnd end);

// Ends a complete failure report as SetFailureEnd last said: exit status 1, or FailureEnded.
[[noreturn]] void ExitAfterFailure();

}  // namespace toolkit
