// The records the time sheet and the period close read and write, as plain data.
//
// Character fields keep the text the table gives (codes padded with blanks to their width); comparisons of
// codes ignore trailing blanks, so "REG" and "REG " name the same time code.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/value/text.h"
#include "foundation/value/value.h"

namespace kestrel::timesheet {

inline constexpr int kSocsecnumWidth = 11;
inline constexpr int kTimeCodeWidth = 3;
inline constexpr int kJobClassWidth = 6;
inline constexpr int kWorkruleWidth = 2;
inline constexpr int kCompanyWidth = 3;

// "TACARDS": one punch.
struct Card {
  std::string socsecnum;
  Date date;
  std::string acthr, actmin;  // actual time, two characters each
  std::string adjhr, adjmin;  // adjusted time: what is paid
  char punch = ' ';  // '1' start, '9' end, ' ' lunch, 'B' break, '2' job or time code change, '4' clock
  std::string jobclass;
  std::string timecode;
  std::string override_code;  // OVERRIDE
  std::string flag1, flag2;
  bool procflg = false;
};

// One daily overtime band of a workrule: hours above `over` and at most `under` are paid under `factor`.
struct OtBand {
  double over = 0;     // WR_OT_OVRn
  double under = 0;    // WR_OT_UNRn
  std::string factor;  // WR_OT_FCTn, a time code
};

// "TAWORK": the fields the time sheet and the period close use. A default-constructed workrule is what a
// missing code reads as: zero numbers, blank texts.
struct Workrule {
  std::string code;
  std::string descr;
  double wr_wk_hr = 0;     // weekly hours before weekly overtime
  double wr_wk_dal = 0;    // daily hours before daily overtime
  double wr_brk_dur = 0;   // lunch break in minutes
  bool wr_roll_s = false;  // schedules roll on at the period close
  std::string wr_lnch_rq;  // "N": lunch punches not required (blank counts as required)
  std::string wr_pd_lnch;  // "Y": lunch is paid
  std::string wr_dly_pay;  // "Y": weekday differentials apply
  double wr_sun_dif = 0, wr_mon_dif = 0, wr_tue_dif = 0, wr_wed_dif = 0, wr_thu_dif = 0, wr_fri_dif = 0,
         wr_sat_dif = 0;  // differential amount per hour of each weekday
  std::string wr_use_ot;  // "Y": daily overtime bands apply
  std::array<OtBand, 3> bands;
  std::string wr_wk_ot;  // time code of weekly overtime

  // A numeric field by its table name ("WR_MON_DIF", case-blind); nullopt when the workrule has no such
  // numeric field.
  std::optional<double> number_field(std::string_view name) const;
};

// "TATCODE".
struct TimeCode {
  std::string code;
  std::string descr;
  double factor = 0;  // pay multiplier
  std::string type;
};

// "TAJOBC".
struct JobClass {
  std::string code;
  std::string descr;
  double rate = 0;
};

// "PERSNL": the fields used here.
struct Employee {
  std::string socsecnum;
  std::string fname;
  std::string lname;
  std::string workrule;
  std::string job_class;
  std::string company;
  std::string status;
  double rate = 0;
};

// "TASHEET" and "TAHIST" (and "TEMP" and the year archives): hours and cost per employee, time code and job
// class.
struct SheetLine {
  std::string socsecnum;
  std::string timecode;
  std::string jobclass;
  double hours = 0;
  double cost = 0;

  bool operator==(const SheetLine&) const = default;
};

// "TNAMEM": the company fields the time sheet and the close use.
struct Company {
  std::string company;
  Date asofdt;            // week-end date of the current week
  double numperd = 0;     // periods in the year
  double curperd = 0;     // current period
  bool forcerun = false;  // "Force VR/TS?"
  std::string gohead;     // "VR/TS Status": "0", "1" or "2"
  bool corpacc = false;   // "Corporate Access?"
  std::string prthead;    // report heading

  bool operator==(const Company&) const = default;
};

// "TASCHED": the seven days of an employee's weekly schedule; the other fields are carried unchanged.
struct Schedule {
  std::string socsecnum;
  std::array<Date, 7> dates;  // DATE1 to DATE7

  bool operator==(const Schedule&) const = default;
};


}  // namespace kestrel::timesheet
