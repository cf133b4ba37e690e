#include "toolkit/text/quoted_name.h"

#include <algorithm>

namespace toolkit {
namespace {

bool IsControl(unsigned char c) {
  return c < 32 || c == 127;
}

// The letter of a control byte's escape (\n, \t, ...), or 0 for one written in octal.
char EscapeLetter(unsigned char c) {
  switch (c) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\v':
      return 'v';
    default:
      return 0;
  }
}

// Whether the byte at `at` of the name may stand between double quotes as it is, with the same
// meaning to a shell: the bytes a shell gives no meaning to there, and '#' and '~' only where
// they begin the name.
bool PlainInDoubleQuotes(std::string_view name, std::size_t at) {
  const auto c = static_cast<unsigned char>(name[at]);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128)
    return true;
  if (c == '#' || c == '~') return at == 0;
  return std::string_view(" '%+,-./:@]_").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

Text QuotedName(std::string_view name) {
  const auto needsQuotes = [](char c) {
    return c == ' ' || IsControl(static_cast<unsigned char>(c));
  };
  if (std::none_of(name.begin(), name.end(), needsQuotes)) return Text(name);
  bool plain = name.find('\'') != std::string_view::npos;
  for (std::size_t i = 0; plain && i < name.size(); ++i) plain = PlainInDoubleQuotes(name, i);
  if (plain) return "\"" + Text(name) + "\"";

  Text quoted = "'";
  bool escaping = false;  // within $'...'
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c)) {
      if (!escaping) quoted += "'$'";
      escaping = true;
      quoted += '\\';
      if (const char letter = EscapeLetter(c); letter != 0) {
        quoted += letter;
      } else {
        quoted += static_cast<char>('0' + (c >> 6));
        quoted += static_cast<char>('0' + ((c >> 3) & 7));
        quoted += static_cast<char>('0' + (c & 7));
      }
      continue;
    }
    if (ch == '\'') {
      quoted += "'\\''";  // ends the quotes, a quote of its own, quotes again
    } else {
      if (escaping) quoted += "''";
      quoted += ch;
    }
    escaping = false;
  }
  return quoted + "'";
}

}  // namespace toolkit
