#include "callstat/page.h"

#include <array>

#include "callstat/colour.h"
#include "toolkit/channel/channels.h"
#include "toolkit/text/cp437.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kPlain = 2;
constexpr int kPage = 3;

// The colours of a VGA text screen, by the colour copy's numbers (SGR 30 to 37: black, red,
// green, brown, blue, magenta, cyan, white), then the same eight bright.
constexpr std::array<std::string_view, 16> kVga = {
    "#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
    "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF"};

// The same colours at 4.5:1 or more against black, for a reader who asks for more contrast: each
// one that stands below it mixed with white just far enough.
constexpr std::array<std::string_view, 16> kLifted = {
    "#767676", "#C55050", "#00AA00", "#B06213", "#6B6BCE", "#BE3DBE", "#00AAAA", "#AAAAAA",
    "#767676", "#FF5555", "#55FF55", "#FFFF55", "#6060FF", "#FF55FF", "#55FFFF", "#FFFFFF"};

// The terminal's colour state as the colour copy's sequences leave it.
struct Pen {
  int Colour = 7;  // 0 to 7, as kVga
  bool Bright = false;
  int Index() const { return Colour + (Bright ? 8 : 0); }
};

// Carries out the Select Graphic Rendition sequences among `sequences` on the pen, as a caller's
// terminal does; other sequences (erase, cursor moves) leave the colours as they are, and so do
// background colours, which the page keeps black.
void ApplySequences(std::string_view sequences, Pen& pen) {
  std::size_t at = 0;
  while ((at = sequences.find("\x1b[", at)) != std::string_view::npos) {
    std::size_t end = at + 2;
    while (end < sequences.size() && !(sequences[end] >= '@' && sequences[end] <= '~')) ++end;
    if (end >= sequences.size()) return;
    if (sequences[end] == 'm') {
      const std::string_view params = sequences.substr(at + 2, end - at - 2);
      int value = 0;
      for (std::size_t i = 0; i <= params.size(); ++i) {
        if (i < params.size() && params[i] >= '0' && params[i] <= '9') {
          value = value * 10 + (params[i] - '0');
          continue;
        }
        if (value == 0) pen = Pen();
        if (value == 1) pen.Bright = true;
        if (value == 22) pen.Bright = false;
        if (value >= 30 && value <= 37) pen.Colour = value - 30;
        if (value == 39) pen.Colour = Pen().Colour;
        value = 0;
      }
    }
    at = end + 1;
  }
}

// The colour (kVga's index) of each column of a plain line, [0] for column 1, by the pieces
// that the colour copy writes for it; the pen goes on from line to line, as on the terminal.
std::vector<int> ColumnColours(int number, const Text& line, Pen& pen) {
  std::vector<int> colours(line.size(), pen.Index());
  for (const ColourPiece& piece : ColourPlan(number, line)) {
    ApplySequences(piece.Sequences, pen);
    for (int column = piece.Column; column < piece.Column + piece.Count; ++column) {
      if (column >= 1 && column <= static_cast<int>(line.size()))
        colours[static_cast<std::size_t>(column - 1)] = pen.Index();
    }
  }
  return colours;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\xff';
}

// The byte as the page shows it: code page 437 in UTF-8, HTML's own characters escaped, and a
// control byte (only a board name can hold one) as the "?" that stands for it in names.
void AppendByte(std::string& out, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == '&')
    out += "&amp;";
  else if (c == '<')
    out += "&lt;";
  else if (c == '>')
    out += "&gt;";
  else if (c == '"')
    out += "&quot;";
  else if (byte < 32 || byte == 127)
    out += '?';
  else
    out += Cp437Utf8(byte);
}

void AppendText(std::string& out, std::string_view text) {
  for (const char c : text) AppendByte(out, c);
}

// The text without the blanks at its ends.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The plain line's columns from `column` (1-based), at most `count` of them, as Mid cuts them.
std::string_view Cut(const Text& line, std::size_t column, std::size_t count) {
  if (column > line.size()) return {};
  return std::string_view(line).substr(column - 1, count);
}

// One caller as a row of the bulletin shows it.
struct ShownCaller {
  std::string_view Letter, Name, Status, Time;
};

// The entry whose mark stands in column `at` of a caller row.
ShownCaller CallerAt(const Text& row, std::size_t at) {
  return {Cut(row, at, 1), Trimmed(Cut(row, at + 2, 25)), Trimmed(Cut(row, at + 27, 1)),
          Trimmed(Cut(row, at + 28, 9))};
}

// The callers of rows 10 to 20 in their rank, down the left column and then down the right one,
// cut at the columns where the colour copy cuts them.
std::vector<ShownCaller> ShownCallers(const std::vector<Text>& lines) {
  std::vector<ShownCaller> left, right;
  for (std::size_t number = 10; number <= 20; ++number) {
    const Text& row = lines[number - 1];
    if (row.size() < 2) continue;
    left.push_back(CallerAt(row, 1));
    if (row.size() != 37 && row.size() >= 41) right.push_back(CallerAt(row, 41));
  }
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// "hh:mm" of the start of chart slot `slot` (20 minutes each from midnight).
std::string SlotTime(int slot) {
  const int minutes = slot * 20;
  std::string time = "00:00";
  time[0] = static_cast<char>('0' + minutes / 600);
  time[1] = static_cast<char>('0' + minutes / 60 % 10);
  time[3] = static_cast<char>('0' + minutes % 60 / 10);
  return time;
}

// Who a chart cell stands for: the shown caller with that mark when there is exactly one.
void AppendWho(std::string& out, char cell, const std::vector<ShownCaller>& callers) {
  if (cell == '*') {
    out += "two callers or more at once (*)";
    return;
  }
  const ShownCaller* named = nullptr;
  int found = 0;
  for (const ShownCaller& caller : callers) {
    if (caller.Letter.size() == 1 && caller.Letter[0] == cell) {
      named = &caller;
      ++found;
    }
  }
  if (found == 1 && !named->Name.empty()) {
    AppendText(out, named->Name);
    out += " (";
    AppendByte(out, cell);
    out += ')';
  } else {
    out += "caller ";
    AppendByte(out, cell);
  }
}

// The chart as text: per day a heading, then each stretch of slots held by one letter.
void AppendChartText(std::string& out, const std::vector<Text>& lines,
                     const std::vector<ShownCaller>& callers) {
  out += "<section aria-labelledby=\"chart\">\n<h2 id=\"chart\">Who was on line</h2>\n";
  for (std::size_t number = 3; number <= 5; ++number) {
    const Text& line = lines[number - 1];
    out += "<h3>";
    AppendText(out, Trimmed(Cut(line, 1, 5)));
    out += "</h3>\n";
    if (line.size() >= 2 && line.substr(line.size() - 2) == "..") {
      out += "<p>Not available.</p>\n";
      continue;
    }
    const std::string_view cells = Cut(line, 7, 73);
    std::string items;
    for (std::size_t slot = 0; slot < cells.size();) {
      std::size_t end = slot + 1;
      while (end < cells.size() && cells[end] == cells[slot]) ++end;
      if (!IsBlank(cells[slot])) {
        items += "<li>" + SlotTime(static_cast<int>(slot)) + " to " +
                 SlotTime(static_cast<int>(end)) + ": ";
        AppendWho(items, cells[slot], callers);
        items += "</li>\n";
      }
      slot = end;
    }
    out += items.empty() ? "<p>No caller.</p>\n" : "<ul>\n" + items + "</ul>\n";
  }
  out += "</section>\n";
}

void AppendCallerTable(std::string& out, const std::vector<ShownCaller>& callers) {
  out += "<section aria-labelledby=\"callers\">\n<h2 id=\"callers\">Callers by time on line</h2>\n";
  if (callers.empty()) {
    out += "<p>No caller in these days.</p>\n</section>\n";
    return;
  }
  out +=
      "<table>\n<thead><tr><th scope=\"col\">Letter</th><th scope=\"col\">Name</th>"
      "<th scope=\"col\">Status</th><th scope=\"col\">Time</th></tr></thead>\n<tbody>\n";
  for (const ShownCaller& caller : callers) {
    out += "<tr><td>";
    AppendText(out, caller.Letter);
    out += "</td><td>";
    AppendText(out, caller.Name);
    out += "</td><td>";
    AppendText(out, caller.Status);
    out += "</td><td class=\"time\">";
    AppendText(out, caller.Time);
    out += "</td></tr>\n";
  }
  out +=
      "</tbody>\n</table>\n<p>Status: * sysop, C co-sysop, S subscriber, N non-subscriber, "
      "V visiting sysop, U not marked yet. Time: hours and minutes on line. Letter: the caller's "
      "sign in the chart; ! when the caller's last slot was shared.</p>\n</section>\n";
}

// The bulletin's lines in their colours, each run of one colour a span of its class.
void AppendBulletin(std::string& out, const std::vector<Text>& lines) {
  Pen pen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Text& line = lines[i];
    const std::vector<int> colours = ColumnColours(static_cast<int>(i + 1), line, pen);
    int open = -1;
    for (std::size_t column = 0; column < line.size(); ++column) {
      // A blank shows no colour: it goes with the run it stands in.
      if (!IsBlank(line[column]) && colours[column] != open) {
        if (open >= 0) out += "</span>";
        open = colours[column];
        out += "<span class=\"c" + std::to_string(open) + "\">";
      }
      AppendByte(out, line[column]);
    }
    if (open >= 0) out += "</span>";
    if (i + 1 < lines.size()) out += '\n';
  }
}

void AppendStyle(std::string& out) {
  out +=
      "<style>\n"
      "html { background: #000000; color: #AAAAAA; font-family: \"DejaVu Sans Mono\", "
      "\"Cascadia Mono\", Consolas, Menlo, \"Lucida Console\", \"Liberation Mono\", "
      "\"Courier New\", monospace; font-size: 16px; }\n"
      "body { margin: 0; padding: 16px; }\n"
      "h1 { position: absolute; width: 1px; height: 1px; overflow: hidden; "
      "clip-path: inset(50%); white-space: nowrap; }\n"
      "h2, h3 { font-size: 16px; color: #FFFFFF; margin: 24px 0 8px; }\n"
      "h3 { font-weight: normal; margin: 16px 0 4px; }\n"
      "p, ul { margin: 0 0 8px; }\n"
      "pre { margin: 0; font-family: inherit; font-size: 16px; line-height: 16px; "
      "white-space: pre; width: max-content; }\n"
      "table { border-collapse: collapse; }\n"
      "th, td { padding: 2px 16px 2px 0; text-align: left; }\n"
      "th { color: #FFFFFF; }\n"
      "td.time { text-align: right; }\n";
  for (std::size_t i = 0; i < kVga.size(); ++i)
    out += ".c" + std::to_string(i) + " { color: " + std::string(kVga[i]) + "; }\n";
  out += "@media (prefers-contrast: more) {\n";
  for (std::size_t i = 0; i < kLifted.size(); ++i)
    out += "  .c" + std::to_string(i) + " { color: " + std::string(kLifted[i]) + "; }\n";
  out += "}\n</style>\n";
}

}  // namespace

Text PageRefusal(const Text& path) {
  Text head;
  long long size = 0;
  if (!ReadFileHead(path, kPageMark.size(), head, size) || head.empty() || head == kPageMark)
    return {};
  return "a file that is no page of callstat (a page begins with \"<!DOCTYPE html>\" and "
         "\"<!-- callstat page:\"), which the web page must not overwrite";
}

std::string PageText(const Text& boardName, const std::vector<Text>& given) {
  std::vector<Text> lines = given;
  lines.resize(22);
  const std::string_view board = Trimmed(boardName);
  std::string title = "Call history";
  if (!board.empty()) {
    title += " of ";
    AppendText(title, board);
  }
  std::string out(kPageMark);
  out +=
      " every run of callstat --html writes this file anew -->\n"
      "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"callstat\">\n<title>" +
      title + "</title>\n";
  AppendStyle(out);
  out += "</head>\n<body>\n<main>\n<h1>" + title + "</h1>\n";
  out +=
      "<pre role=\"img\" aria-label=\"The call-history bulletin as the board shows it: a chart "
      "of who was on line in the last three days and the callers ranked by time on line. Both "
      "follow as text.\">";
  AppendBulletin(out, lines);
  out += "</pre>\n";
  const std::vector<ShownCaller> callers = ShownCallers(lines);
  AppendCallerTable(out, callers);
  AppendChartText(out, lines, callers);
  out += "</main>\n</body>\n</html>\n";
  return out;
}

void WritePage(const Run& run) {
  OpenText(kPlain, run.Config.AsciiBulletinPath, Mode::Input);
  std::vector<Text> lines(22);
  for (Text& line : lines) ReadLine(kPlain, line);
  CloseText(kPlain);
  const std::string page = PageText(run.Config.BoardName, lines);
  OpenText(kPage, run.Config.HtmlPath, Mode::Replace);
  WriteText(kPage, page);
  CloseText(kPage);
}

}  // namespace callstat
