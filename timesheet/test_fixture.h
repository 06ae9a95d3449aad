// The fixtures of the time sheet and period close tests (and their benchmarks): small records in memory
// tables, and an empty data directory filled with the records of a MemoryTables, with readers that give the
// tables back as plain records for comparison.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/tables.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "timesheet/memory_tables.h"
#include "timesheet/records.h"
#include "timesheet/table_data.h"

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

// Test and benchmark fixtures over real tables: an empty data directory filled with the records of a
// MemoryTables, and readers that give the tables back as plain records for comparison.
namespace kestrel::timesheet::fixture {

// A fresh directory removed again at the end.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& tag) {
    static std::atomic<int> n{0};
    path = std::filesystem::temp_directory_path() /
           ("kestrel-ts2-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// A Host on `dir` with a virtual terminal, the printer writing to PRINTER.PRN there, a fixed clock and the
// further `settings`.
inline std::unique_ptr<Host> make_host(const std::filesystem::path& dir,
                                       std::map<std::string, std::string, std::less<>> settings = {}) {
  HostOptions o;
  o.data_dir = dir;
  settings.insert_or_assign("KESTREL_PRINTER", (dir / "PRINTER.PRN").string());
  o.settings = dos::fixed_settings(std::move(settings));
  o.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(632'000'000)); };
  return std::make_unique<Host>(std::move(o));
}

namespace detail {
inline void put_text(db::WorkArea& a, std::string_view f, const std::string& v) {
  a.put(f, Value::chr(v));
}
inline void put_sheet(db::WorkArea& a, const SheetLine& l) {
  put_text(a, "SOCSECNUM", l.socsecnum);
  put_text(a, "TIMECODE", l.timecode);
  put_text(a, "JOBCLASS", l.jobclass);
  a.put("HOURS", Value::num(l.hours));
  a.put("COST", Value::num(l.cost));
}
}  // namespace detail

// Appends every record of `t` to the tables of the host's data directory (installed empty before).
inline void load(Host& host, const MemoryTables& t) {
  using detail::put_text;
  db::WorkArea& mem = catalog::use(host, 0, "TNAMEM");
  for (const Company& c : t.tnamem) {
    mem.append_blank();
    put_text(mem, "COMPANY", c.company);
    mem.put("ASOFDT", Value::date(c.asofdt));
    mem.put("NUMPERD", Value::num(c.numperd));
    mem.put("CURPERD", Value::num(c.curperd));
    mem.put("FORCERUN", Value::logical(c.forcerun));
    put_text(mem, "GOHEAD", c.gohead);
    mem.put("CORPACC", Value::logical(c.corpacc));
    put_text(mem, "PRTHEAD", c.prthead);
  }
  db::WorkArea& p = catalog::use(host, 0, "PERSNL");
  for (const Employee& e : t.persnl) {
    p.append_blank();
    put_text(p, "SOCSECNUM", e.socsecnum);
    put_text(p, "FNAME", e.fname);
    put_text(p, "LNAME", e.lname);
    put_text(p, "WORKRULE", e.workrule);
    put_text(p, "JOB_CLASS", e.job_class);
    put_text(p, "COMPANY", e.company);
    put_text(p, "STATUS", e.status);
    p.put("RATE", Value::num(e.rate));
  }
  db::WorkArea& c = catalog::use(host, 0, "TACARDS");
  for (const Card& k : t.tacards) {
    c.append_blank();
    put_text(c, "SOCSECNUM", k.socsecnum);
    c.put("DATE", Value::date(k.date));
    put_text(c, "ACTHR", k.acthr);
    put_text(c, "ACTMIN", k.actmin);
    put_text(c, "ADJHR", k.adjhr);
    put_text(c, "ADJMIN", k.adjmin);
    put_text(c, "PUNCH", k.punch);
    put_text(c, "JOBCLASS", k.jobclass);
    put_text(c, "TIMECODE", k.timecode);
  }
  db::WorkArea& w = catalog::use(host, 0, "TAWORK");
  for (const Workrule& r : t.tawork) {
    w.append_blank();
    put_text(w, "CODE", r.code);
    put_text(w, "DESCR", r.descr);
    w.put("WR_WK_HR", Value::num(r.wr_wk_hr));
    w.put("WR_WK_DAL", Value::num(r.wr_wk_dal));
    w.put("WR_BRK_DUR", Value::num(r.wr_brk_dur));
    w.put("WR_ROLL_S", Value::logical(r.wr_roll_s));
    put_text(w, "WR_LNCH_RQ", r.wr_lnch_rq);
    put_text(w, "WR_PD_LNCH", r.wr_pd_lnch);
    put_text(w, "WR_DLY_PAY", r.wr_dly_pay);
    const double difs[] = {r.wr_sun_dif, r.wr_mon_dif, r.wr_tue_dif, r.wr_wed_dif,
                           r.wr_thu_dif, r.wr_fri_dif, r.wr_sat_dif};
    const char* days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    for (int i = 0; i < 7; ++i) w.put(std::string("WR_") + days[i] + "_DIF", Value::num(difs[i]));
    put_text(w, "WR_USE_OT", r.wr_use_ot);
    for (int k = 0; k < 3; ++k) {
      const std::string n = std::to_string(k + 1);
      w.put("WR_OT_OVR" + n, Value::num(r.bands[static_cast<size_t>(k)].over));
      w.put("WR_OT_UNR" + n, Value::num(r.bands[static_cast<size_t>(k)].under));
      put_text(w, "WR_OT_FCT" + n, r.bands[static_cast<size_t>(k)].factor);
    }
    put_text(w, "WR_WK_OT", r.wr_wk_ot);
  }
  db::WorkArea& tc = catalog::use(host, 0, "TATCODE");
  for (const TimeCode& x : t.tatcode) {
    tc.append_blank();
    put_text(tc, "CODE", x.code);
    put_text(tc, "DESCR", x.descr);
    tc.put("FACTOR", Value::num(x.factor));
    put_text(tc, "TYPE", x.type);
  }
  db::WorkArea& jc = catalog::use(host, 0, "TAJOBC");
  for (const JobClass& x : t.tajobc) {
    jc.append_blank();
    put_text(jc, "CODE", x.code);
    put_text(jc, "DESCR", x.descr);
    jc.put("RATE", Value::num(x.rate));
  }
  db::WorkArea& sh = catalog::use(host, 0, "TASHEET");
  for (const SheetLine& l : t.tasheet) {
    sh.append_blank();
    detail::put_sheet(sh, l);
  }
  db::WorkArea& hi = catalog::use(host, 0, "TAHIST");
  for (const SheetLine& l : t.tahist) {
    hi.append_blank();
    detail::put_sheet(hi, l);
  }
  db::WorkArea& sc = catalog::use(host, 0, "TASCHED");
  for (const Schedule& s : t.tasched) {
    sc.append_blank();
    put_text(sc, "SOCSECNUM", s.socsecnum);
    for (int i = 0; i < 7; ++i)
      sc.put("DATE" + std::to_string(i + 1), Value::date(s.date[static_cast<size_t>(i)]));
  }
  host.db().close_all();
}

// An empty data directory at `dir` holding the records of `t`.
inline void install_with(const std::filesystem::path& dir, const MemoryTables& t, Date today) {
  auto host = make_host(dir);
  catalog::install(dir, *catalog::make_table_sink(*host), {.today = today, .demo_data = false});
  host->db().close_all();
  load(*host, t);
}

// The visible records of a table holding time sheet records, in the order of its first index (or natural
// order for a table without one).
inline std::vector<SheetLine> sheet_table(Host& host, std::string_view name) {
  SeekSettings s(host);
  db::WorkArea& a = catalog::find_table(name) ? catalog::use(host, 0, name) : host.db().select(0);
  if (!a.used()) a.open(name, db::OpenOptions::exclusive_use(true));
  std::vector<SheetLine> out = catalog::rows::TableRows<SheetLine>(a, "TAHIST").all();
  a.close();
  return out;
}

}  // namespace kestrel::timesheet::fixture
