// callstat: writes the board's call-history bulletin from the host's call log.
#include "callstat/driver.h"
#include "toolkit/system.h"

int main() {
  toolkit::StartProgram("CALLSTAT");
  callstat::RunCallstat();
  return toolkit::EndProgram();
}
