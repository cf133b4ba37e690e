#include "callstat/preview.h"

#include "callstat/driver.h"
#include "callstat/records.h"
#include "toolkit/program/lock.h"
#include "toolkit/program/system.h"

namespace callstat {

using namespace toolkit;

int PreviewBulletin() {
  Text lockFile, holder;
  if (TestBoardLock(lockFile, holder) == BoardLock::Held) {
    Warn(lockFile, InUseBy(holder) + ": the preview shows the files as they stand now");
  }
  // The run's records live until the program ends; nothing is freed before.
  static Run* const run = new Run;
  run->Config.Preview = true;
  RunCallstat(*run);
  return EndProgram();
}

}  // namespace callstat
