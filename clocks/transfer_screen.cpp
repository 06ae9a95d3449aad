// TR: the import form, the transfer through the work table "TAXREF" into the time cards, and the list of what
// was left out.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalog/rows.h"
#include "catalog/table_run.h"
#include "catalog/tables.h"
#include "clocks/clocks.h"
#include "clocks/transfer.h"
#include "foundation/dos/error.h"
#include "foundation/screen/helpers.h"
#include "foundation/ui/browse.h"
#include "foundation/ui/form.h"
#include "foundation/value/text.h"
#include "shell/dialogs.h"
#include "shell/session.h"

namespace kestrel::clocks {

namespace {

constexpr const char* kRunSetup = ": run SU to set up the transfer";

// The work table's leading fields (those cut from a line) and where the links are.
LineCut line_cut(const db::WorkArea& x) {
  LineCut cut;
  const auto& fields = x.fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const db::FieldDef& f = fields[i];
    if (f.name == "DATE" && f.type == 'D') break;
    const int at = static_cast<int>(cut.fields.size());
    cut.fields.emplace_back(f.name, f.len);
    if (f.name == "RECID") cut.recid = at;
    if (f.name == "BADGE") cut.badge = at;
    if (f.name == "TIME") cut.time = at;
    if (f.name == "PUNCH") cut.punch = at;
    if (f.name == "JOBCLASS") cut.jobclass = at;
  }
  if (cut.recid < 0 || cut.badge < 0 || cut.time < 0 || cut.punch < 0)
    throw std::runtime_error("TAXREF lacks one of RECID, BADGE, TIME, PUNCH" + std::string(kRunSetup));
  return cut;
}

Lookups table_lookups(db::WorkArea& badges, db::WorkArea& staff) {
  Lookups l;
  l.badge = [&badges, rows = std::make_shared<catalog::rows::TableRows<catalog::rows::Badge>>(badges)](
                const std::string& badge) -> std::optional<BadgeHolder> {
    if (!badges.seek(Value::chr(badge))) return std::nullopt;
    const catalog::rows::Badge b = rows->read();
    if (trim(b.badgenum) != badge) return std::nullopt;
    return BadgeHolder{b.status, b.socsecnum};
  };
  l.employee = [&staff, rows = std::make_shared<catalog::rows::TableRows<catalog::rows::Employee>>(staff)](
                   const std::string& socsecnum) -> std::optional<Employee> {
    const std::string key = trim(socsecnum);
    if (key.empty() || !staff.seek(Value::chr(key))) return std::nullopt;
    const catalog::rows::Employee e = rows->read();
    if (trim(e.socsecnum) != key) return std::nullopt;
    return Employee{e.status, e.job_class};
  };
  return l;
}

// The work table holds the accepted punches until the next transfer; it is written anew in one pass.
void write_work_table(Host& host, const std::vector<db::FieldDef>& fields, const LineCut& cut,
                      const std::vector<ClockPunch>& punches) {
  db::DbfWriter w(host.resolve("TAXREF", "DBF"), fields, host.today());
  const std::vector<db::FieldDef>& f = w.fields();
  auto index = [&f](std::string_view name) {
    for (size_t i = 0; i < f.size(); ++i)
      if (f[i].name == name) return static_cast<int>(i);
    return -1;
  };
  const int date = index("DATE"), ssn = index("SOCSECNUM"), hr = index("ACTHR"), mi = index("ACTMIN"),
            job = index("JOBCLASS");
  auto put = [&f](std::string& rec, int i, const Value& v) {
    if (i >= 0)
      db::encode_field(f[static_cast<size_t>(i)], v, rec.data() + f[static_cast<size_t>(i)].offset, nullptr);
  };
  std::string rec;
  for (const ClockPunch& p : punches) {
    rec = w.blank_record();
    for (size_t i = 0; i < cut.fields.size(); ++i) put(rec, static_cast<int>(i), Value::chr(p.values[i]));
    put(rec, cut.punch, Value::chr(p.punch));
    put(rec, date, Value::date(p.date));
    put(rec, ssn, Value::chr(p.socsecnum));
    put(rec, hr, Value::chr(p.hour()));
    put(rec, mi, Value::chr(p.minute()));
    put(rec, job, Value::chr(p.jobclass));
    w.add(rec.data());
  }
  w.commit();
}

// The card keys already in the time cards for the employees and days of `punches`: one seek per employee and
// a walk over that employee's cards of those days.
std::unordered_set<std::string> existing_keys(db::WorkArea& cards, const std::vector<ClockPunch>& punches) {
  std::unordered_set<std::string> keys;
  if (punches.empty()) return keys;
  Date first = punches.front().date, last = punches.front().date;
  std::vector<std::string> staff;
  for (const ClockPunch& p : punches) {
    first = std::min(first, p.date);
    last = std::max(last, p.date);
    staff.push_back(p.socsecnum);
  }
  std::sort(staff.begin(), staff.end());
  staff.erase(std::unique(staff.begin(), staff.end()), staff.end());
  const int ssn = cards.field_index("SOCSECNUM"), date = cards.field_index("DATE"),
            hr = cards.field_index("ACTHR"), mi = cards.field_index("ACTMIN"),
            punch = cards.field_index("PUNCH");
  const std::string last_day = last.dtos();
  for (std::string s : staff) {
    s.resize(11, ' ');
    cards.seek(Value::chr(s + first.dtos()), true);
    for (; !cards.eof() && cards.raw(ssn) == s && cards.raw(date) <= last_day; cards.skip(1)) {
      std::string key(cards.raw(ssn));
      key.append(cards.raw(date)).append(cards.raw(hr)).append(cards.raw(mi)).append(cards.raw(punch));
      keys.insert(std::move(key));
    }
  }
  return keys;
}

// Appends the accepted punches to the time cards in one write. A punch whose card is there already (same
// employee, date, time and punch), or that an earlier line of the file gave already, is left out, so a file
// transferred twice adds nothing the second time. Cards without a time code get "REG".
size_t append_cards(db::WorkArea& cards, const std::vector<ClockPunch>& punches,
                    std::vector<LeftOut>& left_out) {
  const std::unordered_set<std::string> existing = existing_keys(cards, punches);
  // Every key once, in one buffer; sorted by key and line, the first of equal keys is the one kept.
  constexpr size_t kKey = 24;
  std::string keys;
  keys.reserve(punches.size() * kKey);
  for (const ClockPunch& p : punches) keys += card_key(p);
  auto key = [&keys](size_t i) { return std::string_view(keys).substr(i * kKey, kKey); };
  std::vector<size_t> order(punches.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&key](size_t a, size_t b) {
    const int c = key(a).compare(key(b));
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<bool> keep(punches.size(), false);
  for (size_t i = 0; i < order.size(); ++i) {
    const bool repeated = i > 0 && key(order[i]) == key(order[i - 1]);
    keep[order[i]] = !repeated && existing.count(std::string(key(order[i]))) == 0;
  }

  const std::vector<db::FieldDef>& f = cards.fields();
  auto field = [&f, &cards](std::string_view name) {
    return f[static_cast<size_t>(cards.field_index(name))];
  };
  const db::FieldDef ssn = field("SOCSECNUM"), date = field("DATE"), hr = field("ACTHR"),
                     mi = field("ACTMIN"), punch = field("PUNCH"), job = field("JOBCLASS"),
                     code = field("TIMECODE");
  size_t record_length = 1;
  for (const db::FieldDef& d : f) record_length += static_cast<size_t>(d.len);
  std::string records;
  std::string rec(record_length, ' ');
  auto put = [&rec](const db::FieldDef& d, const Value& v) {
    db::encode_field(d, v, rec.data() + d.offset, nullptr);
  };
  size_t added = 0;
  for (size_t i = 0; i < punches.size(); ++i) {
    const ClockPunch& p = punches[i];
    if (!keep[i]) {
      left_out.push_back({p.badge, "already in the time cards", p.line});
      continue;
    }
    std::fill(rec.begin(), rec.end(), ' ');
    put(punch, Value::chr(p.punch));
    put(ssn, Value::chr(p.socsecnum));
    put(date, Value::date(p.date));
    put(job, Value::chr(p.jobclass));
    put(hr, Value::chr(p.hour()));
    put(mi, Value::chr(p.minute()));
    put(code, Value::chr("REG"));
    records += rec;
    ++added;
  }
  cards.append_records(records);
  const int timecode = cards.field_index("TIMECODE");
  cards.set_order(0);
  for (cards.go_top(); !cards.eof(); cards.skip(1)) {
    if (cards.raw(timecode).find_first_not_of(' ') == std::string_view::npos)
      cards.put(timecode, Value::chr("REG"));
  }
  cards.set_order(1);
  cards.flush();
  return added;
}

void show_left_out(Host& host, const TransferSummary& s) {
  const std::string summary =
      std::to_string(s.added) + " punches transferred, " + std::to_string(s.left_out.size()) + " left out";
  if (s.left_out.empty()) {
    shell::error_box(host, summary);
    return;
  }
  Screen& scr = host.screen();
  scr.set_colour(shell::colour(host, "YELBLU"));
  scr.clear_rect(5, 0, 24, 79);
  scr.say(23, 2, summary);
  scr.say(24, 2, "Esc to return to the clock menu");
  MemoryRowSource rows(static_cast<long>(s.left_out.size()));
  std::vector<BrowseColumn> cols(1);
  cols[0].heading = "Left out of the transfer (badge, reason, line of the file)";
  cols[0].value = [&rows, &s] { return s.left_out[static_cast<size_t>(rows.recno() - 1)]; };
  cols[0].width = 76;
  BrowseOptions opts;
  opts.heading_sep = "\xC4";
  opts.user = [&host](int mode, int) {
    return mode == browse::kException && host.keyboard().last_key() == 27 ? browse::kEnd : browse::kGoOn;
  };
  newcurs(scr, 32, 0);
  run_browse(host.keyboard(), 5, 2, 22, 77, rows, cols, opts);
}

}  // namespace

TransferSummary transfer_text(Host& host, std::string_view text, Date first_date) {
  TransferSummary summary;
  host.db().close_all();
  if (!std::filesystem::exists(host.resolve("TAXREF", "DBF")))
    throw std::runtime_error("The transfer table TAXREF is missing" + std::string(kRunSetup));
  db::WorkArea& x = catalog::use(host, 1, "TAXREF", {.exclusive = true, .with_indexes = false});
  const LineCut cut = line_cut(x);
  ReadPunches read = read_punches(text, cut, first_date);
  if (read.punches.empty() && read.left_out.empty()) {
    host.db().close_all();
    throw std::runtime_error("The file holds no punches (lines of record kind A)");
  }
  // TAXREF and the time cards change together or not at all.
  catalog::TableRun run(host, "clock transfer");
  db::WorkArea& staff = catalog::use(host, 2, "PERSNL", {.exclusive = true});
  db::WorkArea& badges = catalog::use(host, 3, "TABADGE", {.exclusive = true});
  std::vector<LeftOut> left_out = std::move(read.left_out);
  std::vector<ClockPunch> accepted =
      check_badges(std::move(read.punches), table_lookups(badges, staff), left_out);
  staff.close();
  badges.close();
  const std::vector<db::FieldDef> work_fields = x.fields();
  x.close();
  write_work_table(host, work_fields, cut, accepted);
  db::WorkArea& cards = catalog::use(host, 1, "TACARDS", {.exclusive = true});
  summary.added = append_cards(cards, accepted, left_out);
  run.commit();
  for (const LeftOut& l : left_out)
    summary.left_out.push_back((l.badge.empty() ? std::string("(no badge)") : l.badge) + " " + l.reason +
                               " (line " + std::to_string(l.line) + ")");
  return summary;
}

bool transfer_cards(Host& host) {
  Screen& scr = host.screen();
  Value name = Value::chr(std::string(12, ' '));
  Value first = Value::date(host.today());
  scr.say(20, 22, "Enter IMPORT file name           ");
  scr.say(21, 22, "Enter first date to be processed ");
  scr.say(22, 23, "(eg TACARDS.TXT  10/01/90)");
  Form form(host.keyboard());
  form.add(
      20, 55, "MFILE", [&name] { return name; }, [&name](const Value& v) { name = v; });
  form.add(
      21, 55, "MDATE", [&first] { return first; }, [&first](const Value& v) { first = v; });
  newcurs(scr, 6, 7);
  form.read({.pivot_year = host.today().year()});
  newcurs(scr, 32, 0);

  std::string typed = name.str();
  typed.resize(12, ' ');
  std::filesystem::path path;
  try {
    if (!trim(typed).empty()) path = host.dos().host_path(trim(typed));
  } catch (const dos::DosError&) {
    path.clear();
  }
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    shell::error_box(host, "Import file " + typed + " not found");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  shell::waiton(host, std::string("Transferring time cards ..."));
  TransferSummary summary;
  try {
    summary = transfer_text(host, contents.str(), first.date());
  } catch (const std::runtime_error& e) {
    shell::waitoff(host);
    host.db().close_all();
    shell::err_msg(host, e.what());
    return true;
  }
  shell::waitoff(host);
  show_left_out(host, summary);
  return true;
}

}  // namespace kestrel::clocks
