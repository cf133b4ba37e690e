/*
 * Recodes the finished colour copy line by line from code page 437 to UTF-8, with both files open
 * at once on separate channels.
 */
#include "callstat/utf8_copy.h"

#include "toolkit/channel/channels.h"
#include "toolkit/text/cp437.h"

namespace callstat {
namespace {

using namespace toolkit;

constexpr int kUtf8Copy = 1;
constexpr int kColourCopy = 2;

}  // namespace

void WriteUtf8Copy(const Run& run) {
  OpenText(kColourCopy, run.Config.AnsiBulletinPath, Mode::Input);
  // Opened second, so a colour copy that fails to open leaves the UTF-8 file untouched.
  OpenText(kUtf8Copy, run.Config.Utf8Path, Mode::Replace);
  std::string_view line;
  while (NextLine(kColourCopy, line)) WriteLine(kUtf8Copy, Cp437ToUtf8(line));
  CloseText(kUtf8Copy);
  CloseText(kColourCopy);
}

}  // namespace callstat
