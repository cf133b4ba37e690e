/*
 * Takes a command line apart at blanks by moving one index from verb to paths. Every position
 * found may be npos, and each case ends in empty parts, never in a failure.
 */
#include "toolkit/text/command_line.h"

#include <algorithm>
#include <string_view>

namespace toolkit {
namespace {

// Whether `word` is the lower-case `name` written in any case.
bool IsWord(std::string_view word, std::string_view name) {
  return std::equal(word.begin(), word.end(), name.begin(), name.end(), [](char x, char y) {
    return (x >= 'A' && x <= 'Z' ? static_cast<char>(x + 32) : x) == y;
  });
}

}  // namespace

CommandParts SplitCommandLine(const Text& line) {
  CommandParts parts;
  std::size_t i = line.find_first_not_of(' ');
  if (i == Text::npos) return parts;
  // find gives npos for a verb with nothing behind it; the size caps it, and the search from there
  // leaves rest empty.
  const std::size_t verbEnd = std::min(line.find(' ', i), line.size());
  parts.verb = line.substr(i, verbEnd - i);
  i = line.find_first_not_of(' ', verbEnd);
  const Text rest = i == Text::npos ? Text() : line.substr(i);
  if (IsWord(parts.verb, "type")) {
    parts.command = Command::Type;
    parts.first = rest;
  } else if (IsWord(parts.verb, "copy")) {
    parts.command = Command::Copy;
    const std::size_t gap = rest.find(' ');
    parts.first = rest.substr(0, gap);
    // For "a.txt b.txt" the gap is 5 and next is 6; without a gap, first has taken all of rest.
    const std::size_t next = gap == Text::npos ? gap : rest.find_first_not_of(' ', gap);
    if (next != Text::npos) parts.second = rest.substr(next);
  } else {
    parts.command = Command::Other;
  }
  return parts;
}

}  // namespace toolkit
