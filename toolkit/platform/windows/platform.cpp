// The platform layer for Windows. File names ignore case in the file system itself, and the
// command processor named by COMSPEC carries out "type" and "copy". Every file is opened
// through a handle of its own, so no byte is ever translated on the way in or out.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// The console writer of the seam has the name of a Windows macro.
#undef WriteConsole

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "toolkit/platform/keys.h"
#include "toolkit/platform/pending_files.h"
#include "toolkit/platform/platform.h"
#include "toolkit/platform/release.h"
#include "toolkit/text/command_line.h"

namespace toolkit::platform {
namespace {

HANDLE AsHandle(FileHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters that no Windows file name may hold; ":" only after a drive letter.
bool AcceptableName(const Text& path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 32 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
      return false;
    if (c == ':' && (i != 1 || !IsLetter(path[0]))) return false;
  }
  return true;
}

// A failure reported as `message`, with the system's own words for `error`.
Failure Failed(DWORD error, const char* message) {
  char* words = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&words), 0, nullptr);
  Text reason(words != nullptr ? words : "", n);
  if (words != nullptr) LocalFree(words);
  // The system's messages end in a full stop and a line end; the standard-error line has its own.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  if (reason.empty()) reason = "system error " + std::to_string(error);
  return {message, reason};
}

// The failure of a read, a seek or another call on an open file that writes nothing.
Failure DeviceFailure(DWORD error) {
  return Failed(error, "Device I/O error");
}

// The failure of a write, or of a close that writes the last bytes out.
Failure WriteFailure(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
    return Failed(error, "Disk full");
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
    return Failed(error, "Permission denied");
  return Failed(error, "Device I/O error");
}

// The failure of a call that opens, makes or removes a file; `reading` when the file was to be
// read, so that a missing one is "File not found", not "Path not found".
Failure AccessFailure(DWORD error, bool reading) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return Failed(error, reading ? "File not found" : "Path not found");
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Failed(error, "Path not found");
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return Failed(error, "Permission denied");
    case ERROR_TOO_MANY_OPEN_FILES:
      return Failed(error, "Too many files");
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return Failed(error, "Bad file name");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Failed(error, "Disk full");
    default:
      return Failed(error, "Path/File access error");
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileId IdentityFromInfo(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

Failure ResolvePath(const Text& path, Text& resolved) {
  if (!AcceptableName(path)) return Failed(ERROR_INVALID_NAME, "Bad file name");
  resolved = path;
  return {};
}

Failure OpenFile(const Text& path, OpenMode mode, FileHandle& handle) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Failed(ERROR_DIRECTORY, "Path/File access error");
  }
  DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
  if (mode == OpenMode::Write) {
    // Write mode reads the file's tail too, to find a character 26 to write over.
    access = GENERIC_READ | GENERIC_WRITE;
    disposition = OPEN_ALWAYS;
  } else if (mode == OpenMode::Truncate) {
    access = GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  }
  const HANDLE h = CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return AccessFailure(GetLastError(), mode == OpenMode::Read);
  handle = reinterpret_cast<FileHandle>(h);
  return {};
}

FileId IdentityOf(FileHandle handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(AsHandle(handle), &info)) return {};
  return IdentityFromInfo(info);
}

bool IdentityOfPath(const Text& path, FileId& id) {
  const HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (known) id = IdentityFromInfo(info);
  return known;
}

Failure ReadFile(FileHandle handle, char* data, std::size_t size, std::size_t& count) {
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  count = 0;
  if (::ReadFile(AsHandle(handle), data, want, &n, nullptr)) {
    count = n;
    return {};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {};
  return DeviceFailure(error);
}

Failure WriteFile(FileHandle handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(AsHandle(handle), data, want, &n, nullptr)) {
      return WriteFailure(GetLastError());
    }
    data += n;
    size -= n;
  }
  return {};
}

Failure FileSize(FileHandle handle, long long& size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(AsHandle(handle), &value)) return DeviceFailure(GetLastError());
  size = value.QuadPart;
  return {};
}

Failure SeekFile(FileHandle handle, long long offset) {
  LARGE_INTEGER to, at;
  to.QuadPart = offset;
  if (!SetFilePointerEx(AsHandle(handle), to, &at, FILE_BEGIN))
    return DeviceFailure(GetLastError());
  return {};
}

Failure FilePosition(FileHandle handle, long long& position) {
  LARGE_INTEGER zero{}, now{};
  if (!SetFilePointerEx(AsHandle(handle), zero, &now, FILE_CURRENT))
    return DeviceFailure(GetLastError());
  position = now.QuadPart;
  return {};
}

Failure CutFile(FileHandle handle, long long size) {
  const Failure failure = SeekFile(handle, size);
  if (failure.Failed()) return failure;
  return SetEndOfFile(AsHandle(handle)) ? Failure() : DeviceFailure(GetLastError());
}

Failure CloseFile(FileHandle handle) {
  const int error = ReleaseHandle(handle);
  return error == 0 ? Failure() : WriteFailure(static_cast<DWORD>(error));
}

namespace {

// The file itself, emptied, as the replacement's target.
Failure OpenDirectly(const Text& path, Replacement& replacement) {
  const Failure failure = OpenFile(path, OpenMode::Truncate, replacement.handle);
  if (!failure.Failed()) replacement.target = path;
  return failure;
}

// The folder part of `path` (with its separator; empty for none) and the file that the
// replacement of `path` renames its new file over, as the folder holds its name: a rename onto
// "BULL.ASC" would give "bull.asc" the capitals of the configuration.
void ReplacedFile(const std::string& path, bool exists, std::string& dir, std::string& target) {
  const std::size_t slash = path.find_last_of("/\\:");
  dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  target = path;
  WIN32_FIND_DATAA found;
  const HANDLE search = exists ? FindFirstFileA(path.c_str(), &found) : INVALID_HANDLE_VALUE;
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    target = dir + found.cFileName;
  }
}

// Six letters and digits for the name of a new file, different for each `count` of a process.
std::string ChosenCharacters(unsigned count) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned long long mix = (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                           GetTickCount64() ^ (count * 0x9E3779B97F4A7C15ull);
  std::string chosen;
  for (int i = 0; i < 6; ++i) {
    chosen += kAlphabet[mix % 62];
    mix /= 62;
  }
  return chosen;
}

}  // namespace

Failure BeginReplace(const Text& path, Replacement& replacement) {
  replacement = {};
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return Failed(ERROR_DIRECTORY, "Path/File access error");
  if (exists) {
    // A file that the user may not write (read-only, or so its permissions say) is refused, as a
    // direct write would be.
    const HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return AccessFailure(GetLastError(), false);
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    // A device ("CON", "NUL", a pipe) has no file to replace.
    if (!disk) return OpenDirectly(path, replacement);
  }
  std::string dir, target;
  ReplacedFile(path, exists, dir, target);
  const std::string prefix = dir + PendingFileName(target.substr(dir.size()));
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = prefix + ChosenCharacters(counter++);
    const HANDLE h = CreateFileA(temporary.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      KeepPendingFile(temporary);
      replacement.handle = reinterpret_cast<FileHandle>(h);
      replacement.temporary = temporary;
      replacement.target = target;
      return {};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    // A directory that allows no new file may still let the file itself be written.
    if (exists && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT))
      return OpenDirectly(path, replacement);
    return AccessFailure(error, false);
  }
  return Failed(ERROR_FILE_EXISTS, "Path/File access error");
}

Failure CommitReplace(Replacement& replacement) {
  if (replacement.temporary.empty()) return CloseFile(replacement.handle);
  DWORD error = 0;
  if (!FlushFileBuffers(AsHandle(replacement.handle))) error = GetLastError();
  const int closed = ReleaseHandle(replacement.handle);
  if (error == 0) error = static_cast<DWORD>(closed);
  if (error == 0 && !MoveFileExA(replacement.temporary.c_str(), replacement.target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != 0) DeleteFileA(replacement.temporary.c_str());
  DropPendingFile(replacement.temporary);
  return error == 0 ? Failure() : WriteFailure(error);
}

void AbandonReplace(Replacement& replacement) {
  ReleaseHandle(replacement.handle);
  if (replacement.temporary.empty()) return;
  DeleteFileA(replacement.temporary.c_str());
  DropPendingFile(replacement.temporary);
}

Failure MayWrite(const Text& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const std::size_t slash = path.find_last_of("/\\:");
    if (slash == std::string::npos) return {};
    const DWORD dir = GetFileAttributesA(path.substr(0, slash + 1).c_str());
    if (dir != INVALID_FILE_ATTRIBUTES && (dir & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return Failed(ERROR_PATH_NOT_FOUND, "Path not found");
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return Failed(ERROR_DIRECTORY, "Path/File access error");
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return AccessFailure(GetLastError(), false);
  CloseHandle(h);
  return {};
}

std::vector<Text> FindPendingFiles(const Text& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  std::string dir, target;
  ReplacedFile(path, attributes != INVALID_FILE_ATTRIBUTES, dir, target);
  const std::string base = target.substr(dir.size());
  std::vector<Text> found;
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA((dir + "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    if (IsPendingFileName(entry.cFileName, base)) found.push_back(dir + entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  std::sort(found.begin(), found.end());
  return found;
}

Failure RemoveFile(const Text& path) {
  if (DeleteFileA(path.c_str())) return {};
  return AccessFailure(GetLastError(), true);
}

void RemoveFileNow(const char* path) {
  DeleteFileA(path);
}

namespace {

bool IsConsole(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

std::size_t ViewAlignment() {
  return 1 << 16;
}

// The call log is always read with ReadFile here: the host must be able to cut it while it is
// read, which a mapping would not let it do. So no view is ever made, and none can be cut.
bool MapView(FileHandle, long long, std::size_t, FileView&) {
  return false;
}

void UnmapView(FileView& view) {
  view = {};
}

std::size_t ViewLostAt(const FileView& view) {
  return view.size;
}

// The compiler does not align the stack for 32-byte vectors on 64-bit Windows.
bool WideVectorsSafe() {
  return false;
}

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

void LocalDate(std::time_t moment, int& year, int& month, int& day) {
  std::tm local{};
  localtime_s(&local, &moment);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

Failure LockFile(const Text& path, const Text& holder, FileHandle& handle, bool& held,
                 Text& other) {
  held = false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return {"Path/File access error", "a folder of that name stands in its place"};
  bool writable = true;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A lock file that another user made: it still locks when it can only be read.
    writable = false;
    h = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Where no file stands, why it could not be made tells more than that it is missing.
      const DWORD again = GetLastError();
      return AccessFailure(again == ERROR_FILE_NOT_FOUND ? error : again, false);
    }
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return {"Path/File access error", "not a regular file"};
  }
  // Windows keeps others from reading a locked range, so the lock lies far behind the holder's
  // line, which stays readable.
  OVERLAPPED place{};
  place.OffsetHigh = 1;
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
    const DWORD error = GetLastError();
    held = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    if (held) {
      char data[200];
      DWORD n = 0;
      if (!::ReadFile(h, data, sizeof data, &n, nullptr)) n = 0;
      const Text text(data, n);
      other = text.substr(0, text.find_first_of("\r\n"));
    }
    CloseHandle(h);
    return held ? Failure() : Failed(error, "Path/File access error");
  }
  if (writable && !holder.empty()) {
    // Written before the cut, so that a reader never finds the file empty while it is held.
    const Text line = holder + " " + std::to_string(GetCurrentProcessId()) + "\r\n";
    DWORD n = 0;
    if (::WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr) &&
        n == line.size()) {
      SetEndOfFile(h);
    }
  }
  handle = reinterpret_cast<FileHandle>(h);
  return {};
}

void UnlockFile(const Text& path, FileHandle handle) {
  // Removed while the lock is held: the name goes when the handle closes.
  DeleteFileA(path.c_str());
  CloseHandle(AsHandle(handle));
}

}  // namespace toolkit::platform
