// Names on Windows: file names ignore case in the file system itself, so a name is only checked
// for the characters that no file name may hold; what a name or an open file is on disk.
#include "toolkit/platform/windows/win32.h"

namespace toolkit::platform {
namespace {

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

Failure ChangeDirectory(const Text& path) {
  Text resolved;
  if (const Failure failure = ResolvePath(path, resolved); failure.Failed()) return failure;
  if (SetCurrentDirectoryA(resolved.c_str())) return {};
  return AccessFailure(GetLastError(), false);
}

}  // namespace toolkit::platform
