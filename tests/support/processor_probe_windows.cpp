// Stands in for the command processor in tests on Windows: writes the command line it was
// started with, exactly, to standard output, and ends with a status that nobody may look at.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

int main() {
  const char* line = GetCommandLineA();
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(std::strlen(line)), &written,
            nullptr);
  return 3;
}
