#include "toolkit/program/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/platform/platform.h"
#include "toolkit/program/system.h"
#include "toolkit/text/quoted_name.h"

#ifndef CALLSTAT_VERSION
#error "CALLSTAT_VERSION names the version of the build (CMake's project version)"
#endif

namespace toolkit {
namespace {

// The values of the options kept so far, by option name; they point into the program's
// arguments, which live as long as it does.
std::vector<std::pair<std::string_view, std::string_view>> kept;

// The option that chose the task other than the run, if one did.
const Option* taskOption = nullptr;

// Ends the program after writing `text` to standard output: 0, or 1 when it could not be written.
[[noreturn]] void ShowAndExit(const ProgramUsage& program, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    std::fprintf(stderr, "%.*s: standard output: %s\n", static_cast<int>(program.Name.size()),
                 program.Name.data(), std::strerror(error));
    std::exit(1);
  }
  std::exit(0);
}

// An option as the usage text shows it: "--today YYYY-MM-DD", "-C, --directory DIR".
std::string Shown(const Option& option) {
  std::string shown = option.Short.empty()
                          ? std::string(option.Name)
                          : std::string(option.Short) + ", " + std::string(option.Name);
  if (!option.Value.empty()) shown += " " + std::string(option.Value);
  return shown;
}

// `lead` and then the words of `meaning`, filled into lines of at most kHelpWidth columns, each
// line after the first indented as far as `lead` reaches, so that the meanings stand in a column.
std::string Filled(const std::string& lead, std::string_view meaning) {
  std::string text = lead;
  std::size_t column = lead.size();
  bool first = true;
  while (!meaning.empty()) {
    const std::size_t blank = meaning.find(' ');
    const std::string_view word = meaning.substr(0, blank);
    meaning.remove_prefix(blank == std::string_view::npos ? meaning.size() : blank + 1);
    if (!first && column + 1 + word.size() > kHelpWidth) {
      text += "\n" + std::string(lead.size(), ' ');
      column = lead.size();
      first = true;
    }
    if (!first) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
    first = false;
  }
  return text + "\n";
}

std::string UsageText(const ProgramUsage& program) {
  const std::string name(program.Name);
  std::size_t width = 0;
  for (const Option& option : program.Options) width = std::max(width, Shown(option).size());
  std::string text = "Usage: " + name + " [OPTION]...\n" + std::string(program.Purpose) + "\n\n" +
                     std::string(program.Files) + "\nOptions:\n";
  for (const Option& option : program.Options) {
    std::string shown = Shown(option);
    shown.resize(width, ' ');
    text += Filled("  " + shown + "  ", option.Meaning);
  }
  text +=
      "\nExit status: 0 when the run is complete, 1 after a failure report or when\n"
      "standard output cannot be written, 2 for wrong usage.\nThe manual page " +
      name + "(1) tells more: man " + name + "\n";
  return text;
}

// An option given without the value it needs, by the name it was given as: the usage error names
// the value.
[[noreturn]] void NeedsValue(const ProgramUsage& program, std::string_view given,
                             const Option& option) {
  WrongUsage(program,
             "option '" + std::string(given) + "' needs a value: " + std::string(option.Value));
}

// How many values the option takes: one for each word of its placeholder.
std::size_t ValueCount(const Option& option) {
  if (option.Value.empty()) return 0;
  return 1 + static_cast<std::size_t>(std::count(option.Value.begin(), option.Value.end(), ' '));
}

// The task an option asks for; a second, other task cannot be carried out with it.
void ChooseTask(const ProgramUsage& program, const Option& option, Task chosen, Task& task) {
  if (taskOption != nullptr && task != chosen) {
    WrongUsage(program, "options '" + std::string(taskOption->Name) + "' and '" +
                            std::string(option.Name) + "' do not go together");
  }
  taskOption = &option;
  task = chosen;
}

[[noreturn]] void CannotChangeDirectory(const ProgramUsage& program, std::string_view dir,
                                        const std::string& reason) {
  const std::string text =
      std::string(program.Name) + ": " + QuotedName(dir) + ": " + reason + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::exit(1);
}

void CarryOut(const ProgramUsage& program, const Option& option,
              std::span<const std::string_view> values, Task& task) {
  const std::string_view value = values.empty() ? std::string_view() : values[0];
  switch (option.Action) {
    case OptionAction::Help:
      ShowAndExit(program, UsageText(program));
    case OptionAction::Version:
      ShowAndExit(program, std::string(program.Name) + " " CALLSTAT_VERSION "\n");
    case OptionAction::Today: {
      int year = 0, month = 0, day = 0;
      switch (ReadIsoDate(value, year, month, day)) {
        case DateReading::Date:
          break;
        case DateReading::NotADay:
          WrongUsage(program, "not a day of the calendar: '" + std::string(value) + "'");
        case DateReading::WrongForm:
          WrongUsage(program, "not a date: '" + std::string(value) + "' (" +
                                  std::string(option.Value) + " expected)");
      }
      FixToday(year, month, day);
      return;
    }
    case OptionAction::Check:
      ChooseTask(program, option, Task::Check, task);
      return;
    case OptionAction::Preview:
      ChooseTask(program, option, Task::Preview, task);
      return;
    case OptionAction::Directory: {
      if (value.empty()) CannotChangeDirectory(program, value, "No such file or directory");
      const platform::Failure failure = platform::ChangeDirectory(Text(value));
      if (failure.Failed()) CannotChangeDirectory(program, value, failure.reason);
      return;
    }
    case OptionAction::AskEvery:
      ChooseTask(program, option, Task::AskEvery, task);
      return;
    case OptionAction::SetStatus:
      ChooseTask(program, option, Task::SetStatus, task);
      for (const std::string_view v : values) kept.emplace_back(option.Name, v);
      return;
    case OptionAction::Keep:
      // An empty file name or set of letters is always a slip (an unset shell variable).
      if (value.empty()) NeedsValue(program, option.Name, option);
      kept.emplace_back(option.Name, value);
      return;
  }
}

}  // namespace

void WrongUsage(const ProgramUsage& program, std::string_view what) {
  const std::string name(program.Name);
  const std::string text = name + ": " + std::string(what) + "\nTry '" + name + " --help'.\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::exit(2);
}

std::string_view GivenValue(std::string_view name, std::size_t index) {
  for (const auto& [option, value] : kept) {
    if (option != name) continue;
    if (index == 0) return value;
    --index;
  }
  return {};
}

DateReading ReadIsoDate(std::string_view text, int& year, int& month, int& day) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return DateReading::WrongForm;
  int fields[3] = {0, 0, 0};
  int field = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) {
      ++field;
    } else if (text[i] >= '0' && text[i] <= '9') {
      fields[field] = fields[field] * 10 + (text[i] - '0');
    } else {
      return DateReading::WrongForm;
    }
  }
  const int y = fields[0], m = fields[1], d = fields[2];
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0))
    return DateReading::NotADay;
  year = y;
  month = m;
  day = d;
  return DateReading::Date;
}

Task ReadCommandLine(const ProgramUsage& program, int argc, const char* const* argv) {
  Task task = Task::Run;
  std::vector<const Option*> given;  // the options with a value met so far
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // "--today=DATE" is the same as "--today DATE".
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const Option* found = nullptr;
    for (const Option& option : program.Options) {
      if (option.Name == name || (!option.Short.empty() && option.Short == name)) found = &option;
    }
    if (found == nullptr) {
      WrongUsage(program,
                 (argument.substr(0, 1) == "-" ? "unknown option '" : "unexpected argument '") +
                     std::string(argument) + "'");
    }
    // A second value would silently win over the first.
    if (!found->Value.empty()) {
      if (std::find(given.begin(), given.end(), found) != given.end())
        WrongUsage(program, "option '" + std::string(name) + "' given twice");
      given.push_back(found);
    }
    std::vector<std::string_view> values;
    const std::size_t count = ValueCount(*found);
    if (equals != std::string_view::npos) {
      // "--today=DATE" carries its one value; an option of none or of several takes no "=".
      if (count != 1) WrongUsage(program, "option '" + std::string(name) + "' takes no value");
      values.push_back(argument.substr(equals + 1));
    }
    while (values.size() < count) {
      if (i + 1 >= argc) NeedsValue(program, name, *found);
      values.push_back(argv[++i]);
    }
    CarryOut(program, *found, values, task);
  }
  return task;
}

}  // namespace toolkit
