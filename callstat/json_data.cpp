#include "callstat/json_data.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "callstat/accounting.h"
#include "callstat/bulletin.h"
#include "callstat/calendar.h"
#include "toolkit/channel/channels.h"
#include "toolkit/program/system.h"
#include "toolkit/text/cp437.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kJson = 1;
constexpr std::size_t kSlots = 73;

// The text without the blanks that fill out its column on either side.
std::string_view Unpadded(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// `"name":` and the string; a comma before it unless it opens its object.
void AppendMember(Text& out, const char* name, std::string_view text) {
  if (out.back() != '{') out += ',';
  out += '"';
  out += name;
  out += "\":";
  AppendJsonString(out, text);
}

// A number of minutes: whole as the times of the log give them; a time that gives none, which
// JSON cannot write, as null.
void AppendMinutes(Text& out, Number minutes) {
  out += ",\"minutes\":";
  if (!std::isfinite(minutes)) {
    out += "null";
    return;
  }
  char digits[32];
  if (minutes == std::trunc(minutes) && std::fabs(minutes) < 1e9) {
    out.append(digits,
               std::to_chars(digits, digits + sizeof digits, static_cast<long long>(minutes)).ptr);
    return;
  }
  std::snprintf(digits, sizeof digits, "%.9g", static_cast<double>(minutes));
  out += digits;
}

// A year, month or day in `digits` digits, as a date of the log gives them ("05"); a number that
// does not fit as NumberText writes it.
void AppendDigits(Text& out, Number x, std::size_t digits) {
  if (x < 0 || x != std::trunc(x) || x >= 1e9) {
    out += Unpadded(NumberText(x));
    return;
  }
  char text[16];
  const char* end = std::to_chars(text, text + sizeof text, static_cast<long>(x)).ptr;
  const auto length = static_cast<std::size_t>(end - text);
  if (length < digits) out.append(digits - length, '0');
  out.append(text, length);
}

void AppendDay(Text& out, std::string_view line) {
  const std::size_t cells = line.size() < kSlots ? 0 : line.size() - kSlots;
  std::string_view date = line.substr(0, cells);
  if (!date.empty() && date.back() == ':') date.remove_suffix(1);
  out += '{';
  AppendMember(out, "date", Unpadded(date));
  out += ",\"slots\":[";
  for (std::size_t k = cells; k < line.size(); ++k) {
    if (k > cells) out += ',';
    AppendJsonString(out, line.substr(k, 1));
  }
  out += "]}";
}

void AppendCaller(Text& out, const CallerEntry& entry) {
  out += '{';
  AppendMember(out, "letter", std::string_view(&entry.Mark, 1));
  AppendMember(out, "name", Unpadded(NameOf(entry)));
  AppendMember(out, "status", Printable(std::string_view(&entry.Status, 1)));
  AppendMember(out, "time", Unpadded(Mid(CallerColumn(entry), 31, 7)));
  AppendMinutes(out, entry.Hours * 60 + entry.Minutes);
  out += '}';
}

// "hh:mm:ss" from the logon or end line's first ten characters.
std::string_view Clock(std::string_view time) {
  return Unpadded(time.size() > 2 ? time.substr(2, 8) : std::string_view());
}

// The members of the document before the calls, and the opening of their list.
Text DocumentHead(const Run& run) {
  Text out = "{";
  AppendMember(out, "board", run.Config.BoardName);
  AppendMember(out, "today", IsoDate(Today()));
  out += ",\"days\":[";
  bool first = true;
  for (const Text& line : ChartLines(run)) {
    if (!first) out += ',';
    first = false;
    AppendDay(out, line);
  }
  out += "],\"callers\":[";
  std::array<std::size_t, kShownCallers> shown{};
  const std::size_t count = RankCallers(*run.Callers, shown);
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) out += ',';
    AppendCaller(out, run.Callers->Entries[shown[k]]);
  }
  out += "],\"calls\":[";
  return out;
}

}  // namespace

void AppendJsonString(Text& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 128) {
      out += Cp437Utf8(byte);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 32) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

void KeepEndedCall(EndedCalls& ended, const CallRecord& call, Number minutes, bool leftOut) {
  Text& out = ended.Calls;
  if (!out.empty()) out += ',';
  out += "{\"date\":\"";
  AppendDigits(out, call.Year, 4);
  out += '-';
  AppendDigits(out, call.Month, 2);
  out += '-';
  AppendDigits(out, call.Day, 2);
  out += '"';
  AppendMember(out, "logon", Clock(call.LogonTime));
  AppendMember(out, "logoff", Clock(call.LogoffTime));
  AppendMember(out, "name", call.CallerName);
  AppendMember(out, "status", call.Status);
  AppendMinutes(out, minutes);
  out += leftOut ? ",\"left_out\":true}" : ",\"left_out\":false}";
}

void WriteJsonData(const Run& run) {
  OpenText(kJson, run.Config.JsonPath, Mode::Replace);
  WriteText(kJson, DocumentHead(run));
  WriteText(kJson, run.Ended.Calls);
  WriteLine(kJson, "]}");
  CloseText(kJson);
}

}  // namespace callstat
