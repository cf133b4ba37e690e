// Replacement on Windows: a file replaced whole through a new file beside it, moved over it at
// the end; the new files that runs left behind, and their removal when the program is stopped.
#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/platform/pending_files.h"
#include "toolkit/platform/release.h"
#include "toolkit/platform/windows/win32.h"

namespace toolkit::platform {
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

void RemoveFileNow(const char* path) {
  DeleteFileA(path);
}

}  // namespace toolkit::platform
