/*
 * Runs programs for the tests on POSIX and redirects the test process's own streams. Run, RunAs
 * and RunHost all go through Spawn, which forks, prepares the child and hands over to Exec, while
 * the parent feeds the input and collects both outputs at the same time. RedirectStandardStreams
 * replaces the streams for good, whereas RedirectStream returns a saved descriptor that
 * RestoreStream needs to undo it.
 */
#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace harness {

std::string MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "callstat-test-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so `pattern` itself becomes the result.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  return pattern;
}

std::string Program(const std::string& name) {
  return std::string(TEST_BIN_DIR) + "/" + name;
}

std::string CannotRunAs(unsigned user) {
  if (geteuid() != 0) return "needs root to run the programs as another user";
  const std::string program = Program("callstat");
  // The change of user is tried in a child because root cannot take it back. Exit status 1 means
  // the change failed, 2 that the user may not execute the program.
  const pid_t pid = fork();
  if (pid == 0) {
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(1);
    _exit(access(program.c_str(), X_OK) == 0 ? 0 : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
    return "user " + std::to_string(user) + " cannot run " + program;
  return "cannot become user " + std::to_string(user) + " here";
}

namespace {

// Runs the program of the words `command` as RunAs says.
Result Spawn(const Start& start, const std::vector<std::string>& command, const std::string& dir,
             const std::string& input, const std::map<std::string, std::string>& env) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must not keep the write end of its own input, or it would never see that input
    // end.
    for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // Opened before the change of directory and user, so the path and the rights are those of the
    // test process. The output pipe then stays empty.
    if (!start.out.empty()) {
      const int fd = open(start.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(124);
      close(fd);
    }
    // Comes after the redirections, so that a standard stream can be closed as well.
    for (const int fd : start.closed) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (start.user != 0 &&
        (setgroups(0, nullptr) != 0 || setgid(start.user) != 0 || setuid(start.user) != 0)) {
      // The child's own exit codes, 124 to 127, reach the caller as the result's status.
      _exit(125);
    }
    Exec(command);
  }
  // While the parent held a write end of an output pipe, reading it would never reach the end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Feed the input from a thread so that a program that writes much before it reads cannot
  // block against us.
  std::thread feeder([fd = in[1], &input] {
    // A program that ends without reading its input then makes write fail, which stops the loop,
    // instead of killing the tests. The setting holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  });
  Result result;
  auto drain = [](int fd, std::string& into) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(n));
    close(fd);
  };
  // Both outputs are read at once; otherwise a program filling one pipe would block while the
  // parent waited on the other.
  std::thread errors(drain, err[0], std::ref(result.err));
  drain(out[0], result.out);
  errors.join();
  feeder.join();
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is reported as 128 plus its number, so signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

Result Run(const std::string& program, const std::string& dir, const std::string& input,
           const std::map<std::string, std::string>& env, const std::vector<std::string>& args) {
  return Spawn({}, Command(program, args), dir, input, env);
}

Result RunAs(const Start& start, const std::string& program, const std::string& dir,
             const std::string& input, const std::map<std::string, std::string>& env,
             const std::vector<std::string>& args) {
  return Spawn(start, Command(program, args), dir, input, env);
}

void Exec(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  // The pointers refer to the strings in `command`, which execv does not change.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // Reached only when execv fails; _exit skips the exit handlers copied from the test process.
  _exit(127);
}

Result RunHost(const std::vector<std::string>& command, const std::string& dir) {
  return Spawn({}, command, dir, "", {});
}

long ProcessId() {
  return static_cast<long>(getpid());
}

bool IsWindows() {
  return false;
}

std::string CopiedReport() {
  return "        1 file(s) copied\r\n";
}

void RedirectStandardStreams(const std::string& bytes, bool ends, const std::string& out) {
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(120);
  // Nothing reads yet, so the bytes have to fit into the pipe's buffer.
  if (write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::_Exit(120);
  }
  // Left open, the write end makes a reader wait after the last byte instead of seeing the end of
  // input.
  if (ends) close(fds[1]);
  dup2(fds[0], 0);
  close(fds[0]);
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::_Exit(120);
  dup2(fd, 1);
  close(fd);
}

int RedirectStream(int fd, const std::string& path) {
  const int saved = dup(fd);
  // dup2 does not copy the close-on-exec flag, so `fd` itself still passes to programs started
  // later.
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (saved < 0 || file < 0 || dup2(file, fd) < 0) std::_Exit(120);
  close(file);
  return saved;
}

void RestoreStream(int fd, int saved) {
  // Also closes the file that stood on `fd`. The saved descriptor is used up afterwards.
  dup2(saved, fd);
  close(saved);
}

}  // namespace harness
