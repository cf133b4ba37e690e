/*
 * Each screen change or key read calls FlushConsole before it turns to the platform layer, so that
 * text written earlier comes out ahead of it.
 */
#include "toolkit/program/console.h"

#include "toolkit/channel/channels.h"
#include "toolkit/platform/platform.h"
#include "toolkit/program/system.h"

namespace toolkit {
namespace {

// Shared by PollKey and WaitKey; a failed read ends in FatalFileError, which does not return, so
// an empty result never stands for a failure.
Text Key(bool wait) {
  FlushConsole();
  Text key;
  const platform::Failure failure = platform::ReadKey(wait, key);
  // Named in the reason: a subject would be quoted for its blank.
  if (failure.Failed()) FatalFileError(failure.message, {}, "standard input: " + failure.reason);
  return key;
}

}  // namespace

void ClearScreen() {
  FlushConsole();
  platform::ClearConsole();
}

bool ScreenIsTerminal() {
  return platform::OutputIsConsole();
}

void CursorTo(double row, double column) {
  const int r = ToWhole(row);
  const int c = ToWhole(column);
  FlushConsole();
  platform::MoveCursor(r, c);
}

Text PollKey() {
  return Key(false);
}

Text WaitKey() {
  return Key(true);
}

}  // namespace toolkit
