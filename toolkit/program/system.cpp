#include "toolkit/program/system.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "toolkit/channel/channels.h"
#include "toolkit/platform/pending_files.h"
#include "toolkit/platform/platform.h"
#include "toolkit/program/console.h"
#include "toolkit/program/failure_exit.h"
#include "toolkit/program/lock.h"
#include "toolkit/text/quoted_name.h"

namespace toolkit {
namespace {

Text moduleName = "        ";
Text programName = "";
bool reporting = false;

// The date that stands for today when the command line gave one; year 0 while it did not.
int fixedYear = 0, fixedMonth = 0, fixedDay = 0;

// What the standard-error line of a failure adds to a file's name.
struct FileNote {
  Text name;
  Text origin;
  Text hintWhenMissing;
};
std::vector<FileNote> notes;

FileNote& NoteFor(std::string_view name) {
  for (FileNote& note : notes) {
    if (note.name == name) return note;
  }
  notes.push_back({Text(name), {}, {}});
  return notes.back();
}

// "program: SUBJECT (ORIGIN): REASON; HINT", or "program: REASON" without a subject; the subject,
// a file's name, quoted where it holds a blank or a control byte.
Text ErrorLine(std::string_view message, std::string_view subject, std::string_view reason) {
  Text line = programName + ": ";
  const FileNote* note = nullptr;
  for (const FileNote& n : notes) {
    if (n.name == subject) note = &n;
  }
  if (!subject.empty()) line += NameWithOrigin(subject) + ": ";
  line.append(reason.empty() ? message : reason);
  if (note != nullptr && !note->hintWhenMissing.empty() && message == "File not found") {
    const Text& hint = note->hintWhenMissing;
    line += (hint.front() == '(' ? " " : "; ") + hint;
  }
  return line + "\n";
}

// Each failure shows a fixed place of its own after " at address ", so that a report tells
// which failure it was even when the message text is lost.
unsigned PlaceOf(std::string_view message) {
  static constexpr std::array<std::string_view, 16> kMessages = {
      "Illegal function call",   "Overflow",
      "Out of memory",           "Out of string space",
      "Bad file name or number", "File not found",
      "Bad file mode",           "File already open",
      "Device I/O error",        "Disk full",
      "Input past end of file",  "Bad file name",
      "Too many files",          "Permission denied",
      "Path/File access error",  "Path not found"};
  for (unsigned i = 0; i < kMessages.size(); ++i) {
    if (kMessages[i] == message) return i + 1;
  }
  return 0xFFFF;
}

}  // namespace

void StartProgram(std::string_view name) {
  // Before any file is opened, so that none is opened as standard input, output or error.
  platform::OpenStandardStreams();
  moduleName = Text(name.substr(0, 8));
  moduleName.resize(8, ' ');
  programName = moduleName.substr(0, moduleName.find(' '));
  for (char& c : programName) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  NamePendingFiles(programName);
  platform::EnterKeyMode();
}

int EndProgram() {
  CloseAllChannels(false);
  ReleaseBoard();
  const platform::Failure failure = platform::ConsoleFailure();
  if (!failure.Failed()) return 0;
  const Text line = programName + ": standard output: " + failure.reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

void Warn(std::string_view name, std::string_view text) {
  Complain(name, "warning: " + Text(text));
}

void Complain(std::string_view name, std::string_view text) {
  FlushConsole();
  const Text line = ErrorLine({}, name, text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

Text NameWithOrigin(std::string_view name) {
  const Text shown = QuotedName(name);
  for (const FileNote& note : notes) {
    if (note.name == name && !note.origin.empty()) return shown + " (" + note.origin + ")";
  }
  return shown;
}

void NoteOrigin(std::string_view name, std::string_view origin) {
  NoteFor(name).origin = Text(origin);
}

void NoteHintWhenMissing(std::string_view name, std::string_view hint) {
  NoteFor(name).hintWhenMissing = Text(hint);
}

void FatalRunError(std::string_view message) {
  FatalFileError(message, {}, {});
}

void FatalFileError(std::string_view message, std::string_view subject, std::string_view reason) {
  if (reporting) std::_Exit(1);  // a failure while reporting one: nothing more can be said
  reporting = true;
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", 0u, PlaceOf(message));
  Text report = "\r\n";
  report.append(message);
  report += " in module " + moduleName + " at address " + place + "\r\n";
  FlushConsole();
  platform::WriteConsole(report.data(), report.size());
  const Text line = ErrorLine(message, subject, reason);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  CloseAllChannels(true);
  if (platform::InputIsConsole() && platform::OutputIsConsole()) {
    const Text prompt = "\r\nHit any key to return to system";
    platform::WriteConsole(prompt.data(), prompt.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The report is made: a keyboard that cannot be read only ends the pause.
    Text key;
    while (!platform::ReadKey(false, key).Failed() && !key.empty()) {
    }
    static_cast<void>(platform::ReadKey(true, key));
    platform::WriteConsole("\r\n", 2);
  }
  ReleaseBoard();
  reporting = false;  // the report is complete; a program run in-process may fail again later
  ExitAfterFailure();
}

Text Today() {
  int year = fixedYear, month = fixedMonth, day = fixedDay;
  if (year == 0) platform::SystemDate(year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
  return text;
}

void FixToday(int year, int month, int day) {
  fixedYear = year;
  fixedMonth = month;
  fixedDay = day;
}

bool RunShell(const Text& commandLine) {
  if (Length(commandLine) > kLongestCommandLine) FatalRunError("Illegal function call");
  FlushConsole();
  platform::CommandFailure undone;
  const platform::Failure failure = platform::RunCommandLine(commandLine, undone);
  if (failure.Failed()) FatalRunError(failure.message);
  if (undone.reason.empty()) return true;
  Complain(undone.file, undone.reason);
  return false;
}

}  // namespace toolkit
