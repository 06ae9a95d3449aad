// The rows the validation run reads and writes, as plain data. Texts hold the field's characters; the run
// pads or cuts them to the field's width where width matters (keys, printing), so callers may leave them
// short.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "foundation/value/text.h"
#include "foundation/value/value.h"

namespace kestrel::validation {

// Field widths of the tables the run touches.
inline constexpr size_t kSsnWidth = 11;
inline constexpr size_t kTimePartWidth = 2;
inline constexpr size_t kJobWidth = 6;
inline constexpr size_t kCodeWidth = 3;
inline constexpr size_t kFlagWidth = 2;
inline constexpr size_t kLnameWidth = 20;
inline constexpr size_t kFnameWidth = 15;

// One punch of "TACARDS". `recno` is the record it came from (0 for a card not yet stored).
struct Card {
  int recno = 0;
  std::string socsecnum;
  Date date;
  std::string acthr, actmin;  // actual time, two characters each
  std::string adjhr, adjmin;  // adjusted time after grace and rounding
  std::string punch;          // "1", "9", " " (lunch), "B", "2", or anything else (printed only)
  std::string jobclass;
  std::string timecode;
  std::string override_code;  // the OVERRIDE field
  std::string flag1, flag2;
  bool procflg = false;
};

// The key of index "TASSN": socsecnum+dtos(date)+acthr+actmin+punch, each part at its field width.
std::string tassn_key(const Card& card);

// The "TAWORK" fields the run uses. A default-constructed workrule is what a missing code gives: zero numbers
// and blank texts.
struct Workrule {
  std::string code;
  std::string wr_sk_edit;  // "Y": exceptions print but never make an error line
  double wr_wk_hr = 0;     // weekly hours
  double wr_wk_dal = 0;    // daily hours
  double wr_tim_act = 0;   // time unit
  double wr_dayrd = 0;     // daily round
  std::string wr_strt_hr, wr_strt_mi, wr_end_hr, wr_end_mi;
  double wr_min_pnc = 0;   // minimal punches
  double wr_brk_dur = 0;   // break duration, minutes
  std::string wr_lnch_rq;  // lunch punch required unless "N"
  std::string wr_pd_lnch;  // "Y": lunch is paid
  double wr_arri_f = 0, wr_arri_l = 0, wr_lnch_gr = 0, wr_dept_f = 0, wr_dept_l = 0;
};

// One "TASCHED" record. Index 0..6 of each array is day slot 1..7: `t1` holds Tn1 (start, "HH:MM"), `t2` Tn2
// (end), then CODn, WRITn and JOBn.
struct Schedule {
  std::string socsecnum;
  std::array<Date, 7> date{};
  std::array<std::string, 7> t1{}, t2{}, cod{}, job{};
  std::array<bool, 7> writ{};
};

// The "PERSNL" fields the run uses.
struct Employee {
  std::string socsecnum;
  std::string lname, fname;
  std::string company;
  std::string workrule;
  std::string job_class;
};

struct Holiday {
  Date date;
  std::string descr;
};

struct JobClass {
  std::string code;
  std::string descr;
  double rate = 0;
};

// The two "TNAMEM" fields the run reads and writes.
struct CompanyRecord {
  std::string company;
  std::string gohead;     // "VR/TS Status": "0", "1" or "2"
  bool forcerun = false;  // "Force VR/TS?"
};


}  // namespace kestrel::validation
