// Test and benchmark fixtures over real tables: an empty data directory filled with the records of a
// MemoryTables, and readers that give the tables back as plain records for comparison.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalog/tables.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "timesheet/memory_tables.h"
#include "timesheet/table_data.h"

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

// A Host on `dir` with a virtual terminal, the printer writing to PRINTER.PRN there and a fixed clock.
inline std::unique_ptr<Host> make_host(const std::filesystem::path& dir) {
  HostOptions o;
  o.data_dir = dir;
  o.settings = dos::fixed_settings({{"KESTREL_PRINTER", (dir / "PRINTER.PRN").string()}});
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
