// Helpers for tests that run the real programs on a board in a temporary directory.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace harness {

// A new empty directory under the system's temporary directory; removed by RemoveTree.
std::string MakeTempDir();

// Removes a directory and everything below it.
void RemoveTree(const std::string& dir);

// Writes `bytes` to dir/name exactly, creating or emptying the file.
void WriteFile(const std::string& dir, const std::string& name, const std::string& bytes);

// The whole contents of a file; fails the test and gives "" when it cannot be read.
std::string ReadFile(const std::string& path);

// Whether the path exists.
bool Exists(const std::string& path);

// The names of the entries of a directory, in byte order.
std::vector<std::string> Names(const std::string& dir);

// Every entry of a directory, in byte order, with the bytes of its plain files ("" for any other
// entry, so that a pipe is not read): a board's state, to compare before and after a run.
std::vector<std::pair<std::string, std::string>> Contents(const std::string& dir);

// The path of a built program ("callstat", "usermark", ...).
std::string Program(const std::string& name);

// The arguments that run `program` (a path or a name) as on the day the tests' boards are dated,
// 21 December 1993, the demo board's last day: "--today 1993-12-21" before `args` for callstat
// and its variants, `args` alone for usermark.
std::vector<std::string> OnTestDay(const std::string& program,
                                   const std::vector<std::string>& args = {});

// The words that start `program`, one of this build's programs or a copy of one, with `args`:
// behind the emulator or loader that a build for another machine runs its programs with, else
// the program alone.
std::vector<std::string> Command(const std::string& program,
                                 const std::vector<std::string>& args = {});

// Whether this build's programs run under an emulator of another processor, for the few tests
// that need what it cannot give: they call GTEST_SKIP() saying why when this is true.
bool Emulated();

// What a program run left: its exit status (128 + signal when killed), standard output and
// standard error as the program wrote them (Windows ends standard error's lines in CR LF: compare
// through Lf).
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with the arguments `args` in `dir`, standard input fed from `input` (then
// closed), standard output and standard error captured, with the extra environment variables set.
Result Run(const std::string& program, const std::string& dir, const std::string& input = "",
           const std::map<std::string, std::string>& env = {},
           const std::vector<std::string>& args = {});

#if !defined(_WIN32)
// How RunAs starts a program besides what Run gives it (POSIX only).
struct Start {
  // The user and group the program runs as; 0 for the test's own.
  unsigned user = 0;
  // Standard streams (0, 1, 2) left closed: nothing is captured there.
  std::vector<int> closed = {};
  // A file for standard output ("/dev/full") instead of a pipe.
  std::string out = "";
};

// Runs as Run does, started as `start` says. Running as another user needs a test run as root.
Result RunAs(const Start& start, const std::string& program, const std::string& dir,
             const std::string& input = "", const std::map<std::string, std::string>& env = {},
             const std::vector<std::string>& args = {});

// Why the built programs cannot be run as the user and group `user` here (the tests do not run
// as root, or that user may not reach them); empty when they can.
std::string CannotRunAs(unsigned user);

// In a child of the test: becomes the program of the words `command` (from Command, or of the
// machine itself); ends the child with status 127 when it cannot.
[[noreturn]] void Exec(const std::vector<std::string>& command);

// Runs a program of the machine itself (a shell, say) by the words `command` in `dir`, standard
// input empty, as Run does.
Result RunHost(const std::vector<std::string>& command, const std::string& dir);
#endif

// The process id of the test program itself.
long ProcessId();

// Whether the tests run on Windows, for the few that only make sense elsewhere (terminals,
// fork, file modes): they call GTEST_SKIP() when this is true.
bool IsWindows();

// What the command processor shows on the console after "copy" has copied one file: the
// program's own line on POSIX; on Windows whatever the processor named by COMSPEC says (asked
// once, by a copy in a scratch directory).
std::string CopiedReport();

// For a death-test child that stands for a program: its standard input becomes a pipe holding
// `bytes`, closed behind them when `ends` (else left open and empty, like a keyboard nobody
// touches), and its standard output the file `out`. Ends the process (status 120) on failure.
void RedirectStandardStreams(const std::string& bytes, bool ends, const std::string& out);

// Sends this process's own standard output (1) or standard error (2) into the file `path`, which
// it makes or empties, for parts of a program run in-process; gives what RestoreStream needs to
// give the stream back. Ends the process (status 120) when it cannot.
int RedirectStream(int fd, const std::string& path);

// Gives back a stream that RedirectStream sent into a file, the file written and closed.
void RestoreStream(int fd, int saved);

// Text with every CR LF turned into LF, for readable expectations.
std::string Lf(const std::string& crlf);

// Text with every LF turned into CR LF.
std::string Crlf(const std::string& lf);

}  // namespace harness
