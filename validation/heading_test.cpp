/*
 * Prints headings into memory pages and compares the rows as text, which pins the columns, the
 * captions and the page change. Both tests take their input from facts(), where only the title
 * varies.
 */
#include <gtest/gtest.h>

#include "validation/test_fixture.h"

namespace kestrel::validation {
namespace {

using namespace testing;

HeadingFacts facts(std::string title) {
  HeadingFacts h;
  h.time_of_day = "09:15:00";
  h.today = day(2024, 3, 11);
  h.comp = "ABC";
  h.phd = "ACME";
  h.title = std::move(title);
  h.asdte = day(2024, 3, 10);
  h.ws_prt_seq = "Name";
  h.ws_wrk_cod = "99";
  h.ws_start_d = day(2024, 3, 4);
  h.ws_end_dat = day(2024, 3, 10);
  h.ws_comp = "ALL";
  h.page_no = 3;
  h.ws_hours = 35;
  return h;
}

TEST(Tchead, ApproachingOvertimeHasItsOwnColumnHeadings) {
  shell::MemoryPages p;
  tchead(facts(std::string(kApproachingOvertimeTitle)), p);
  const std::vector<std::string> rows = p.page(0);
  // Ten heading rows and the unused entry for row 0, so an index here is the row number.
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[2].substr(123), "Page  3");
  // The 20 letters of the title leave 26 of the 46 columns between the bars, 13 on each side.
  EXPECT_EQ(rows[3], std::string(41, ' ') + "|" + std::string(13, ' ') + "Approaching Overtime" +
                         std::string(13, ' ') + "|");
  EXPECT_EQ(rows[8], "Soc Sec");
  EXPECT_EQ(rows[9],
            "  Num" + std::string(7, ' ') + "Name" + std::string(26, ' ') + "WR   Estimated Hours > 35");
  EXPECT_EQ(rows[10], std::string(132, '-'));
}

TEST(Tchead, HeadingAtRowOneStartsANewPage) {
  shell::MemoryPages p;
  tchead(facts(std::string(kTimeCardTitle)), p);
  // Leaves the printer on row 40, below row 1 where the next heading starts, so that heading has
  // to open the second page.
  p.say(40, 1, "x");
  tchead(facts(std::string(kTimeCardTitle)), p);
  EXPECT_EQ(p.page_count(), 2u);
  EXPECT_EQ(p.page(1)[1].substr(0, 8), "09:15:00");
}

}  // namespace
}  // namespace kestrel::validation
