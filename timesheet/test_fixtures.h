// Small fixtures shared by the time sheet and period close tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "timesheet/memory_tables.h"
#include "timesheet/records.h"

namespace kestrel::timesheet {

// Readable failures for the records the tests compare.
inline void PrintTo(const SheetLine& l, std::ostream* os) {
  *os << "{" << l.socsecnum << "|" << l.timecode << "|" << l.jobclass << "| " << l.hours << " h, " << l.cost
      << "}";
}
inline void PrintTo(const Schedule& s, std::ostream* os) {
  *os << "{" << s.socsecnum << " " << s.date[0].dtoc() << ".." << s.date[6].dtoc() << "}";
}

namespace fixture {

inline constexpr const char* kSmith = "123-45-6789";
inline constexpr const char* kJones = "234-56-7890";

inline Date day(int y, int m, int d) {
  return Date::from_ymd(y, m, d);
}
// The week of the fixtures: Sunday 01/07/90 to Saturday 01/13/90.
inline Date sun() {
  return day(1990, 1, 7);
}
inline Date mon() {
  return day(1990, 1, 8);
}
inline Date tue() {
  return day(1990, 1, 9);
}
inline Date wed() {
  return day(1990, 1, 10);
}
inline Date sat() {
  return day(1990, 1, 13);
}

// A validated card: actual and adjusted time both `hhmm` ("07:00").
inline Card card(Date date, std::string_view hhmm, char punch, std::string job = "CLERK",
                 std::string code = "REG", std::string ssn = kSmith) {
  Card c;
  c.socsecnum = std::move(ssn);
  c.date = date;
  c.acthr = c.adjhr = std::string(hhmm.substr(0, 2));
  c.actmin = c.adjmin = std::string(hhmm.substr(3, 2));
  c.punch = std::string(1, punch);
  c.jobclass = pad(job, kJobClassWidth);
  c.timecode = pad(code, kTimeCodeWidth);
  return c;
}

// Daily hours 8, weekly 40, lunch required with a 30-minute break, lunch not paid, daily overtime band 1 over
// 8 up to 12 under "OT1" (1.5), Monday differential 0.50, weekly overtime under "WOT" (0.5).
inline Workrule workrule() {
  Workrule w;
  w.code = "01";
  w.descr = "Day shift";
  w.wr_wk_hr = 40;
  w.wr_wk_dal = 8;
  w.wr_brk_dur = 30;
  w.wr_lnch_rq = "Y";
  w.wr_pd_lnch = "N";
  w.wr_dly_pay = "Y";
  w.wr_mon_dif = 0.50;
  w.wr_use_ot = "Y";
  w.bands[0] = {8, 12, "OT1"};
  w.wr_wk_ot = "WOT";
  w.wr_roll_s = true;
  return w;
}

inline Employee employee(std::string ssn, std::string lname, std::string fname, std::string company = "ABC",
                         std::string job = "CLERK", double rate = 10.00, std::string wr = "01") {
  Employee e;
  e.socsecnum = std::move(ssn);
  e.lname = std::move(lname);
  e.fname = std::move(fname);
  e.company = std::move(company);
  e.job_class = pad(job, kJobClassWidth);
  e.rate = rate;
  e.workrule = std::move(wr);
  e.status = "A";
  return e;
}

inline Company company(std::string code, double curperd = 5, double numperd = 52) {
  Company c;
  c.company = std::move(code);
  c.asofdt = sat();
  c.curperd = curperd;
  c.numperd = numperd;
  c.forcerun = true;
  c.gohead = "2";
  c.prthead = "Kestrel Test Company";
  return c;
}

// Code tables, the workrule above, company ABC and the employee Smith (rate 10.00, own class CLERK).
inline MemoryTables tables() {
  MemoryTables t;
  t.tatcode = {{"REG", "Regular", 1.0, "R"},
               {"OT1", "Overtime", 1.5, "O"},
               {"DT ", "Double time", 2.0, "O"},
               {"WOT", "Weekly overtime", 0.5, "O"},
               {"SIC", "Sick", 0.75, "S"}};
  t.tajobc = {{"CLERK ", "Clerical work", 9.00}, {"WELDER", "Welding", 12.00}, {"LABOR ", "Labour", 8.00}};
  t.tawork = {workrule()};
  t.tnamem = {company("ABC")};
  t.persnl = {employee(kSmith, "Smith", "John")};
  return t;
}

inline SheetLine line(std::string code, std::string job, double hours, double cost,
                      std::string ssn = kSmith) {
  return {pad(ssn, kSocsecnumWidth), pad(code, kTimeCodeWidth), pad(job, kJobClassWidth), hours, cost};
}

}  // namespace fixture
}  // namespace kestrel::timesheet
