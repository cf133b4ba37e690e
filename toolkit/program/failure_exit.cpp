/*
 * One process-wide setting picks the ending: a throw unwinds the stack, while std::exit leaves
 * local objects undestroyed.
 */
#include "toolkit/program/failure_exit.h"

#include <cstdlib>

namespace toolkit {
namespace {

FailureEnd failureEnd = FailureEnd::Exit;

}  // namespace

void SetFailureEnd(FailureEnd end) {
  failureEnd = end;
}

void ExitAfterFailure() {
  if (failureEnd == FailureEnd::Throw) throw FailureEnded{};
  std::exit(1);
}

}  // namespace toolkit
