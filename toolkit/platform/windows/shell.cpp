// The command processor on Windows: the one that COMSPEC names carries out a command line, its
// two commands' paths written as one argument each.
#include <string>

#include "toolkit/platform/windows/win32.h"
#include "toolkit/text/command_line.h"

namespace toolkit::platform {
namespace {

// A path as one argument for the command processor: backslashes for its switch character "/",
// and double quotes around a name holding a blank or a character it treats specially. A path
// holding a double quote cannot be written as one argument: false.
bool ShellArgument(std::string path, std::string& argument) {
  if (path.find('"') != std::string::npos) return false;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  const bool quoted = path.find_first_of(" \t&|<>^()[]{}=;!'+,`~%@") != std::string::npos;
  argument = quoted ? '"' + path + '"' : path;
  return true;
}

// The command line for the command processor: the verb, then each path as one argument; other
// commands go as they stand. Fails with "Bad file name" for a path that no argument can hold.
Failure ShellLine(const Text& commandLine, std::string& line) {
  const CommandParts parts = SplitCommandLine(commandLine);
  line = commandLine;
  if (parts.command != Command::Type && parts.command != Command::Copy) return {};
  line = parts.verb;
  for (const std::string& path : {parts.first, parts.second}) {
    std::string argument;
    if (path.empty()) continue;
    if (!ShellArgument(path, argument))
      return {"Bad file name", "a double quote, which no argument of the command processor holds"};
    line += ' ' + argument;
  }
  return {};
}

// Lets the command processor write to the same console or redirection as the program.
void ShareStandardHandles(STARTUPINFOA& startup) {
  startup.dwFlags |= STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) {
      SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
}

}  // namespace

Failure RunCommandLine(const Text& commandLine, CommandFailure& undone) {
  undone = {};
  std::string line;
  const Failure unwritten = ShellLine(commandLine, line);
  if (unwritten.Failed()) return unwritten;
  std::string processor = "\\COMMAND.COM";
  const DWORD size = GetEnvironmentVariableA("COMSPEC", nullptr, 0);
  if (size > 1) {
    processor.resize(size);
    processor.resize(GetEnvironmentVariableA("COMSPEC", processor.data(), size));
  }
  std::string arguments = '"' + processor + "\" /C " + line;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  ShareStandardHandles(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(processor.c_str(), arguments.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
        error == ERROR_COMMITMENT_LIMIT) {
      return Failed(error, "Out of memory");
    }
    return Failed(error, "Illegal function call");
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  if (!GetExitCodeProcess(process.hProcess, &status)) status = 0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The processor has shown the command's own message; which file failed it does not tell.
  if (status != 0)
    undone = {commandLine,
              "the command processor ended with exit status " + std::to_string(status)};
  return {};
}

}  // namespace toolkit::platform
