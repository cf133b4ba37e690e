// The web page: the bulletin's text in the colour copy's colours, the callers as a table, the
// chart as text, the lifted colours, and the files a page may replace.
#include "callstat/page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "board.h"
#include "harness.h"
#include "toolkit/text/cp437.h"

namespace {

using callstat::PageText;

// One character of the page's `pre` and the colour class of the span it stands in (-1: none).
struct Cell {
  std::string Char;
  int Class = -1;
};

// The `pre` of a page read back into lines of cells: spans give the class, entities and UTF-8
// sequences are one character each.
std::vector<std::vector<Cell>> PreCells(const std::string& page) {
  std::size_t at = page.find('>', page.find("<pre")) + 1;
  const std::size_t end = page.find("</pre>");
  std::vector<std::vector<Cell>> lines(1);
  int open = -1;
  while (at < end) {
    if (page.compare(at, 13, "<span class=\"") == 0) {
      const std::size_t digits = at + 14;
      open = std::stoi(page.substr(digits, page.find('"', digits) - digits));
      at = page.find('>', at) + 1;
    } else if (page.compare(at, 7, "</span>") == 0) {
      open = -1;
      at += 7;
    } else if (page[at] == '\n') {
      lines.emplace_back();
      ++at;
    } else {
      std::size_t length = 1;
      std::string c;
      if (page[at] == '&') {
        length = page.find(';', at) - at + 1;
        const std::string entity = page.substr(at, length);
        c = entity == "&amp;" ? "&" : entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : "\"";
      } else {
        const auto lead = static_cast<unsigned char>(page[at]);
        length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        c = page.substr(at, length);
      }
      lines.back().push_back({c, open});
      at += length;
    }
  }
  return lines;
}

// A caller's 37 columns as the plain bulletin lays them out.
std::string Column(char mark, std::string name, char status, const std::string& hours,
                   const std::string& minutes) {
  name.resize(25, ' ');
  return std::string(1, mark) + ":" + name + status + "  " + hours + ":" + minutes;
}

// A bulletin of 22 lines with every kind of line and a two-entry row whose right caller has
// more than 1000 hours, names holding HTML's own characters and bytes above 127.
std::vector<std::string> Bulletin() {
  std::vector<std::string> lines = {
      std::string(27, ' ') + "History for WharfLINE/KQ",
      std::string(30, ' ') + "R\x82gis & <Co>",
      "12-19:..........................Not Available..................................",
      "12-20:" + std::string(73, ' '),
      "12-21:AAA   BB**A" + std::string(61, ' ') + "C",
      std::string(79, '-'),
      "      0  0  0  0  0  0  0  0  0  0  1  1  1  1  1  1  1  1  1  1  2  2  2  2  2",
      "      0  1  2  3  4  5  6  7  8  9  0  1  2  3  4  5  6  7  8  9  0  1  2  3  4",
      "  User Name             Status   Time    User Name              Status   Time",
  };
  lines.push_back(Column('A', "ANN \"Q\" M\x81LLER", 'S', "   5", "07") + "   " +
                  Column('!', "BOB \xb3\xdb", 'V', "1234", "56"));
  lines.push_back(Column('B', "SYSOP", '*', "   0", "45"));
  for (int row = 12; row <= 20; ++row) lines.push_back(" ");
  lines.push_back(std::string(77, '='));
  lines.push_back("         Created by callstat");
  return lines;
}

std::string Utf8(const std::string& line) {
  return toolkit::Cp437ToUtf8(line);
}

TEST(Page, PreHoldsThePlainLinesInUnicode) {
  const std::vector<std::string> lines = Bulletin();
  const auto cells = PreCells(PageText("Régis", lines));
  ASSERT_EQ(cells.size(), 22u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string text;
    for (const Cell& cell : cells[i]) text += cell.Char;
    EXPECT_EQ(text, Utf8(lines[i])) << "line " << i + 1;
  }
}

// The colour of each kind of character as a caller's terminal shows the colour copy: the title's
// bold is never reset, so every later colour is the bright one (8 + the SGR colour); the right
// entry's characters keep their colours although the colour copy moves them one column left.
TEST(Page, EachCharacterHasTheColourCopysColour) {
  const auto cells = PreCells(PageText("x", Bulletin()));
  const int brightRed = 9, brightGreen = 10, yellow = 11, brightBlue = 12, brightCyan = 14,
            brightWhite = 15;
  const struct {
    int line, column, colour;
  } cases[] = {
      {1, 28, brightBlue},   {2, 31, brightWhite},  {3, 1, brightRed},    {3, 6, brightBlue},
      {3, 7, yellow},        {5, 5, brightRed},     {5, 6, brightBlue},   {5, 7, brightGreen},
      {5, 79, brightGreen},  {6, 1, brightWhite},   {7, 7, brightCyan},   {8, 79, brightCyan},
      {9, 3, brightWhite},   {10, 1, brightRed},    {10, 2, brightCyan},  {10, 3, brightGreen},
      {10, 28, brightBlue},  {10, 34, yellow},      {10, 41, brightRed},  {10, 42, brightCyan},
      {10, 43, brightGreen}, {10, 47, brightGreen}, {10, 68, brightBlue}, {10, 71, yellow},
      {10, 77, yellow},      {11, 1, brightRed},    {11, 37, yellow},     {21, 77, brightWhite},
      {22, 10, brightCyan},
  };
  for (const auto& c : cases) {
    const auto& line = cells[static_cast<std::size_t>(c.line - 1)];
    ASSERT_GE(line.size(), static_cast<std::size_t>(c.column)) << c.line;
    EXPECT_EQ(line[static_cast<std::size_t>(c.column - 1)].Class, c.colour)
        << "line " << c.line << " column " << c.column;
  }
}

// The rows of the page's table, each cell's text joined by "|".
std::vector<std::string> TableRows(const std::string& page) {
  std::vector<std::string> rows;
  for (std::size_t at = page.find("<tbody>");
       (at = page.find("<tr><td>", at)) != std::string::npos;) {
    const std::size_t end = page.find("</tr>", at);
    std::string row = page.substr(at + 8, end - at - 8 - 5);
    for (std::size_t cut; (cut = row.find("</td><td")) != std::string::npos;)
      row.replace(cut, row.find('>', cut + 5) - cut + 1, "|");
    rows.push_back(row);
    at = end;
  }
  return rows;
}

TEST(Page, TableHoldsTheCallersInTheirRank) {
  EXPECT_EQ(TableRows(PageText("x", Bulletin())),
            (std::vector<std::string>{"A|ANN &quot;Q&quot; MüLLER|S|5:07", "B|SYSOP|*|0:45",
                                      "!|BOB │█|V|1234:56"}));
  std::vector<std::string> none = Bulletin();
  for (int row = 10; row <= 20; ++row) none[static_cast<std::size_t>(row - 1)] = " ";
  const std::string page = PageText("x", none);
  EXPECT_TRUE(TableRows(page).empty());
  EXPECT_EQ(page.find("<table"), std::string::npos);
  EXPECT_NE(page.find("No caller in these days."), std::string::npos);
}

TEST(Page, ChartTextTellsWhoWasOnLineFromWhenToWhen) {
  const std::string page = PageText("x", Bulletin());
  const std::string chart = page.substr(page.find("<h2 id=\"chart\""));
  EXPECT_NE(chart.find("<h3>12-19</h3>\n<p>Not available.</p>"), std::string::npos);
  EXPECT_NE(chart.find("<h3>12-20</h3>\n<p>No caller.</p>"), std::string::npos);
  // A letter stands for the one caller shown with it; "*" for callers at once; a letter that no
  // caller row shows (C) is only the letter.
  EXPECT_NE(chart.find("<h3>12-21</h3>\n<ul>\n"
                       "<li>00:00 to 01:00: ANN &quot;Q&quot; MüLLER (A)</li>\n"
                       "<li>02:00 to 02:40: SYSOP (B)</li>\n"
                       "<li>02:40 to 03:20: two callers or more at once (*)</li>\n"
                       "<li>03:20 to 03:40: ANN &quot;Q&quot; MüLLER (A)</li>\n"
                       "<li>24:00 to 24:20: caller C</li>\n</ul>"),
            std::string::npos)
      << chart;
}

TEST(Page, TitleNamesTheBoardAndNothingComesFromElsewhere) {
  const std::string page = PageText("  R\x82gis & <Co>  ", Bulletin());
  EXPECT_EQ(page.rfind(callstat::kPageMark, 0), 0u);
  EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>Call history of Régis &amp; &lt;Co&gt;</title>"), std::string::npos);
  EXPECT_NE(PageText("   ", Bulletin()).find("<title>Call history</title>"), std::string::npos);
  for (const char* outside : {"http", "<link", "<script", "src=", "url(", "@import", "blink"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

// WCAG's relative luminance of "#RRGGBB" and its contrast against black.
double ContrastOnBlack(const std::string& hex) {
  double luminance = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c =
        std::stoi(hex.substr(1 + 2 * static_cast<std::size_t>(i), 2), nullptr, 16) / 255.0;
    luminance += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return (luminance + 0.05) / 0.05;
}

// The colours of the classes .c0 to .c15 in a part of the style sheet.
std::vector<std::string> ClassColours(const std::string& css) {
  std::vector<std::string> colours;
  for (int i = 0; i < 16; ++i) {
    const std::string rule = ".c" + std::to_string(i) + " { color: ";
    const std::size_t at = css.find(rule);
    colours.push_back(at == std::string::npos ? "" : css.substr(at + rule.size(), 7));
  }
  return colours;
}

TEST(Page, VgaColoursAndEveryOneLiftedForMoreContrast) {
  const std::string page = PageText("x", Bulletin());
  const std::size_t more = page.find("@media (prefers-contrast: more)");
  ASSERT_NE(more, std::string::npos);
  EXPECT_EQ(
      ClassColours(page.substr(0, more)),
      (std::vector<std::string>{"#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA",
                                "#00AAAA", "#AAAAAA", "#555555", "#FF5555", "#55FF55", "#FFFF55",
                                "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF"}));
  const std::vector<std::string> lifted = ClassColours(page.substr(more));
  for (std::size_t i = 0; i < lifted.size(); ++i) {
    ASSERT_EQ(lifted[i].size(), 7u) << i;
    EXPECT_GE(ContrastOnBlack(lifted[i]), 4.5) << i << " " << lifted[i];
  }
}

TEST(PageRefusal, OnlyAPageAnEmptyFileOrNoFileMayBeReplaced) {
  const std::string dir = harness::MakeTempDir();
  harness::WriteFile(dir, "old.html", PageText("x", Bulletin()));
  harness::WriteFile(dir, "empty.html", "");
  harness::WriteFile(dir, "index.html", "<!DOCTYPE html>\n<html><body>my board</body></html>\n");
  harness::WriteFile(dir, "short.html", "<!DOC");
  const struct {
    const char* name;
    bool refused;
  } cases[] = {{"old.html", false},  {"empty.html", false}, {"missing.html", false},
               {"index.html", true}, {"short.html", true},  {"OLD.HTML", false}};
  for (const auto& c : cases) {
    const std::string refusal = callstat::PageRefusal(dir + "/" + c.name);
    EXPECT_EQ(!refusal.empty(), c.refused) << c.name << ": " << refusal;
  }
  harness::RemoveTree(dir);
}

// A board of a few callers written into a fresh directory, as RunBoard writes it, to run callstat
// on with options and look at what it left.
struct BoardDir {
  std::string dir = harness::MakeTempDir();
  BoardDir() {
    board::Board b = board::Empty();
    b.calls = board::Call("Tue 21 Dec 1993", "REN\x90 <&>", "10:00", "10:50") +
              board::Call("Tue 21 Dec 1993", "BOB", "11:00", "11:20");
    harness::WriteFile(dir, "callstat.cfg", b.config);
    harness::WriteFile(dir, "users.dat", b.users);
    harness::WriteFile(dir, "master.usr", b.roster);
    harness::WriteFile(dir, "calls.log", b.calls);
  }
  ~BoardDir() { harness::RemoveTree(dir); }
  harness::Result Run(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"--today", "1993-12-21"};
    all.insert(all.end(), args.begin(), args.end());
    return harness::Run(harness::Program("callstat"), dir, "", {}, all);
  }
  std::string Read(const std::string& name) const { return harness::ReadFile(dir + "/" + name); }
};

TEST(WritePage, TheRunWritesThePageOfItsOwnBulletin) {
  BoardDir plain, withPage;
  ASSERT_EQ(plain.Run({}).status, 0);
  const harness::Result r = withPage.Run({"--html", "page.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The bulletins and the screen are those of a run without the page.
  for (const char* name : {"bull.asc", "bull.ans", "history.fil", "master.usr"})
    EXPECT_EQ(withPage.Read(name), plain.Read(name)) << name;
  EXPECT_EQ(r.out, plain.Run({}).out);
  std::vector<std::string> lines = board::Lines(withPage.Read("bull.asc"));
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(withPage.Read("page.html"), PageText("Test Board", lines));
  // The next run replaces the page it wrote.
  harness::WriteFile(withPage.dir, "calls.log", "");
  ASSERT_EQ(withPage.Run({"--html=page.html"}).status, 0);
  lines = board::Lines(withPage.Read("bull.asc"));
  EXPECT_EQ(withPage.Read("page.html"), PageText("Test Board", lines));
}

// Refused before any file changes: a page over an input, a bulletin or a file that is no page.
TEST(WritePage, NoPageOverAnotherFile) {
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"calls.log", "the same file as the call log calls.log, which the web page must not"},
      {"MASTER.USR", "the same file as the roster master.usr"},
      {"bull.ans", "the same file as the colour copy bull.ans"},
      {"index.html", "index.html (--html): a file that is no page of callstat"},
  };
  for (const auto& c : cases) {
    BoardDir b;
    harness::WriteFile(b.dir, "bull.ans", "last night's colour copy\r\n");
    harness::WriteFile(b.dir, "index.html", "<!DOCTYPE html>\n<title>My board</title>\n");
    const auto before = harness::Contents(b.dir);
    const harness::Result r = b.Run({"--html", c.path});
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Path/File access error"), std::string::npos) << c.path;
    EXPECT_EQ(harness::Contents(b.dir), before) << c.path;
  }
}

TEST(WritePage, AFailedRunLeavesLastNightsPage) {
  BoardDir b;
  ASSERT_EQ(b.Run({"--html", "page.html"}).status, 0);
  const std::string lastNight = b.Read("page.html");
  // A run that fails before the page is written, and one whose page cannot be made (its
  // directory is missing), which fails after the bulletins.
  harness::WriteFile(b.dir, "calls.log", board::Call("Tue 21 Dec 1993", "NEW", "12:00", "12:30"));
  std::remove((b.dir + "/users.dat").c_str());
  EXPECT_EQ(b.Run({"--html", "page.html"}).status, 1);
  EXPECT_EQ(b.Read("page.html"), lastNight);
  harness::WriteFile(b.dir, "users.dat", harness::Crlf("WharfLINE/KQ user file\n"));
  const harness::Result r = b.Run({"--html", "gone/page.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("gone/page.html (--html)"), std::string::npos) << r.err;
  EXPECT_EQ(b.Read("page.html"), lastNight);
  // The bulletins were made before the page.
  EXPECT_NE(b.Read("bull.asc").find("NEW"), std::string::npos);
}

TEST(WritePage, CheckReportsThePage) {
  BoardDir b;
  harness::Result r = b.Run({"--check", "--html", "page.html"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("page.html (--html): can be written"), std::string::npos) << r.out;
  harness::WriteFile(b.dir, "index.html", "<html>mine</html>\n");
  r = b.Run({"--check", "--html", "index.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      (r.out + r.err).find("index.html (--html): problem: a file that is no page of callstat"),
      std::string::npos)
      << r.out << r.err;
}

}  // namespace
