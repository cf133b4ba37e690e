#include "callstat/json_data.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "callstat/accounting.h"
#include "callstat/bulletin.h"
#include "callstat/calendar.h"
#include "toolkit/channel/channels.h"
#include "toolkit/program/system.h"
#include "toolkit/text/cp437.h"

namespace callstat {
namespace {

using namespace toolkit;
// Objects keep their keys in the order of the contract.
using Json = nlohmann::ordered_json;

constexpr int kJson = 1;
constexpr std::size_t kSlots = 73;

// The text without the blanks that fill out its column on either side.
std::string_view Unpadded(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string Shown(std::string_view s) {
  return Cp437ToUtf8(s);
}

// A count of minutes: whole as the times of the log give them, else as it is.
Json Minutes(Number minutes) {
  if (std::isfinite(minutes) && minutes == std::trunc(minutes) && std::fabs(minutes) < 1e15)
    return static_cast<long long>(minutes);
  return minutes;
}

// A year, month or day in `digits` digits, as a date of the log gives them ("05"); a number that
// does not fit as it is.
Text Digits(Number x, int digits) {
  const Text text(Unpadded(NumberText(x)));
  if (x < 0 || x != std::trunc(x) || static_cast<int>(text.size()) > digits) return text;
  return Text(static_cast<std::size_t>(digits) - text.size(), '0') + text;
}

Json Day(const Text& line) {
  const std::string_view text = line;
  const std::size_t cells = text.size() < kSlots ? 0 : text.size() - kSlots;
  std::string_view date = text.substr(0, cells);
  if (!date.empty() && date.back() == ':') date.remove_suffix(1);
  Json slots = Json::array();
  for (const char cell : text.substr(cells)) slots.push_back(Shown(std::string_view(&cell, 1)));
  return {{"date", Shown(Unpadded(date))}, {"slots", std::move(slots)}};
}

Json Caller(const CallerEntry& entry) {
  const Text column = CallerColumn(entry);
  return {{"letter", Shown(std::string_view(&entry.Mark, 1))},
          {"name", Shown(Unpadded(NameOf(entry)))},
          {"status", Shown(Printable(std::string_view(&entry.Status, 1)))},
          {"time", Shown(Unpadded(Mid(column, 31, 7)))},
          {"minutes", Minutes(entry.Hours * 60 + entry.Minutes)}};
}

// "hh:mm:ss" from the logon or end line's first ten characters.
std::string Clock(const Text& time) {
  return Shown(Unpadded(Mid(time, 3, 8)));
}

Json Call(const EndedCall& ended) {
  const CallRecord& call = ended.Call;
  return {{"date", Digits(call.Year, 4) + "-" + Digits(call.Month, 2) + "-" + Digits(call.Day, 2)},
          {"logon", Clock(call.LogonTime)},
          {"logoff", Clock(call.LogoffTime)},
          {"name", Shown(call.CallerName)},
          {"status", Shown(call.Status)},
          {"minutes", Minutes(ended.Minutes)},
          {"left_out", ended.LeftOut}};
}

}  // namespace

Text JsonData(const Run& run) {
  Json days = Json::array(), callers = Json::array(), calls = Json::array();
  for (const Text& line : ChartLines(run)) days.push_back(Day(line));
  std::array<std::size_t, kShownCallers> shown{};
  const std::size_t count = RankCallers(*run.Callers, shown);
  for (std::size_t k = 0; k < count; ++k) callers.push_back(Caller(run.Callers->Entries[shown[k]]));
  for (const EndedCall& ended : run.Ended.Calls) calls.push_back(Call(ended));
  const Json data = {{"board", Shown(run.Config.BoardName)},
                     {"today", IsoDate(Today())},
                     {"days", std::move(days)},
                     {"callers", std::move(callers)},
                     {"calls", std::move(calls)}};
  return data.dump();
}

void WriteJsonData(const Run& run) {
  OpenText(kJson, run.Config.JsonPath, Mode::Replace);
  WriteLine(kJson, JsonData(run));
  CloseText(kJson);
}

}  // namespace callstat
