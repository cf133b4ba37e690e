// Standard streams on Windows: the console's output and its first failure, the null device in
// place of a missing standard handle, the console's input modes and Ctrl-C, keys, and the screen.
#include <algorithm>
#include <cstdlib>
#include <deque>

#include "toolkit/platform/keys.h"
#include "toolkit/platform/pending_files.h"
#include "toolkit/platform/windows/win32.h"

namespace toolkit::platform {
namespace {

bool IsConsole(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

bool InputIsConsole() {
  return IsConsole(STD_INPUT_HANDLE);
}

bool OutputIsConsole() {
  return IsConsole(STD_OUTPUT_HANDLE);
}

namespace {

Failure consoleFailure;

}  // namespace

Failure ConsoleFailure() {
  return consoleFailure;
}

void WriteConsole(const char* data, std::size_t size) {
  // A console that went away (a closed pipe) does not stop the run: its bytes are dropped, and
  // the program's exit status tells of it at the end.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (size > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    if (!::WriteFile(out, data, want, &n, nullptr) || n == 0) {
      if (!consoleFailure.Failed())
        consoleFailure =
            DeviceFailure(n == 0 && GetLastError() == 0 ? ERROR_WRITE_FAULT : GetLastError());
      return;
    }
    data += n;
    size -= n;
  }
}

void OpenStandardStreams() {
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE h = GetStdHandle(which);
    if (h != nullptr && h != INVALID_HANDLE_VALUE &&
        (GetFileType(h) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR)) {
      continue;
    }
    const HANDLE null = CreateFileA("NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                    kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(which, null);
    if (which == STD_OUTPUT_HANDLE) consoleFailure = DeviceFailure(ERROR_INVALID_HANDLE);
  }
}

namespace {

DWORD savedInputMode = 0;
bool modeSaved = false;

// Ctrl-C and Ctrl-Break end the program as the system's own handling does, with the
// conventional status, once the console's modes are back and the new files of unfinished
// replacements removed; other events (the console window closed, a log-off) are left to the
// system.
BOOL WINAPI RestoreOnBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  RestoreKeyMode();
  RemovePendingFiles();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// Keys of a console key press that repeated, still to be handed out.
std::deque<Text> repeatedKeys;

// The key of one console key press: its character, or 0 (224 for the keys of the extended
// block) and its scan code; empty for a press that makes no key (shift, control, ...).
Text KeyOfEvent(const KEY_EVENT_RECORD& key) {
  switch (key.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
      return {};
    default:
      break;
  }
  const char c = key.uChar.AsciiChar;
  const DWORD state = key.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool control = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  // Alt with a letter has no character code; Alt with Control is how some layouts type one.
  if (c != 0 && !(alt && !control)) return Text(1, c);
  Text result(1, (state & ENHANCED_KEY) != 0 ? '\xe0' : '\0');
  if (key.wVirtualKeyCode == VK_F11) return result + '\x85';
  if (key.wVirtualKeyCode == VK_F12) return result + '\x86';
  return result + static_cast<char>(key.wVirtualScanCode & 0xFF);
}

Failure ReadConsoleKey(HANDLE in, bool wait, Text& key) {
  key.clear();
  for (;;) {
    if (!wait) {
      DWORD waiting = 0;
      if (!GetNumberOfConsoleInputEvents(in, &waiting) || waiting == 0) return {};
    }
    INPUT_RECORD record;
    DWORD n = 0;
    if (!ReadConsoleInputA(in, &record, 1, &n)) return DeviceFailure(GetLastError());
    if (n == 0) return DeviceFailure(ERROR_READ_FAULT);
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    key = KeyOfEvent(record.Event.KeyEvent);
    if (key.empty()) continue;
    for (WORD i = 1; i < record.Event.KeyEvent.wRepeatCount; ++i) repeatedKeys.push_back(key);
    return {};
  }
}

enum class Ready { No, Yes, Ended };

// Whether a byte of redirected input can be read without waiting. Only a pipe can be waited
// on; a file or device always has its next byte or its end at once. A pipe that cannot be
// peeked (as one that stands for a pipe of another system may be) is read with a blocking read:
// only a writer that has closed means the end.
Ready ByteReady(HANDLE in) {
  if (GetFileType(in) != FILE_TYPE_PIPE) return Ready::Yes;
  DWORD available = 0;
  if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) {
    return GetLastError() == ERROR_BROKEN_PIPE ? Ready::Ended : Ready::Yes;
  }
  return available > 0 ? Ready::Yes : Ready::No;
}

}  // namespace

void EnterKeyMode() {
  SetConsoleCtrlHandler(RestoreOnBreak, TRUE);
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!GetConsoleMode(in, &savedInputMode)) return;
  modeSaved = true;
  std::atexit(RestoreKeyMode);
  SetConsoleMode(in, savedInputMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
}

void RestoreKeyMode() {
  if (modeSaved) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedInputMode);
}

Failure ReadKey(bool wait, Text& key) {
  if (InputIsConsole()) {
    if (!repeatedKeys.empty()) {
      key = repeatedKeys.front();
      repeatedKeys.pop_front();
      return {};
    }
    return ReadConsoleKey(GetStdHandle(STD_INPUT_HANDLE), wait, key);
  }
  return KeyFromInput(wait, key);
}

InputByte ReadInputByte(int timeoutMs, unsigned char& byte) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  Ready ready = ByteReady(in);
  if (timeoutMs >= 0) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    while (ready == Ready::No && GetTickCount64() < deadline) {
      Sleep(1);
      ready = ByteReady(in);
    }
    if (ready == Ready::No) return InputByte::NotYet;
  }
  DWORD n = 0;
  if (ready != Ready::Ended && in != nullptr && in != INVALID_HANDLE_VALUE &&
      ::ReadFile(in, &byte, 1, &n, nullptr) && n == 1) {
    return InputByte::Read;
  }
  return InputByte::Ended;
}

void ClearConsole() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD n;
  FillConsoleOutputCharacterA(out, ' ', cells, {0, 0}, &n);
  FillConsoleOutputAttribute(out, info.wAttributes, cells, {0, 0}, &n);
  SetConsoleCursorPosition(out, {0, 0});
}

void MoveCursor(int row, int column) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  // Rows and columns count from the top left of the visible window, as on a text screen.
  const int x = std::clamp(info.srWindow.Left + column - 1, 0, info.dwSize.X - 1);
  const int y = std::clamp(info.srWindow.Top + row - 1, 0, info.dwSize.Y - 1);
  SetConsoleCursorPosition(out, {static_cast<SHORT>(x), static_cast<SHORT>(y)});
}

}  // namespace toolkit::platform
