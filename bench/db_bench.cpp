// Table engine against SQLite on the same work, in one process: a 1,000,000-card time-card table indexed on
// socsecnum+dtos(date)+acthr+actmin+punch (build, random seeks, a full pass in key order), 100,000 employee
// appends with two indexes attached, and opening a table with its index. Prints both times and their ratio.
//
// Fair to SQLite:
//  - every statement is prepared once and every column is bound (no SQL text per row);
//  - the seeks and the ordered pass each run inside one read transaction, not one per statement;
//  - both engines get the same page cache budget: SQLite's cache_size is set to the bytes the table engine
//    may cache per index file (both figures are printed). The table engine reads records, and index pages
//    missing from its cache, through the operating system's file cache (records and pages read out of order
//    through a read-only mapping of the file), so SQLite may too (mmap_size over the whole file), and it
//    sorts an index build in memory as the table engine does (temp_store=MEMORY);
//  - the appends are at equal durability: the table engine holds appended records back (at most 256 KB
//    before a write) and its index pages in its cache, and ends with a flush to disk (the held records
//    written, then fdatasync of the table and both indexes); SQLite's run in one transaction ended by a
//    commit that syncs, once with the rollback journal and once with WAL, both with synchronous=FULL;
//  - the index keys are compiled from their stored text by the same compiler the reindex uses
//  (Host::key_expr),
//    not written by hand; SQLite indexes the same columns.
//
// The decoded pass reads, for every record in record order (skip(1) from the top), all 13 fields through
// WorkArea::record (the record in place, each field a FieldRef of the kind the table decided once for the
// field: no Value built, no heap work): SOCSECNUM, ACTHR, ACTMIN, ADJHR, ADJMIN, PUNCH, JOBCLASS, TIMECODE,
// OVERRIDE, FLAG1 and FLAG2 as text tested for blanks (blanks, tabs, CRs and LFs: the texts of two to eight
// bytes as the word that ends with them, the one-byte PUNCH by its byte, SOCSECNUM by its first byte, then
// whole words of blanks; byte by byte where a blank or control byte starts a text that is not all blanks),
// DATE decoded to year, month and day (digits checked, the calendar day checked; no day number, which EMPTY()
// does not need), PROCFLG decoded to true or false; it counts the fields that are not empty (printed).
// SQLite's pass steps every row and asks the byte length of all 13 columns. Each pass is a function of its
// own. The pass is also given in MB/s of the table file beside a plain read of the same file.
//
//   db_bench [records] [appends]     (defaults 1000000 and 100000; files go to a temporary directory;
//                                     KESTREL_BENCH_KEEP=<dir> keeps a copy of them in <dir>/db-<records>)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/db/workarea.h"
#include "foundation/host.h"

using namespace kestrel;
using namespace kestrel::db;

namespace {

using Timer = std::chrono::steady_clock;

double seconds_since(Timer::time_point t0) {
  return std::chrono::duration<double>(Timer::now() - t0).count();
}

// Bytes this process has read through read calls so far.
long long bytes_read() {
  std::ifstream in("/proc/self/io");
  std::string k;
  long long v = 0;
  while (in >> k >> v)
    if (k == "rchar:") return v;
  return -1;
}

// KESTREL_BENCH_KEEP=<dir>: the tables and indexes as the run leaves them are copied to <dir>/<name> (unless
// that exists), so that two builds' files can be compared byte for byte.
void keep_once(const std::filesystem::path& data, const std::string& name) {
  const char* keep = std::getenv("KESTREL_BENCH_KEEP");
  if (keep == nullptr || *keep == '\0') return;
  const std::filesystem::path to = std::filesystem::path(keep) / name;
  if (std::filesystem::exists(to)) return;
  std::filesystem::create_directories(to);
  for (const auto& e : std::filesystem::directory_iterator(data))
    if (e.is_regular_file() && e.path().extension() != ".sqlite")
      std::filesystem::copy_file(e.path(), to / e.path().filename());
}

struct Card {
  std::string ssn, date, hr, mn, punch;
  std::string key() const { return ssn + date + hr + mn + punch; }
};

std::string ssn_of(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d-%02d-%04d", 100 + n % 900, n / 900 % 100, n % 10000);
  return buf;
}

std::vector<Card> make_cards(int n) {
  std::mt19937 rng(42);
  std::vector<Card> cards;
  cards.reserve(static_cast<size_t>(n));
  int employees = std::max(1, n / 100);
  for (int i = 0; i < n; ++i) {
    Card c;
    c.ssn = ssn_of(static_cast<int>(rng() % static_cast<unsigned>(employees)) * 7919 % 1000000);
    c.date = Date::from_ymd(2026, 3, 1 + static_cast<int>(rng() % 28)).dtos();
    char hm[8];
    std::snprintf(hm, sizeof hm, "%02u%02u", static_cast<unsigned>(rng() % 24),
                  static_cast<unsigned>(rng() % 60));
    c.hr = std::string(hm, 2);
    c.mn = std::string(hm + 2, 2);
    c.punch = std::string(1, "19 B2"[rng() % 5]);
    cards.push_back(std::move(c));
  }
  return cards;
}

const std::vector<FieldDef> kCardFields = {
    {"SOCSECNUM", 'C', 11, 0}, {"DATE", 'D', 8, 0},     {"ACTHR", 'C', 2, 0}, {"ACTMIN", 'C', 2, 0},
    {"ADJHR", 'C', 2, 0},      {"ADJMIN", 'C', 2, 0},   {"PUNCH", 'C', 1, 0}, {"JOBCLASS", 'C', 6, 0},
    {"TIMECODE", 'C', 3, 0},   {"OVERRIDE", 'C', 3, 0}, {"FLAG1", 'C', 2, 0}, {"FLAG2", 'C', 2, 0},
    {"PROCFLG", 'L', 1, 0}};

void write_cards(const std::filesystem::path& file, const std::vector<Card>& cards) {
  DbfWriter w(file, kCardFields, Date::from_ymd(2026, 3, 14));
  std::string rec = w.blank_record();
  for (const Card& c : cards) {
    std::string r =
        " " + c.ssn + c.date + c.hr + c.mn + c.hr + c.mn + c.punch + "CLERK " + "REG" + "   " + "    " + "F";
    std::copy(r.begin(), r.end(), rec.begin());
    w.add(rec.data());
  }
  w.commit();
}

const char* const kCardKey = "socsecnum+dtos(date)+acthr+actmin+punch";

struct Person {
  std::string ssn, fname, lname;
};

std::vector<Person> make_people(int n) {
  std::mt19937 rng(7);
  static const char* kFirst[] = {"MARY", "JOHN", "ANA", "WEI", "OLGA", "PETER", "AISHA", "CARLOS"};
  static const char* kLast[] = {"SMITH", "JONES", "GARCIA", "NGUYEN", "MUELLER", "ROSSI", "KOWALSKI", "KIM"};
  std::vector<Person> p;
  for (int i = 0; i < n; ++i)
    p.push_back({ssn_of(static_cast<int>(rng() % 1000000)), kFirst[rng() % 8] + std::to_string(rng() % 100),
                 kLast[rng() % 8] + std::to_string(rng() % 1000)});
  return p;
}

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void exec(sqlite3* db, const char* sql) {
  check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

struct Row {
  const char* what;
  double ours, sqlite;
};

void bind(sqlite3_stmt* st, int col, const std::string& v) {
  sqlite3_bind_text(st, col, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql);
  return st;
}

const char* const kPersnlColumns =
    "(socsecnum TEXT, fname TEXT, lname TEXT, workrule TEXT, job_class TEXT, company TEXT, status TEXT, "
    "type TEXT, recflag INTEGER, street TEXT, city TEXT, state TEXT, zip TEXT, rate REAL, hiredate TEXT)";

// The 100,000 appends into a fresh PERSNL with its two indexes, in one transaction whose commit syncs.
double sqlite_appends(sqlite3* db, const std::vector<Person>& people, const char* journal_mode) {
  exec(db, "DROP TABLE IF EXISTS persnl");
  exec(db, (std::string("PRAGMA journal_mode=") + journal_mode).c_str());
  exec(db, "PRAGMA synchronous=FULL");
  exec(db, (std::string("CREATE TABLE persnl") + kPersnlColumns).c_str());
  exec(db, "CREATE INDEX tamssn ON persnl(socsecnum)");
  exec(db, "CREATE INDEX persnl_name ON persnl(lname, fname)");
  sqlite3_stmt* ins = prepare(db, "INSERT INTO persnl VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  const std::string fixed[] = {"01", "CLERK", "ABC", "A", "F"};
  const std::string place[] = {"12 MAIN STREET", "SPRINGFIELD", "IL", "62701-0001"};
  const std::string hired = "20200501";
  auto t0 = Timer::now();
  exec(db, "BEGIN");
  for (const Person& e : people) {
    bind(ins, 1, e.ssn);
    bind(ins, 2, e.fname);
    bind(ins, 3, e.lname);
    for (int i = 0; i < 5; ++i) bind(ins, 4 + i, fixed[i]);
    sqlite3_bind_int(ins, 9, 1);
    for (int i = 0; i < 4; ++i) bind(ins, 10 + i, place[i]);
    sqlite3_bind_double(ins, 14, 17.25);
    bind(ins, 15, hired);
    check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  exec(db, "COMMIT");
  double t = seconds_since(t0);
  sqlite3_finalize(ins);
  exec(db, "PRAGMA journal_mode=DELETE");
  return t;
}

// Every field of every record decoded in place and tested for EMPTY(), in record order: the fields that are
// not empty. A function of its own (as SQLite's pass below), so that its counter is not one of main's many
// variables kept in memory.
[[gnu::noinline]] uint64_t decoded_pass_over(WorkArea& a) {
  uint64_t decoded = 0;
  const int nf = a.field_count();
  for (a.go_top(); !a.eof(); a.skip(1)) {
    const RecordRef r = a.record();
    for (int f = 0; f < nf; ++f) decoded += !r[f].is_empty();
  }
  return decoded;
}

// SQLite's pass: every row stepped, the byte length of all 13 columns asked; the columns that are not empty.
[[gnu::noinline]] uint64_t sqlite_pass(sqlite3_stmt* sel) {
  uint64_t decoded = 0;
  while (sqlite3_step(sel) == SQLITE_ROW)
    for (int f = 0; f < 13; ++f) decoded += sqlite3_column_bytes(sel, f) > 0;
  return decoded;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int appends = argc > 2 ? std::atoi(argv[2]) : 100000;
  std::string tmpl = (std::filesystem::temp_directory_path() / "kestrel-db-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::filesystem::path dir = tmpl;
  std::printf("%d time cards, %d employee appends, files in %s\n", n, appends, dir.c_str());

  std::vector<Card> cards = make_cards(n);
  std::vector<Person> people = make_people(appends);
  std::mt19937 rng(1);
  std::vector<int> probe(static_cast<size_t>(n));
  for (int& p : probe) p = static_cast<int>(rng() % static_cast<unsigned>(n));
  write_cards(dir / "TACARDS.DBF", cards);
  std::vector<Row> rows;

  // --- The table engine -----------------------------------------------------------------------------------
  HostOptions ho;
  ho.data_dir = dir;
  Host host(std::move(ho));
  WorkAreas& areas = host.db();
  const size_t cache_bytes = areas.settings().index_cache_pages * static_cast<size_t>(kNtxPage);
  double build, seeks, scan, decoded_pass, append, open_time;
  uint64_t decoded = 0, q_decoded = 0;
  long long open_bytes;
  uint64_t found = 0, scanned = 0;
  {
    WorkArea& a = areas.select(1);
    a.open("tacards");
    auto t0 = Timer::now();
    a.create_index("tassn", host.key_expr(kCardKey));
    build = seconds_since(t0);

    t0 = Timer::now();
    for (int i : probe) found += a.seek(Value::chr(cards[static_cast<size_t>(i)].key()));
    seeks = seconds_since(t0);

    t0 = Timer::now();
    for (a.go_top(); !a.eof(); a.skip(1)) scanned += a.raw(0)[0] != ' ';
    scan = seconds_since(t0);

    a.set_order(0);
    t0 = Timer::now();
    decoded = decoded_pass_over(a);
    decoded_pass = seconds_since(t0);
    a.close();
  }
  {
    areas.create("persnl", {{"SOCSECNUM", 'C', 11, 0},
                            {"FNAME", 'C', 15, 0},
                            {"LNAME", 'C', 20, 0},
                            {"WORKRULE", 'C', 2, 0},
                            {"JOB_CLASS", 'C', 6, 0},
                            {"COMPANY", 'C', 3, 0},
                            {"STATUS", 'C', 2, 0},
                            {"TYPE", 'C', 1, 0},
                            {"RECFLAG", 'L', 1, 0},
                            {"STREET", 'C', 30, 0},
                            {"CITY", 'C', 15, 0},
                            {"STATE", 'C', 2, 0},
                            {"ZIP", 'C', 10, 0},
                            {"RATE", 'N', 7, 3},
                            {"HIREDATE", 'D', 8, 0}});
    WorkArea& p = areas.select(1);
    p.open("persnl");
    p.create_index("persnl", host.key_expr("lname+fname"));
    p.create_index("tamssn", host.key_expr("socsecnum"));
    p.close_indexes();
    p.open_index("tamssn", host.key_expr("socsecnum"));
    p.open_index("persnl", host.key_expr("lname+fname"));
    Value hired = Value::date(Date::from_ymd(2020, 5, 1));
    auto t0 = Timer::now();
    for (const Person& e : people) {
      p.append_blank();
      p.put(0, Value::chr(e.ssn));
      p.put(1, Value::chr(e.fname));
      p.put(2, Value::chr(e.lname));
      p.put(3, Value::chr("01"));
      p.put(4, Value::chr("CLERK"));
      p.put(5, Value::chr("ABC"));
      p.put(6, Value::chr("A"));
      p.put(7, Value::chr("F"));
      p.put(8, Value::logical(true));
      p.put(9, Value::chr("12 MAIN STREET"));
      p.put(10, Value::chr("SPRINGFIELD"));
      p.put(11, Value::chr("IL"));
      p.put(12, Value::chr("62701-0001"));
      p.put(13, Value::num(17.25, 7, 3));
      p.put(14, hired);
    }
    p.flush();  // the table and both indexes synced to disk
    append = seconds_since(t0);
    p.close();
  }
  {
    const int times = 200;
    long long b0 = bytes_read();
    auto t0 = Timer::now();
    for (int i = 0; i < times; ++i) {
      WorkArea& a = areas.select(1);
      a.open("tacards");
      a.open_index("tassn", host.key_expr(kCardKey));
      scanned += a.raw(0)[0] != ' ';
      a.close();
    }
    open_time = seconds_since(t0) / times;
    open_bytes = (bytes_read() - b0) / times;
  }

  // --- SQLite ---------------------------------------------------------------------------------------------
  double q_build, q_seeks, q_scan, q_decoded_pass, q_append_rollback, q_append_wal, q_open;
  long long q_open_bytes;
  uint64_t q_found = 0, q_scanned = 0;
  const std::string db_path = (dir / "bench.sqlite").string();
  const std::string cache_pragma = "PRAGMA cache_size=-" + std::to_string(cache_bytes / 1024) +
                                   "; PRAGMA mmap_size=4294967296; PRAGMA temp_store=MEMORY";
  const char* const kOrdered = "SELECT * FROM tacards ORDER BY socsecnum, date, acthr, actmin, punch";
  {
    sqlite3* db;
    check(sqlite3_open(db_path.c_str(), &db), db, "open");
    exec(db, cache_pragma.c_str());
    exec(db,
         "CREATE TABLE tacards(socsecnum TEXT, date TEXT, acthr TEXT, actmin TEXT, adjhr TEXT, adjmin TEXT, "
         "punch TEXT, jobclass TEXT, timecode TEXT, override TEXT, flag1 TEXT, flag2 TEXT, procflg INTEGER)");
    exec(db, "BEGIN");
    sqlite3_stmt* ins = prepare(db, "INSERT INTO tacards VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    const std::string job = "CLERK", code = "REG", empty;
    for (const Card& c : cards) {
      const std::string* v[] = {&c.ssn,   &c.date, &c.hr, &c.mn,  &c.hr,  &c.mn,
                                &c.punch, &job,    &code, &empty, &empty, &empty};
      for (int i = 0; i < 12; ++i) bind(ins, i + 1, *v[i]);
      sqlite3_bind_int(ins, 13, 0);
      check(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(db, "COMMIT");

    auto t0 = Timer::now();
    exec(db, "CREATE INDEX tassn ON tacards(socsecnum, date, acthr, actmin, punch)");
    q_build = seconds_since(t0);

    sqlite3_stmt* sel = prepare(db,
                                "SELECT rowid, * FROM tacards WHERE socsecnum=? AND date=? AND acthr=? AND "
                                "actmin=? AND punch=? LIMIT 1");
    t0 = Timer::now();
    exec(db, "BEGIN");
    for (int i : probe) {
      const Card& c = cards[static_cast<size_t>(i)];
      const std::string* v[] = {&c.ssn, &c.date, &c.hr, &c.mn, &c.punch};
      for (int k = 0; k < 5; ++k) bind(sel, k + 1, *v[k]);
      if (sqlite3_step(sel) == SQLITE_ROW) q_found += sqlite3_column_bytes(sel, 1) > 0;
      sqlite3_reset(sel);
    }
    exec(db, "COMMIT");
    q_seeks = seconds_since(t0);
    sqlite3_finalize(sel);

    sel = prepare(db, "SELECT * FROM tacards");
    t0 = Timer::now();
    exec(db, "BEGIN");
    q_decoded = sqlite_pass(sel);
    sqlite3_reset(sel);
    exec(db, "COMMIT");
    q_decoded_pass = seconds_since(t0);
    sqlite3_finalize(sel);

    sel = prepare(db, kOrdered);
    t0 = Timer::now();
    exec(db, "BEGIN");
    while (sqlite3_step(sel) == SQLITE_ROW) q_scanned += sqlite3_column_text(sel, 0)[0] != ' ';
    sqlite3_reset(sel);
    exec(db, "COMMIT");
    q_scan = seconds_since(t0);
    sqlite3_finalize(sel);

    q_append_rollback = sqlite_appends(db, people, "DELETE");
    q_append_wal = sqlite_appends(db, people, "WAL");
    sqlite3_close(db);
  }
  {
    const int times = 200;
    long long b0 = bytes_read();
    auto t0 = Timer::now();
    for (int i = 0; i < times; ++i) {
      sqlite3* db;
      check(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
      exec(db, cache_pragma.c_str());
      sqlite3_stmt* sel = prepare(db, kOrdered);
      if (sqlite3_step(sel) == SQLITE_ROW) q_scanned += sqlite3_column_text(sel, 0)[0] != ' ';
      sqlite3_finalize(sel);
      sqlite3_close(db);
    }
    q_open = seconds_since(t0) / times;
    q_open_bytes = (bytes_read() - b0) / times;
  }

  rows.push_back({"build index TASSN (s)", build, q_build});
  rows.push_back({"random seeks (s)", seeks, q_seeks});
  rows.push_back({"full pass in key order (s)", scan, q_scan});
  rows.push_back({"pass, every field decoded (s)", decoded_pass, q_decoded_pass});
  rows.push_back({"PERSNL appends, rollback (s)", append, q_append_rollback});
  rows.push_back({"PERSNL appends, WAL (s)", append, q_append_wal});
  rows.push_back({"open table + index (ms)", open_time * 1000, q_open * 1000});
  std::printf("page cache: Kestrel %zu KiB per index file, SQLite %zu KiB per connection (mmap_size 4 GiB)\n",
              cache_bytes / 1024, cache_bytes / 1024);
  std::printf("\n%-32s %12s %12s %14s\n", "", "Kestrel", "SQLite", "SQLite/Kestrel");
  for (const Row& r : rows)
    std::printf("%-32s %12.4f %12.4f %13.2fx\n", r.what, r.ours, r.sqlite, r.sqlite / r.ours);
  std::printf(
      "\nseeks found %llu / %llu (SQLite %llu); records passed %llu (SQLite %llu); fields not empty %llu\n",
      static_cast<unsigned long long>(found), static_cast<unsigned long long>(probe.size()),
      static_cast<unsigned long long>(q_found), static_cast<unsigned long long>(scanned),
      static_cast<unsigned long long>(q_scanned), static_cast<unsigned long long>(decoded));
  {
    std::vector<char> block(64 * 1024);
    const double mb = static_cast<double>(std::filesystem::file_size(dir / "TACARDS.DBF")) / 1e6;
    auto t0 = Timer::now();
    std::FILE* f = std::fopen((dir / "TACARDS.DBF").c_str(), "rb");
    while (f && std::fread(block.data(), 1, block.size(), f) > 0) {
    }
    if (f) std::fclose(f);
    const double plain = seconds_since(t0);
    std::printf("card table %.1f MB: decoded pass %.0f MB/s, plain read %.0f MB/s%s\n", mb, mb / decoded_pass,
                mb / plain, decoded == 0 || q_decoded == 0 ? " (no field held anything)" : "");
  }
  std::printf("bytes read per open: Kestrel %lld, SQLite %lld (table file %llu bytes, index %llu bytes)\n",
              open_bytes, q_open_bytes,
              static_cast<unsigned long long>(std::filesystem::file_size(dir / "TACARDS.DBF")),
              static_cast<unsigned long long>(std::filesystem::file_size(dir / "TASSN.NTX")));
  keep_once(dir, "db-" + std::to_string(n));
  std::filesystem::remove_all(dir);
  return 0;
}
