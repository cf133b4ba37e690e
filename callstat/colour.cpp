#include "callstat/colour.h"

#include "toolkit/channel/channels.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kColourCopy = 1;
constexpr int kPlain = 2;

const Text kEsc = "\x1b";
const Text kBlack = kEsc + "[40m";
const Text kErase = kEsc + "[2J";
const Text kForward8 = kEsc + "[8C";
const Text kTitle = kEsc + "[0;1;34m";
const Text kWhite = kEsc + "[37m";
const Text kCyan = kEsc + "[36m";
const Text kRed = kEsc + "[31m";
const Text kBlueColon = kEsc + "[34m:";
const Text kBlue = kEsc + "[34m";
const Text kGreen = kEsc + "[32m";
const Text kYellow = kEsc + "[33m";

// The first entry of a caller row, up to and including its status letter.
Text LeftEntry(const Text& row) {
  return kRed + Left(row, 1) + kCyan + ":" + kGreen + Mid(row, 3, 25) + kBlue + Mid(row, 28, 1);
}

Text CallerRow(const Text& row) {
  const int length = Length(row);
  if (length < 2) return {};
  if (length == 37) return LeftEntry(row) + kYellow + Right(row, 9);
  return LeftEntry(row) + kYellow + Mid(row, 29, 9) + "  " + kRed + Mid(row, 41, 1) + kCyan + ":" +
         kGreen + Mid(row, 43, 25) + " " + kBlue + Mid(row, 68, 1) + "   " + kYellow +
         Right(row, 6);
}

}  // namespace

Text ColourLine(int number, const Text& line) {
  const int length = Length(line);
  switch (number) {
    case 1:
      return kBlack + kErase + kForward8 + kTitle + Right(line, length - 8);
    case 3:
    case 4:
    case 5:
      return kRed + Left(line, 5) + kBlueColon + (Right(line, 2) == ".." ? kYellow : kGreen) +
             Right(line, length - 6);
    case 7:
    case 8:
    case 22:
      return kCyan + line;
    case 2:
    case 6:
    case 9:
    case 21:
      return kWhite + line;
    default:
      return CallerRow(line);
  }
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
