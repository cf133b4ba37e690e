// Ctrl-C at the console while usermark waits for a key, for .ci/windows.sh (which runs it under
// wine on a pseudo-terminal, so that wine gives it a console).
//   console_break REPORT PROGRAM
// starts PROGRAM in the current directory on this console, waits until it asks for a key (it has
// made "newmast.usr" and turned the console's line input off), sends Ctrl-C to the console, and
// writes to the file REPORT the program's exit status and the console's modes before, while it
// asked and after. Exits 0 when the program ended with STATUS_CONTROL_C_EXIT and left the modes
// as they were, 1 otherwise (also when it does not end within ten seconds).
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: console_break REPORT PROGRAM\n");
    return 2;
  }
  FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 1;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD before = 0;
  if (!GetConsoleMode(in, &before)) {
    std::fprintf(report, "no console\n");
    return 1;
  }
  std::string commandLine = std::string("\"") + argv[2] + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(argv[2], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(report, "cannot start %s: error %lu\n", argv[2], GetLastError());
    return 1;
  }
  // Ctrl-C reaches every process on the console: this one stays (set after the start, so that
  // the program does not inherit it).
  SetConsoleCtrlHandler(nullptr, TRUE);
  DWORD during = before;
  for (int i = 0; i < 1000; ++i) {
    GetConsoleMode(in, &during);
    if (GetFileAttributesA("newmast.usr") != INVALID_FILE_ATTRIBUTES &&
        (during & ENABLE_LINE_INPUT) == 0) {
      break;
    }
    Sleep(10);
  }
  Sleep(200);  // the prompt is written and the program waits in its key loop
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  const bool ended = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 1);
  DWORD status = 0, after = 0;
  GetExitCodeProcess(process.hProcess, &status);
  GetConsoleMode(in, &after);
  std::fprintf(report,
               "status 0x%08lX, console modes 0x%lX before, 0x%lX while asking, 0x%lX after\n",
               status, before, during, after);
  std::fclose(report);
  return ended && status == STATUS_CONTROL_C_EXIT && after == before ? 0 : 1;
}
