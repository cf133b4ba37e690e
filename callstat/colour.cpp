#include "callstat/colour.h"

#include "toolkit/channel/channels.h"

namespace callstat {
namespace {

using namespace toolkit;

// Channel 1 also serves the configuration, roster and call log, so those must be closed before the
// copy is made.
constexpr int kColourCopy = 1;
constexpr int kPlain = 2;

constexpr std::string_view kStart = "\x1b[40m\x1b[2J\x1b[8C";
constexpr std::string_view kTitle = "\x1b[0;1;34m";
constexpr std::string_view kWhite = "\x1b[37m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kBlue = "\x1b[34m";
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kYellow = "\x1b[33m";

// The first entry of a caller row, up to and including its status letter.
void LeftEntry(const Text& row, std::vector<ColourPiece>& pieces) {
  pieces.push_back({kRed, Left(row, 1), 1, 1});
  pieces.push_back({kCyan, ":", 2, 1});
  pieces.push_back({kGreen, Mid(row, 3, 25), 3, 25});
  pieces.push_back({kBlue, Mid(row, 28, 1), 28, 1});
}

std::vector<ColourPiece> CallerRow(const Text& row) {
  const int length = Length(row);
  std::vector<ColourPiece> pieces;
  if (length < 2) return pieces;
  LeftEntry(row, pieces);
  if (length == 37) {
    pieces.push_back({kYellow, Right(row, 9), 29, 9});
    return pieces;
  }
  // The right entry stands one column further left than in the plain row, and its time loses
  // the first of its four hours characters.
  pieces.push_back({kYellow, Mid(row, 29, 9), 29, 9});
  pieces.push_back({{}, "  ", 38, 3});
  pieces.push_back({kRed, Mid(row, 41, 1), 41, 1});
  pieces.push_back({kCyan, ":", 42, 1});
  pieces.push_back({kGreen, Mid(row, 43, 25), 43, 25});
  pieces.push_back({{}, " ", 68, 0});
  pieces.push_back({kBlue, Mid(row, 68, 1), 68, 1});
  pieces.push_back({{}, "   ", 69, 2});
  pieces.push_back({kYellow, Right(row, 6), 71, 7});
  return pieces;
}

}  // namespace

std::vector<ColourPiece> ColourPlan(int number, const Text& line) {
  const int length = Length(line);
  switch (number) {
    case 1:
      // The cursor moves past 8 of the title's leading blanks instead of writing them.
      return {{kStart, {}, 1, 8}, {kTitle, Right(line, length - 8), 9, length - 8}};
    case 3:
    case 4:
    case 5:
      return {{kRed, Left(line, 5), 1, 5},
              {kBlue, ":", 6, 1},
              {Right(line, 2) == ".." ? kYellow : kGreen, Right(line, length - 6), 7, length - 6}};
    case 7:
    case 8:
    case 22:
      return {{kCyan, line, 1, length}};
    case 2:
    case 6:
    case 9:
    case 21:
      return {{kWhite, line, 1, length}};
    default:
      return CallerRow(line);
  }
}

Text ColourLine(int number, const Text& line) {
  Text coloured;
  for (const ColourPiece& piece : ColourPlan(number, line)) {
    coloured += piece.Sequences;
    coloured += piece.Written;
  }
  return coloured;
}

void WriteColourCopy(const Run& run) {
  OpenText(kPlain, run.Config.AsciiBulletinPath, Mode::Input);
  OpenText(kColourCopy, run.Config.AnsiBulletinPath, Mode::Replace);
  Text line;
  for (int number = 1; number <= 22; ++number) {
    ReadLine(kPlain, line);
    const Text coloured = ColourLine(number, line);
    // Caller rows without an entry give no line; every other line gives one.
    if (number < 10 || number > 20 || !coloured.empty()) WriteLine(kColourCopy, coloured);
  }
  CloseText(kColourCopy);
  CloseText(kPlain);
}

}  // namespace callstat
