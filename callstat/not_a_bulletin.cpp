#include "callstat/not_a_bulletin.h"

#include <string>
#include <string_view>

#include "callstat/accounting.h"
#include "toolkit/channel/channels.h"

namespace callstat {
namespace {

// 22904 as "22,904".
Text Grouped(long long n) {
  Text digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The number (from 1) and the text of the first line of `bytes` that is a call header, or 0.
long FirstHeader(std::string_view bytes, std::string_view& header) {
  long number = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    ++number;
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    const std::string_view head = line.substr(0, 27);
    if (head.starts_with("-----") && head.find_first_not_of('-', 5) != std::string_view::npos) {
      header = head;
      return number;
    }
    // A CR LF ends one line.
    start = end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return 0;
}

}  // namespace

Text NoBulletinLook(const Text& path) {
  // A device or a pipe is written directly, never replaced, and is not read here.
  Text bytes;
  long long size = 0;
  if (!toolkit::ReadFileHead(path, static_cast<std::size_t>(kLargestBulletin), bytes, size))
    return {};
  std::string_view header;
  if (const long line = FirstHeader(bytes, header); line > 0) {
    return "holds a call header on line " + std::to_string(line) + " (\"" + Printable(header) +
           "\"), as a call log does: no bulletin of an earlier run, which a bulletin must not "
           "overwrite";
  }
  if (size > kLargestBulletin) {
    return "holds " + Grouped(size) + " bytes, more than a bulletin does (" +
           Grouped(kLargestBulletin) +
           " at most): no bulletin of an earlier run, which a bulletin must not overwrite";
  }
  return {};
}

}  // namespace callstat
