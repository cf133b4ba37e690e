#include "toolkit/console.h"

#include "toolkit/channels.h"
#include "toolkit/platform.h"

namespace toolkit {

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
  FlushConsole();
  return platform::ReadKey(false);
}

Text WaitKey() {
  FlushConsole();
  return platform::ReadKey(true);
}

}  // namespace toolkit
