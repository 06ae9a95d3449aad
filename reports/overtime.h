// The approaching-overtime count: the hours an employee has worked in a range of days, from the actual
// (not the adjusted) punch times, first punch to departure punch, less the unpaid lunch once per day worked.
#pragma once

#include <span>
#include <string_view>

#include "foundation/value/value.h"

namespace kestrel::reports {

// One time card as the count sees it: the day, the actual time of day in minutes after midnight, the punch
// code ("1" start, "9" end of shift, blank lunch, "B" break, "2" change, "4" clock).
struct CardTime {
  Date date;
  int minutes = 0;
  char punch = ' ';
};

// The unpaid lunch of a workrule: its break duration when lunch punches are required ("Y") and lunch is
// not paid, otherwise 0.
int unpaid_lunch(std::string_view lnch_rq, std::string_view pd_lnch, int brk_dur);

// The minutes worked from `first` to `last` by one employee whose cards (all of them, in date, time and
// punch order) are `cards`.
//
// A day's shift begins at the day's first card that is neither a departure nor part of the shift of the
// day before, and ends at the shift's departure ("9"). The shift may run past midnight: the cards of the
// next morning that come before the shift's start time and before any start punch of the next day still
// belong to it, so a night shift's departure the next morning counts. Without a departure the shift ends
// at its last card. A day adds its shift's length less `lunch`, and never less than nothing.
int worked_minutes(std::span<const CardTime> cards, Date first, Date last, int lunch);

}  // namespace kestrel::reports
