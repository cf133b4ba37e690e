// The same numbers on every processor: totals whose single-precision sum depends on whether the
// compiler rounds a product before adding to it, through the built program, as CI runs it on
// each architecture (natively and under emulation).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"

namespace {

// A call of `hours` hours and `minutes` minutes on 21 December 1993, by the wild hour of its end
// line: logged on at 00:mm, logged off at "hhhhhhh:82", whose last two digits are its minute.
std::string LongCall(const std::string& name, int hours, int minutes) {
  const std::string onMinute = std::to_string(82 - 60 - minutes);
  std::string text;
  board::Line(text, board::Header("Tue 21 Dec 1993"));
  board::Line(text, "  00:" + std::string(onMinute.size() == 1 ? "0" : "") + onMinute + ":00");
  board::Line(text, board::Confirmation(name));
  board::Line(text, std::to_string(hours - 1) + "82:00  LOG OFF");
  return text;
}

// 1,118,483 hours are 67,108,980 minutes, halfway between two single-precision numbers
// (67,108,976 and 67,108,984): rounded first, the product is 67,108,976 and one more minute
// rounds back to it, so the two callers tie and keep their order. Fused into one multiply-add,
// the second caller's total rounds up and it would rank first.
TEST(SameNumbers, ARankingTieOfTheSinglePrecisionProductStaysATie) {
  board::Board b = board::Empty();
  b.calls = LongCall("FIRST", 1118483, 0) + LongCall("SECOND", 1118483, 1);
  const board::Outcome o = board::RunBoard(b);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> rows = board::Rows(o);
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[0], "A:FIRST                    U  8483:00");
  EXPECT_EQ(rows[1], "!:SECOND                   U  8483:01");
}

}  // namespace
