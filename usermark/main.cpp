// usermark: the operator gives a status letter to every user of "master.usr" that has none.
#include "toolkit/system.h"
#include "usermark/editor.h"

int main() {
  toolkit::StartProgram("USERMARK");
  usermark::RunUsermark();
  return toolkit::EndProgram();
}
