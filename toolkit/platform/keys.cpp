#include "toolkit/platform/keys.h"

#include <charconv>
#include <string>

#include "toolkit/platform/platform.h"

namespace toolkit {

unsigned char ScanCodeOfSequence(unsigned char introducer, std::string_view params,
                                 unsigned char final) {
  switch (final) {
    case 'A':
      return 72;  // arrows, home and end
    case 'B':
      return 80;
    case 'C':
      return 77;
    case 'D':
      return 75;
    case 'H':
      return 71;
    case 'F':
      return 79;
    case 'P':
      return 59;  // F1 to F4
    case 'Q':
      return 60;
    case 'R':
      return introducer == 'O' ? 61 : 0;
    case 'S':
      return 62;
    case '~':
      break;
    default:
      return 0;
  }
  int number = 0;
  std::from_chars(params.data(), params.data() + params.size(), number);
  if (number >= 11 && number <= 15)
    return static_cast<unsigned char>(59 + number - 11);  // F1 to F5
  if (number >= 17 && number <= 21)
    return static_cast<unsigned char>(64 + number - 17);  // F6 to F10
  switch (number) {
    case 1:
    case 7:
      return 71;
    case 2:
      return 82;
    case 3:
      return 83;
    case 4:
    case 8:
      return 79;
    case 5:
      return 73;
    case 6:
      return 81;
    case 23:
      return 133;
    case 24:
      return 134;
    default:
      return 0;
  }
}

namespace {

// Bytes read ahead while looking for the end of an escape sequence, handed out first.
std::string pendingBytes;

// Set when the input ended inside a key's escape sequence: the key read so far is given, and
// the end is reported when the next key is asked for.
bool inputEnded = false;

// One byte within `timeoutMs` (-1: no limit); false when none came in time, or when the input
// has ended (inputEnded then tells which).
bool NextByte(int timeoutMs, unsigned char& byte) {
  if (!pendingBytes.empty()) {
    byte = static_cast<unsigned char>(pendingBytes.front());
    pendingBytes.erase(0, 1);
    return true;
  }
  if (inputEnded) return false;
  switch (platform::ReadInputByte(timeoutMs, byte)) {
    case platform::InputByte::Read:
      return true;
    case platform::InputByte::NotYet:
      return false;
    case platform::InputByte::Ended:
      inputEnded = true;
      return false;
  }
  return false;
}

// How long the rest of an escape sequence may take to arrive behind its ESC.
constexpr int kSequenceWaitMs = 50;

}  // namespace

platform::Failure KeyFromInput(bool wait, Text& key) {
  key.clear();
  unsigned char byte;
  if (!NextByte(wait ? -1 : 0, byte)) {
    if (!inputEnded) return {};
    return {"Input past end of file", "Input past end of file waiting for a key"};
  }
  if (byte != 27) {
    key.assign(1, static_cast<char>(byte));
    return {};
  }
  key.assign(1, '\x1b');
  unsigned char introducer;
  if (!NextByte(kSequenceWaitMs, introducer)) return {};
  if (introducer != '[' && introducer != 'O') {
    pendingBytes.insert(pendingBytes.begin(), static_cast<char>(introducer));
    return {};
  }
  std::string params;
  unsigned char c = 0;
  while (NextByte(kSequenceWaitMs, c) && c >= 0x20 && c < 0x40 && params.size() < 16) {
    params += static_cast<char>(c);
  }
  key.assign(1, '\0');
  key += static_cast<char>(ScanCodeOfSequence(introducer, params, c));
  return {};
}

}  // namespace toolkit
