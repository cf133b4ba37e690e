// usermark: the operator gives a status letter to every user of "master.usr" that has none.
#include "toolkit/channel/outputs.h"
#include "toolkit/program/lock.h"
#include "toolkit/program/options.h"
#include "toolkit/program/system.h"
#include "usermark/editor.h"

namespace {

constexpr toolkit::Option kOptions[] = {
    {"--all", "", toolkit::OptionAction::AskEvery,
     "ask for every user's letter; Enter keeps the present one"},
    {"--set", "NAME LETTER", toolkit::OptionAction::SetStatus,
     "give the user NAME the status LETTER (* C S N V) without asking"},
    toolkit::kDirectoryOption,
    toolkit::kHelpOption,
    toolkit::kVersionOption,
};

constexpr toolkit::ProgramUsage kUsage = {
    "usermark", "Asks the operator for the status letter of every user that has none.",
    "Run it at the console in the board's directory. It reads master.usr there,\n"
    "writes the new roster to newmast.usr and at the end copies that over\n"
    "master.usr.\n",
    kOptions};

}  // namespace

int main(int argc, char** argv) {
  const toolkit::Task task = toolkit::ReadCommandLine(kUsage, argc, argv);
  usermark::RefuseWrongLetter(kUsage, task);
  toolkit::StartProgram("USERMARK");
  toolkit::LockBoard(kUsage.Name);
  toolkit::RemoveStaleFiles({});  // beside the board's outputs: the roster
  return usermark::CarryOut(task);
}
