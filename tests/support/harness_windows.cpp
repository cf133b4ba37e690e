// The test harness on Windows: programs are started with CreateProcess and talk through pipes;
// temporary boards live under the system's temporary directory.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "harness.h"

namespace harness {
namespace {

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::string NameOf(const std::string& entry) {
  // Entries such as "=C:=C:\dir" begin with "=": their name runs to the second one.
  return entry.substr(0, entry.find('=', 1));
}

// This process's environment with `env` put over it, as a block for CreateProcess: sorted by
// name ignoring case, each "NAME=VALUE" ended by a zero byte, one more zero byte at the end.
std::string EnvironmentBlock(const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  if (char* block = GetEnvironmentStringsA()) {
    for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) entries.emplace_back(p);
    FreeEnvironmentStringsA(block);
  }
  for (const auto& [name, value] : env) {
    std::erase_if(entries,
                  [&name](const std::string& e) { return SameNameIgnoringCase(NameOf(e), name); });
    entries.push_back(name + "=" + value);
  }
  std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::toupper(static_cast<unsigned char>(x)) <
             std::toupper(static_cast<unsigned char>(y));
    });
  });
  std::string block;
  for (const std::string& e : entries) block += e + '\0';
  block += '\0';
  return block;
}

void Inheritable(HANDLE h, bool yes) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) {
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, yes ? HANDLE_FLAG_INHERIT : 0);
  }
}

}  // namespace

namespace {

// The test program run that made the temporary directories: this process, or the one whose
// death test started it. Such a child is a new run of the test program, not a fork, so it finds
// the directory its parent made by the same name; the run's id reaches it in the environment.
struct TestRun {
  std::string id;
  bool inherited = false;
};

const TestRun& ThisRun() {
  static const TestRun run = [] {
    char value[32];
    const DWORD n = GetEnvironmentVariableA("CALLSTAT_TEST_RUN", value, sizeof value);
    if (n > 0 && n < sizeof value) return TestRun{std::string(value, n), true};
    const std::string own = std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA("CALLSTAT_TEST_RUN", own.c_str());
    return TestRun{own, false};
  }();
  return run;
}

// The running test's name and how many directories it has made, both as parts of a file name.
std::string NextDirectoryOfTest() {
  static std::string lastTest;
  static unsigned count = 0;
  std::string test = "none";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    test = std::string(info->test_suite_name()) + "." + info->name();
  }
  if (test != lastTest) lastTest = test, count = 0;
  for (char& c : test) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
  }
  return test + "-" + std::to_string(count++);
}

}  // namespace

std::string MakeTempDir() {
  char base[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof base, base);
  if (n == 0 || n > MAX_PATH) {
    ADD_FAILURE() << "no temporary directory";
    return ".";
  }
  const TestRun& run = ThisRun();
  const std::string dir =
      std::string(base) + "callstat-test-" + run.id + "-" + NextDirectoryOfTest();
  if (CreateDirectoryA(dir.c_str(), nullptr)) return dir;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    if (run.inherited) return dir;  // made by the parent for this death test
    RemoveTree(dir);                // left by an earlier run of the same id
    if (CreateDirectoryA(dir.c_str(), nullptr)) return dir;
  }
  ADD_FAILURE() << "cannot make the temporary directory " << dir;
  return ".";
}

std::string Program(const std::string& name) {
  // A full Windows path, so that it names the same file from any current directory.
  const std::string path = std::string(TEST_BIN_DIR) + "/" + name + ".exe";
  char full[MAX_PATH + 1];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n == 0 || n > MAX_PATH ? path : std::string(full, n);
}

namespace {

// Starts `program` with the whole command line `commandLine` in `dir` and waits for it, its
// standard input fed from `input`, its standard output and standard error captured.
Result Start(const std::string& program, std::string commandLine, const std::string& dir,
             const std::string& input, const std::map<std::string, std::string>& env) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe failed";
    return {};
  }
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
    CloseHandle(inRead);
    CloseHandle(inWrite);
    ADD_FAILURE() << "CreatePipe failed";
    return {};
  }
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    for (const HANDLE h : {inRead, inWrite, outRead, outWrite}) CloseHandle(h);
    ADD_FAILURE() << "CreatePipe failed";
    return {};
  }
  // Only the program's own ends go to it; ours must close for it to see the end of its input.
  Inheritable(inWrite, false);
  Inheritable(outRead, false);
  Inheritable(errRead, false);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::string environment = EnvironmentBlock(env);
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      0, environment.data(), dir.c_str(), &startup, &process) != 0;
  const DWORD startError = GetLastError();
  CloseHandle(inRead);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!started) {
    ADD_FAILURE() << "cannot start " << program << " (error " << startError << ")";
    CloseHandle(inWrite);
    CloseHandle(outRead);
    CloseHandle(errRead);
    return {};
  }
  // Feed the input from a thread so that a program that writes much before it reads cannot
  // block against us.
  std::thread feeder([inWrite, &input] {
    std::size_t done = 0;
    while (done < input.size()) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(input.size() - done, 1 << 16));
      if (!::WriteFile(inWrite, input.data() + done, want, &n, nullptr) || n == 0) break;
      done += n;
    }
    CloseHandle(inWrite);
  });
  Result result;
  auto drain = [](HANDLE from, std::string& into) {
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) into.append(buffer, n);
    CloseHandle(from);
  };
  std::thread errors(drain, errRead, std::ref(result.err));
  drain(outRead, result.out);
  errors.join();
  feeder.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.status = static_cast<int>(status);
  return result;
}

// An argument as the C runtime's command-line parser takes it back whole: in double quotes when
// it holds a blank, a tab or a quote, a quote escaped by a backslash, and the backslashes before
// a quote or the closing quote doubled.
std::string QuotedArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + '"';
}

}  // namespace

Result Run(const std::string& program, const std::string& dir, const std::string& input,
           const std::map<std::string, std::string>& env, const std::vector<std::string>& args) {
  std::string commandLine = '"' + program + '"';
  for (const std::string& arg : args) commandLine += " " + QuotedArgument(arg);
  return Start(program, commandLine, dir, input, env);
}

std::string CopiedReport() {
  static const std::string report = [] {
    char processor[MAX_PATH + 1];
    const DWORD n = GetEnvironmentVariableA("COMSPEC", processor, sizeof processor);
    if (n == 0 || n > MAX_PATH) {
      ADD_FAILURE() << "COMSPEC is not set";
      return std::string();
    }
    const std::string dir = MakeTempDir();
    WriteFile(dir, "one.txt", "1\r\n");
    const Result r =
        Start(processor, '"' + std::string(processor) + "\" /C copy one.txt two.txt", dir, "", {});
    if (ReadFile(dir + "/two.txt") != "1\r\n")
      ADD_FAILURE() << "the command processor did not copy";
    RemoveTree(dir);
    return r.out;
  }();
  return report;
}

void RedirectStandardStreams(const std::string& bytes, bool ends, const std::string& out) {
  // The pipe holds all the bytes at once: nobody reads them before the program does.
  HANDLE read, write;
  if (!CreatePipe(&read, &write, nullptr, static_cast<DWORD>(bytes.size() + 4096))) std::_Exit(120);
  DWORD n = 0;
  if (!bytes.empty() &&
      (!::WriteFile(write, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) ||
       n != bytes.size())) {
    std::_Exit(120);
  }
  if (ends) CloseHandle(write);
  const HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::_Exit(120);
  SetStdHandle(STD_INPUT_HANDLE, read);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
}

long ProcessId() {
  return static_cast<long>(GetCurrentProcessId());
}

bool IsWindows() {
  return true;
}

int RedirectStream(int fd, const std::string& path) {
  const int saved = _dup(fd);
  // Inherited, so that the command processor that a run starts writes into the file too.
  const int file = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IWRITE);
  if (saved < 0 || file < 0 || _dup2(file, fd) != 0) std::_Exit(120);
  _close(file);
  // The console's writes go to the system's handle of the stream, not through the C library.
  SetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE,
               reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
  return saved;
}

void RestoreStream(int fd, int saved) {
  _dup2(saved, fd);
  _close(saved);
  SetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE,
               reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

}  // namespace harness
