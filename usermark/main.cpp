// usermark: the operator gives a status letter to every user of "master.usr" that has none.
#include "toolkit/program/lock.h"
#include "toolkit/program/options.h"
#include "toolkit/program/system.h"
#include "toolkit/text/board_files.h"
#include "usermark/editor.h"

namespace {

constexpr toolkit::Option kOptions[] = {
    {"--help", "", toolkit::OptionAction::Help, "show this help and exit"},
    {"--version", "", toolkit::OptionAction::Version, "show the program's version and exit"},
};

constexpr toolkit::ProgramUsage kUsage = {
    "usermark", "Asks the operator for the status letter of every user that has none.",
    "Run it at the console in the board's directory. It reads master.usr there, writes the\n"
    "new roster to newmast.usr and at the end copies that over master.usr.\n",
    kOptions};

}  // namespace

int main(int argc, char** argv) {
  toolkit::ReadCommandLine(kUsage, argc, argv);
  toolkit::StartProgram("USERMARK");
  toolkit::LockBoard(kUsage.Name);
  toolkit::RemoveStaleFiles({toolkit::kRosterName});
  usermark::RunUsermark();
  return toolkit::EndProgram();
}
