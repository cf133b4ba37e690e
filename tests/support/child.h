// Runs toolkit code in a death-test child that stands for a program of its own: standard input
// is a pipe holding given bytes, standard output goes to a file whose exact bytes the test gets.
// On POSIX the child is a fork of the test process; on Windows a new run of the test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

#include "harness.h"
#include "toolkit/program/system.h"

namespace child {

// What the child's standard input holds: `bytes`, then the end of input unless `ends` is false
// (the pipe then stays open and empty behind the bytes, like a keyboard nobody touches).
struct Input {
  std::string bytes;
  bool ends = true;
};

// Standard input from a pipe holding `input`, standard output into the file `out`.
inline void Redirect(const Input& input, const std::string& out) {
  harness::RedirectStandardStreams(input.bytes, input.ends, out);
}

// Runs `body` in a child started as the program "CALLSTAT" that ends through EndProgram when
// `body` returns; expects the child's exit status `status` and gives its standard output bytes.
inline std::string Run(const std::function<void()>& body, int status, const Input& input = {}) {
  const std::string dir = harness::MakeTempDir();
  const std::string out = dir + "/stdout";
  EXPECT_EXIT(
      {
        Redirect(input, out);
        toolkit::StartProgram("CALLSTAT");
        body();
        std::exit(toolkit::EndProgram());
      },
      ::testing::ExitedWithCode(status), "");
  std::string bytes = harness::ReadFile(out);
  harness::RemoveTree(dir);
  return bytes;
}

// Whether `out` is exactly what came before the failure (`before`) followed by the failure
// report of `message`: CR LF, message, " in module CALLSTAT at address ", XXXX:XXXX, CR LF.
inline ::testing::AssertionResult IsReport(const std::string& out, const std::string& message,
                                           const std::string& before = "") {
  static const std::regex form(" in module CALLSTAT at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  const std::string head = before + "\r\n" + message;
  if (out.compare(0, head.size(), head) == 0 && std::regex_match(out.substr(head.size()), form)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "expected the report of \"" << message << "\", got \"" << out << "\"";
}

// Whether `body`, run as a program, ends with exit status 1 and the failure report of `message`
// as its only output.
inline ::testing::AssertionResult Fails(const std::function<void()>& body,
                                        const std::string& message, const Input& input = {}) {
  return IsReport(Run(body, 1, input), message);
}

}  // namespace child
