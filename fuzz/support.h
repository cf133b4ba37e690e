// What every fuzz target shares: a scratch directory to work in, the console captured in a file,
// and the failure report turned into a return to the target instead of the end of the process.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "toolkit/channel/channels.h"
#include "toolkit/program/failure_exit.h"
#include "toolkit/program/system.h"

namespace fuzzing {

// Makes a scratch directory, works in it from now on, and sends standard output (the console)
// into a file there so that failure reports can be read back; failure reports end by throwing
// toolkit::FailureEnded from now on, and today is 21 December 1993.
void Prepare();

// The bytes of a file, or "" when it cannot be read.
std::string ReadAll(const std::string& path);

// Writes exactly `bytes` to the file, creating or emptying it.
void WriteAll(const std::string& path, const std::string& bytes);

// Runs `body` as the program's run would be: returns nothing when it ends normally (every channel
// then written out and closed, as at the program's end), else the message of its failure report.
template <class Body>
std::optional<std::string> RunProgram(Body body);

// Reports a broken property with the input's context and aborts, which libFuzzer records.
[[noreturn]] void Finding(const std::string& what);

// The message of the last failure report on the console since the last RunProgram began.
std::string LastFailureMessage();

// Empties the captured console.
void ResetConsole();

template <class Body>
std::optional<std::string> RunProgram(Body body) {
  ResetConsole();
  try {
    body();
    toolkit::EndProgram();
    return std::nullopt;
  } catch (const toolkit::FailureEnded&) {
    return LastFailureMessage();
  }
}

}  // namespace fuzzing
