// The end of a program after its failure report.
#include <cstdlib>

#include "toolkit/program/system.h"

namespace toolkit {

void ExitAfterFailure() {
  std::exit(1);
}

}  // namespace toolkit
