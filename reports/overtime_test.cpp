#include "reports/overtime.h"

#include <gtest/gtest.h>

#include "foundation/value/text.h"

#include <string>
#include <vector>

namespace kestrel::reports {
namespace {

const Date kMon = Date::from_ymd(2024, 3, 4);

// "d HH:MM p": day offset from Monday, actual time, punch code.
std::vector<CardTime> cards(std::initializer_list<const char*> texts) {
  std::vector<CardTime> out;
  for (std::string t : texts) {
    CardTime c;
    c.date = kMon + (t[0] - '0');
    c.minutes = minutes_of(t.substr(2, 2), t.substr(5, 2));
    c.punch = t.size() > 8 ? t[8] : ' ';
    out.push_back(c);
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<CardTime> cards;
  int first_day, last_day;  // offsets from Monday
  int lunch;
  int minutes;
};

TEST(WorkedMinutes, Days) {
  const std::vector<Case> cases = {
      {"day shift less lunch", cards({"0 08:00 1", "0 12:00", "0 12:30", "0 17:00 9"}), 0, 6, 30, 510},
      {"two days", cards({"0 08:00 1", "0 16:00 9", "1 07:00 1", "1 15:30 9"}), 0, 6, 0, 990},
      {"only the days of the range", cards({"0 08:00 1", "0 16:00 9", "1 07:00 1", "1 15:30 9"}), 1, 1, 0,
       510},
      // A missing departure ends the day at its last card; the next day's shift is not borrowed.
      {"no departure", cards({"0 08:00 1", "0 12:00", "1 08:00 1", "1 17:00 9"}), 0, 6, 0, 240 + 540},
      {"no departure, next day without start punch", cards({"0 08:00 1", "0 12:00", "1 09:00", "1 17:00 9"}),
       0, 6, 0, 240 + 480},
      {"lone start punch", cards({"0 08:00 1"}), 0, 6, 30, 0},
      // A night shift's departure the next morning belongs to the night before.
      {"night shift", cards({"0 22:00 1", "1 06:00 9"}), 0, 6, 0, 480},
      {"night shift with lunch after midnight", cards({"0 22:00 1", "1 02:00", "1 02:30", "1 06:00 9"}), 0, 6,
       30, 450},
      {"night shifts in a row", cards({"0 22:00 1", "1 06:00 9", "1 22:00 1", "2 06:00 9"}), 0, 6, 0, 960},
      {"night shift then a day shift", cards({"0 22:00 1", "1 06:00 9", "1 14:00 1", "1 20:00 9"}), 0, 6, 0,
       480 + 360},
      {"night shift that began before the range", cards({"0 22:00 1", "1 06:00 9", "1 22:00 1", "2 06:00 9"}),
       1, 6, 0, 480},
      // A departure with nothing before it (the night began in the last week) starts no shift of its own.
      {"departure left from the week before", cards({"0 06:00 9", "0 22:00 1", "1 06:00 9"}), 0, 6, 0, 480},
      {"departure only", cards({"2 16:00 9"}), 0, 6, 30, 0},
      {"shift shorter than lunch", cards({"0 08:00 1", "0 08:10 9"}), 0, 6, 30, 0},
      {"a card of the next morning after the start time is not the night's",
       cards({"0 08:00 1", "0 12:00", "1 09:00 9"}), 0, 6, 0, 240},
      {"empty range", cards({"0 08:00 1", "0 16:00 9"}), 3, 2, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(worked_minutes(c.cards, kMon + c.first_day, kMon + c.last_day, c.lunch), c.minutes) << c.name;
  }
}

TEST(WorkedMinutes, UnpaidLunch) {
  struct L {
    const char *rq, *pd;
    int expected;
  };
  for (const L& l :
       std::vector<L>{{"Y", "N", 30}, {"Y", "Y", 0}, {"N", "N", 0}, {" ", " ", 0}, {"y", "", 30}})
    EXPECT_EQ(unpaid_lunch(l.rq, l.pd, 30), l.expected) << l.rq << "/" << l.pd;
}

}  // namespace
}  // namespace kestrel::reports
