// The parts of the test harness that are the same on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "harness.h"

namespace harness {

void RemoveTree(const std::string& dir) {
  // Passing an error code picks the overload that reports failure instead of throwing, so a
  // directory already gone or an entry still in use does not end the test here.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

void WriteFile(const std::string& dir, const std::string& name, const std::string& bytes) {
  // Binary mode keeps Windows from writing each LF as CR LF, which would change the bytes a test
  // compares.
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << dir << "/" << name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // The iterator gives entries in no specified order; sorting makes two listings of one directory
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::pair<std::string, std::string>> Contents(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : Names(dir)) {
    const std::string path = dir + "/" + name;
    files.emplace_back(name, std::filesystem::is_regular_file(path) ? ReadFile(path) : "");
  }
  return files;
}

std::vector<std::string> OnTestDay(const std::string& program,
                                   const std::vector<std::string>& args) {
  std::vector<std::string> words;
  // Only the last path component counts, and as a prefix, so "/tmp/x/callstat.exe" gets the date
  // too.
  if (std::filesystem::path(program).filename().string().starts_with("callstat"))
    words = {"--today", "1993-12-21"};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

std::vector<std::string> Command(const std::string& program, const std::vector<std::string>& args) {
  // TEST_RUNNER expands inside the braces to the runner's words, or to nothing, which leaves the
  // program as the first word.
  std::vector<std::string> words{TEST_RUNNER};
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

bool Emulated() {
  return TEST_EMULATED;
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

std::string Lf(const std::string& crlf) {
  std::string out;
  for (size_t i = 0; i < crlf.size(); ++i) {
    // Only a CR directly before an LF goes: "a\r\r\n" becomes "a\r\n", and a CR at the very end
    // stays.
    if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') continue;
    out += crlf[i];
  }
  return out;
}

// An LF that already follows a CR gets another, so "a\r\n" becomes "a\r\r\n"; Lf undoes this
// exactly.
std::string Crlf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace harness
