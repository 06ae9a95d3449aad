#include "reports/overtime.h"

#include <algorithm>

namespace kestrel::reports {

namespace {

bool yes(std::string_view flag) {
  return !flag.empty() && (flag[0] == 'Y' || flag[0] == 'y');
}

}  // namespace

int unpaid_lunch(std::string_view lnch_rq, std::string_view pd_lnch, int brk_dur) {
  return yes(lnch_rq) && !yes(pd_lnch) ? brk_dur : 0;
}

int worked_minutes(std::span<const CardTime> cards, Date first, Date last, int lunch) {
  if (first.empty() || last.empty() || last < first) return 0;
  const size_t n = cards.size();
  // The shift of the day before the range may reach into its first morning: it is walked (and not
  // counted) so that its cards are not taken for the first day's own shift.
  size_t pos = 0;
  int total = 0;
  for (Date day = first - 1; day <= last; day = day + 1) {
    while (pos < n && cards[pos].date < day) ++pos;
    size_t i = pos;
    while (i < n && cards[i].date == day && cards[i].punch == '9') ++i;
    if (i >= n || cards[i].date != day) continue;
    const int begin = cards[i].minutes;
    size_t j = i;
    while (cards[j].punch != '9' && j + 1 < n) {
      const CardTime& next = cards[j + 1];
      const bool same_day = next.date == day;
      const bool next_morning = next.date == day + 1 && next.punch != '1' && next.minutes < begin;
      if (!same_day && !next_morning) break;
      ++j;
    }
    const int end = cards[j].minutes + (cards[j].date == day ? 0 : 1440);
    pos = j + 1;
    if (day >= first) total += std::max(0, end - begin - lunch);
  }
  return total;
}

}  // namespace kestrel::reports
