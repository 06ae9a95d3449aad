// The employee screens over a master of 100,000 employees (both indexes): the list opened on its first
// page, the list paged down 100 pages, and the master printout in each of its three orders to a file
// printer. The keys are scripted on the virtual terminal, as a user would type them.
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_BENCH=ON
//   cmake --build build-rel --target employees_bench && build-rel/bench/employees_bench
//
// "read_bytes" is what the process read from its files during one run of the screen (/proc/self/io,
// rchar): the list must read the rows it shows, not the table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "catalog/tables.h"
#include "employees/employees.h"
#include "employees/register.h"
#include "shell/validators.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "foundation/term/virtual_terminal.h"
#include "shell/session.h"

namespace kestrel::employees {
namespace {

namespace fs = std::filesystem;

constexpr int kEmployees = 100'000;
const Date kToday = Date::from_ymd(2024, 3, 7);
const Date kWeekEnd = Date::from_ymd(2024, 3, 9);

Value C(std::string s) {
  return Value::chr(std::move(s));
}

long long bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return 0;
}

std::string ssn(int i) {
  char b[12];
  std::snprintf(b, sizeof b, "%03d-%02d-%04d", 100 + i / 1000000 % 900, i / 10000 % 100, i % 10000);
  return b;
}

// The data directory: one company, two workrules, two job classes and the master, its indexes built once
// the records are in.
class Data {
 public:
  Data() {
    dir_ = fs::temp_directory_path() / ("kestrel_employees_bench_" + std::to_string(::getpid()));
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
         {"FORCERUN", Value::logical(true)}});
    add(*host, "TAWORK", {{"CODE", C("01")}, {"DESCR", C("Day shift")}, {"WR_TIM_ACT", Value::num(15)}});
    add(*host, "TAWORK", {{"CODE", C("02")}, {"DESCR", C("Night shift")}, {"WR_TIM_ACT", Value::num(6)}});
    add(*host, "TAJOBC", {{"CODE", C("CLERK")}, {"DESCR", C("Clerk")}});
    add(*host, "TAJOBC", {{"CODE", C("DRIVER")}, {"DESCR", C("Driver")}});
    {
      db::WorkArea& mas = catalog::use(*host, 1, "PERSNL", {.with_indexes = false});
      for (int i = 0; i < kEmployees; ++i) {
        mas.append_blank();
        mas.put("SOCSECNUM", C(ssn(i)));
        mas.put("FNAME", C("First" + std::to_string(i)));
        mas.put("LNAME", C("Name" + std::to_string((i * 7919) % 99991)));
        mas.put("WORKRULE", C(i % 3 == 0 ? "02" : "01"));
        mas.put("JOB_CLASS", C(i % 2 == 0 ? "CLERK" : "DRIVER"));
        mas.put("COMPANY", C("AAA"));
        mas.put("STATUS", C("A"));
        mas.put("TYPE", C("F"));
        mas.put("STREET", C(std::to_string(i) + " Main St"));
        mas.put("CITY", C("Springfield"));
        mas.put("STATE", C("IL"));
        mas.put("ZIP", C("62701-0000"));
        mas.put("RATE", Value::num(11.5));
        mas.put("HIREDATE", Value::date(Date::from_ymd(2020, 1, 15)));
      }
      mas.close();
    }
    // The indexes are built from their key texts when they are missing.
    for (const char* ntx : {"TAMSSN", "PERSNL"}) fs::remove(host->resolve(ntx, "NTX"));
    catalog::use(*host, 1, "PERSNL").close();
  }
  ~Data() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A signed-on session of company AAA with the employee module registered.
  std::unique_ptr<Host> make_host() const {
    HostOptions o;
    o.data_dir = dir_;
    o.settings = dos::fixed_settings({{"KESTREL_PRINTER", printer_.string()}, {"KESTREL_PRINTER_RAW", "1"}});
    o.clock = [] {
      std::tm tm{};
      tm.tm_year = 2024 - 1900;
      tm.tm_mon = 2;
      tm.tm_mday = 7;
      tm.tm_hour = 10;
      tm.tm_isdst = -1;
      return std::chrono::system_clock::from_time_t(std::mktime(&tm));
    };
    return std::make_unique<Host>(std::move(o));
  }
  std::unique_ptr<Host> session() const {
    auto host = make_host();
    host->db_settings().deleted = true;
    shell::declare_session(*host);
    db::WorkArea& mem = catalog::use(*host, 1, "TNAMEM", {.alias = "MEM"});
    mem.seek(C("AAA"));
    shell::set_session_text(*host, "COMP", "AAA");
    shell::load_session(*host);
    host->db().close_all();
    catalog::use(*host, 1, "PERSNL");
    shell::register_shell(*host);
    register_employees(*host);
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

// Runs the employee list with `keys` typed after the selection window's two Enters; the list is left with
// Esc. The top row of the list must show `first_expected` before the Esc.
void run_list(benchmark::State& state, const std::string& keys, const std::string& first_expected) {
  auto host = data().session();
  long long read = 0;
  for (auto _ : state) {
    std::string top;
    VirtualTerminal& vt = *host->virtual_terminal();
    vt.type("{Enter}{Enter}" + keys);
    vt.then([&] { top = host->screen().row_text(8).substr(2, 11); });
    vt.type("{Esc}");
    const long long before = bytes_read();
    tamain(*host);
    read = bytes_read() - before;
    if (top != first_expected) state.SkipWithError(("the list shows " + top + " on top").c_str());
  }
  state.counters["read_bytes"] = static_cast<double>(read);
}

void BM_ListFirstPage(benchmark::State& state) {
  run_list(state, "", ssn(0));
}
BENCHMARK(BM_ListFirstPage)->Unit(benchmark::kMillisecond);

// Twelve rows a page (rows 8 to 19 under the heading): 100 pages on, the top row is employee 1,200.
void BM_ListPageDown100(benchmark::State& state) {
  std::string keys;
  for (int i = 0; i < 100; ++i) keys += "{PgDn}";
  run_list(state, keys, ssn(1200));
}
BENCHMARK(BM_ListPageDown100)->Unit(benchmark::kMillisecond);

// F3 from the list, the selection's defaults, sort order `order`; the report goes to the printer file.
void BM_MasterPrintout(benchmark::State& state) {
  auto host = data().session();
  const std::string order = std::to_string(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(data().printer());
    VirtualTerminal& vt = *host->virtual_terminal();
    vt.type("{Enter}{Enter}{F3}{Enter}{Enter}{Ctrl+Y}" + order + "{Enter}{Esc}");
    state.ResumeTiming();
    tamain(*host);
  }
  const auto size = fs::file_size(data().printer());
  // An employee prints three lines of which the main one is the longest: far more than 100 bytes each.
  if (size < static_cast<std::uintmax_t>(kEmployees) * 100) state.SkipWithError("the printout is short");
  state.counters["printout_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_MasterPrintout)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace kestrel::employees

BENCHMARK_MAIN();
