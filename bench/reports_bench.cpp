// The ad hoc reports over 10,000 employees with 280,000 time cards (four punches a day for seven days) and
// 10,000 schedules: the approaching-overtime list, the employee listing of every card and the weekly Gantt
// chart, each to a file printer. The keys are scripted on the virtual terminal, as a user would type them.
//
//   cmake --build build --target reports_bench && build/bench/reports_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "catalog/tables.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "foundation/term/virtual_terminal.h"
#include "reports/register.h"
#include "reports/reports.h"
#include "shell/session.h"
#include "shell/validators.h"

namespace kestrel::reports {
namespace {

namespace fs = std::filesystem;

constexpr int kEmployees = 10'000;
const Date kToday = Date::from_ymd(2024, 3, 9);
const Date kWeekEnd = Date::from_ymd(2024, 3, 9);

Value C(std::string s) {
  return Value::chr(std::move(s));
}

std::string ssn(int i) {
  char b[12];
  std::snprintf(b, sizeof b, "%03d-%02d-%04d", 100 + i / 1000000 % 900, i / 10000 % 100, i % 10000);
  return b;
}

std::string two(int n) {
  n %= 100;
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

class Data {
 public:
  Data() {
    dir_ = fs::temp_directory_path() / ("kestrel_reports_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    printer_ = dir_ / "printout.txt";
    auto host = make_host();
    catalog::install(dir_, *catalog::make_table_sink(*host),
                     {.today = kToday, .password = std::string("x"), .demo_data = false});
    add(*host, "TNAMEM",
        {{"COMPANY", C("AAA")},
         {"ASOFDT", Value::date(kWeekEnd)},
         {"PRTHEAD", C("KESTREL BENCH COMPANY")},
         {"CORPACC", Value::logical(true)},
         {"BARCODE", C("*")}});
    add(*host, "TAWORK",
        {{"CODE", C("01")}, {"WR_LNCH_RQ", C("Y")}, {"WR_PD_LNCH", C("N")}, {"WR_BRK_DUR", Value::num(30)}});
    add(*host, "TAWORK", {{"CODE", C("02")}, {"WR_LNCH_RQ", C("N")}});
    {
      db::WorkArea& mas = catalog::use(*host, 1, "PERSNL", {.with_indexes = false});
      db::WorkArea& cards = catalog::use(*host, 2, "TACARDS", {.with_indexes = false});
      db::WorkArea& sched = catalog::use(*host, 3, "TASCHED", {.with_indexes = false});
      for (int i = 0; i < kEmployees; ++i) {
        mas.append_blank();
        mas.put("SOCSECNUM", C(ssn(i)));
        mas.put("FNAME", C("First" + std::to_string(i)));
        mas.put("LNAME", C("Name" + std::to_string((i * 7919) % 99991)));
        mas.put("WORKRULE", C(i % 3 == 0 ? "02" : "01"));
        mas.put("COMPANY", C("AAA"));
        const int start = 6 + i % 17;  // day, evening and night shifts
        sched.append_blank();
        sched.put("SOCSECNUM", C(ssn(i)));
        for (int d = 0; d < 7; ++d) {
          const Date day = kWeekEnd - 6 + d;
          const std::string n = std::to_string(d + 1);
          sched.put("DATE" + n, Value::date(day));
          sched.put("T" + n + "1", C(two(start) + ":00"));
          sched.put("T" + n + "2", C(two((start + 8) % 24) + ":30"));
          sched.put("COD" + n, C("REG"));
          sched.put("JOB" + n, C("CLERK"));
          const struct {
            int hour, minute;
            const char* punch;
          } punches[] = {{start, 2, "1"}, {start + 4, 0, " "}, {start + 4, 30, " "}, {start + 8, 31, "9"}};
          for (const auto& p : punches) {
            cards.append_blank();
            cards.put("SOCSECNUM", C(ssn(i)));
            cards.put("DATE", Value::date(p.hour >= 24 ? day + 1 : day));
            cards.put("ACTHR", C(two(p.hour % 24)));
            cards.put("ACTMIN", C(two(p.minute)));
            cards.put("ADJHR", C(two(p.hour % 24)));
            cards.put("ADJMIN", C(two(p.minute)));
            cards.put("PUNCH", C(p.punch));
            cards.put("JOBCLASS", C("CLERK"));
            cards.put("TIMECODE", C("REG"));
          }
        }
      }
      host->db().close_all();
    }
    // The indexes are built from their key texts when they are missing.
    for (const char* ntx : {"TAMSSN", "PERSNL", "TASSN", "SCSSN"}) fs::remove(host->resolve(ntx, "NTX"));
    for (const char* table : {"PERSNL", "TACARDS", "TASCHED"}) catalog::use(*host, 1, table).close();
  }
  ~Data() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::unique_ptr<Host> make_host() const {
    HostOptions o;
    o.data_dir = dir_;
    o.settings = dos::fixed_settings({{"KESTREL_PRINTER", printer_.string()}, {"KESTREL_PRINTER_RAW", "1"}});
    o.clock = [] {
      std::tm tm{};
      tm.tm_year = 2024 - 1900;
      tm.tm_mon = 2;
      tm.tm_mday = 9;
      tm.tm_hour = 10;
      tm.tm_isdst = -1;
      return std::chrono::system_clock::from_time_t(std::mktime(&tm));
    };
    return std::make_unique<Host>(std::move(o));
  }
  // A signed-on session of company AAA with the reports and the validation functions registered.
  std::unique_ptr<Host> session() const {
    auto host = make_host();
    host->db_settings().deleted = true;
    shell::declare_session(*host);
    db::WorkArea& mem = catalog::use(*host, 1, "TNAMEM", {.alias = "MEM"});
    mem.seek(C("AAA"));
    shell::set_session_text(*host, "COMP", "AAA");
    shell::load_session(*host);
    host->db().close_all();
    shell::register_shell(*host);
    register_reports(*host);
    return host;
  }
  const fs::path& printer() const { return printer_; }

 private:
  static void add(Host& host, const std::string& table,
                  std::initializer_list<std::pair<const char*, Value>> fields) {
    db::WorkArea& a = catalog::use(host, 20, table);
    a.append_blank();
    for (const auto& [name, v] : fields) a.put(name, v);
    a.close();
  }

  fs::path dir_;
  fs::path printer_;
};

Data& data() {
  static Data d;
  return d;
}

// Runs report `name` with `keys` typed into its selection; the printout must be at least `min_bytes`.
void run_report(benchmark::State& state, const char* name, const std::string& keys,
                std::uintmax_t min_bytes) {
  auto host = data().session();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(data().printer());
    host->virtual_terminal()->type(keys);
    state.ResumeTiming();
    host->call(name);
  }
  const auto size = fs::exists(data().printer()) ? fs::file_size(data().printer()) : 0;
  if (size < min_bytes) state.SkipWithError("the printout is short");
  state.counters["printout_bytes"] = static_cast<double>(size);
}

// 40 hours, every workrule and company, by name: every employee is listed.
void BM_ApproachingOvertime(benchmark::State& state) {
  run_report(state, "APPOVT", "40{Enter}{Enter}AY", static_cast<std::uintmax_t>(kEmployees) * 60);
}
BENCHMARK(BM_ApproachingOvertime)->Unit(benchmark::kMillisecond);

// Every card of every employee up to today.
void BM_EmployeeListing(benchmark::State& state) {
  run_report(state, "EMPLST", "{Enter}{Enter}{Enter}{Enter}",
             static_cast<std::uintmax_t>(kEmployees) * 28 * 100);
}
BENCHMARK(BM_EmployeeListing)->Unit(benchmark::kMillisecond);

// The weekly Gantt chart of every schedule.
void BM_WeeklyGantt(benchmark::State& state) {
  run_report(state, "EMPSHED", "{Enter}{Enter}GALLY", static_cast<std::uintmax_t>(kEmployees) * 8 * 40);
}
BENCHMARK(BM_WeeklyGantt)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel::reports

BENCHMARK_MAIN();
