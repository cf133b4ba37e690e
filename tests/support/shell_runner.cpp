// A program that runs one command line through RunShell and ends: the line comes from the
// environment variable SHELL_COMMAND, so that tests see what the command processor makes of it.
#include <cstdlib>

#include "toolkit/program/system.h"

int main() {
  toolkit::StartProgram("SHELLRUN");
  const char* line = std::getenv("SHELL_COMMAND");
  toolkit::RunShell(line != nullptr ? line : "");
  return toolkit::EndProgram();
}
