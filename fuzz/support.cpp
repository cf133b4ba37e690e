/*
 * Backs the fuzz targets with one process-wide console file that stands behind descriptor 1.
 * Prepare puts it there, ResetConsole empties it before a run, and LastFailureMessage reads the
 * failure text back out of it. Prepare has to come first, since the other two truncate and read
 * whatever descriptor 1 is. Anything that breaks these assumptions ends in an abort, so a broken
 * setup cannot pass for a quiet run.
 */
#include "support.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace fuzzing {

void Prepare() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  const char* base = std::getenv("TMPDIR");
  std::string dir =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/callstat-fuzz-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) {
    std::perror("scratch directory");
    std::abort();
  }
  // Opened for reading as well as writing because LastFailureMessage later reads through
  // descriptor 1, which shares this open file.
  const int fd = open("console.out", O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || dup2(fd, 1) < 0) {
    std::perror("console file");
    std::abort();
  }
  close(fd);
  toolkit::StartProgram("CALLSTAT");
  // The failure report has closed every channel; control goes back to the fuzz target.
  toolkit::SetFailureEnd(toolkit::FailureEnd::Throw);
  // The date of the seeds' calls, whatever the machine's clock says.
  toolkit::FixToday(1993, 12, 21);
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  char data[1 << 16];
  ssize_t n;
  while ((n = read(fd, data, sizeof data)) > 0) bytes.append(data, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror(path.c_str());
    std::abort();
  }
  close(fd);
}

void ResetConsole() {
  toolkit::FlushConsole();
  // Truncating does not move the write position; without the seek the next output would start at
  // the old offset, behind a gap of zero bytes.
  if (ftruncate(1, 0) != 0 || lseek(1, 0, SEEK_SET) != 0) std::abort();
}

std::string LastFailureMessage() {
  toolkit::FlushConsole();
  std::string console;
  char data[1 << 16];
  ssize_t n;
  off_t at = 0;
  // pread leaves the shared write position alone, so later output still goes to the end.
  while ((n = pread(1, data, sizeof data, at)) > 0) {
    console.append(data, static_cast<size_t>(n));
    at += n;
  }
  const std::string tail = " in module CALLSTAT at address ";
  const size_t end = console.rfind(tail);
  if (end == std::string::npos) Finding("a failure ended the run without its report: " + console);
  // The message runs from the last line end before the tail: "\r\nX in module CALLSTAT at address
  // " gives "X".
  const size_t start = console.rfind("\r\n", end);
  if (start == std::string::npos) Finding("a failure report without its leading line end");
  return console.substr(start + 2, end - start - 2);
}

void Finding(const std::string& what) {
  std::fprintf(stderr, "\n*** FINDING: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzzing
