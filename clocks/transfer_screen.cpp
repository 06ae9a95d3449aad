// TR: the import form, the transfer through the work table "TAXREF" into the time cards, and the list of what
// was left out.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/table_run.h"
#include "catalog/tables.h"
#include "clocks/clocks.h"
#include "clocks/transfer.h"
#include "foundation/dos/error.h"
#include "foundation/screen/helpers.h"
#include "foundation/ui/browse.h"
#include "foundation/ui/form.h"
#include "shell/dialogs.h"
#include "shell/session.h"

namespace kestrel::clocks {

namespace {

std::string trim(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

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
  l.badge = [&badges](const std::string& badge) -> std::optional<BadgeHolder> {
    if (!badges.seek(Value::chr(badge)) || trim(badges.get("BADGENUM").str()) != badge) return std::nullopt;
    return BadgeHolder{badges.get("STATUS").str(), badges.get("SOCSECNUM").str()};
  };
  l.employee = [&staff](const std::string& socsecnum) -> std::optional<Employee> {
    const std::string key = trim(socsecnum);
    if (key.empty() || !staff.seek(Value::chr(key)) || trim(staff.get("SOCSECNUM").str()) != key)
      return std::nullopt;
    return Employee{staff.get("STATUS").str(), staff.get("JOB_CLASS").str()};
  };
  return l;
}

void fill_work_table(db::WorkArea& x, const LineCut& cut, const std::vector<ClockPunch>& punches) {
  x.zap();
  const int date = x.field_index("DATE"), ssn = x.field_index("SOCSECNUM"), hr = x.field_index("ACTHR"),
            mi = x.field_index("ACTMIN"), job = x.field_index("JOBCLASS");
  for (const ClockPunch& p : punches) {
    x.append_blank();
    for (size_t i = 0; i < cut.fields.size(); ++i) x.put(static_cast<int>(i), Value::chr(p.values[i]));
    x.put(cut.punch, Value::chr(p.punch));
    x.put(date, Value::date(p.date));
    x.put(ssn, Value::chr(p.socsecnum));
    x.put(hr, Value::chr(p.hour()));
    x.put(mi, Value::chr(p.minute()));
    if (job >= 0) x.put(job, Value::chr(p.jobclass));
  }
  x.flush();
}

// Appends the accepted punches to the time cards. A punch whose card is there already (same employee, date,
// time and punch) is left out, so a file transferred twice adds nothing the second time. Cards without a time
// code get "REG".
size_t append_cards(db::WorkArea& cards, const std::vector<ClockPunch>& punches, std::vector<LeftOut>& left_out) {
  const int ssn = cards.field_index("SOCSECNUM"), date = cards.field_index("DATE"), hr = cards.field_index("ACTHR"),
            mi = cards.field_index("ACTMIN"), punch = cards.field_index("PUNCH"),
            job = cards.field_index("JOBCLASS"), code = cards.field_index("TIMECODE");
  size_t added = 0;
  for (const ClockPunch& p : punches) {
    if (cards.seek(Value::chr(card_key(p)))) {
      left_out.push_back({p.badge, "already in the time cards", p.line});
      continue;
    }
    cards.append_blank();
    cards.put(punch, Value::chr(p.punch));
    cards.put(ssn, Value::chr(p.socsecnum));
    cards.put(date, Value::date(p.date));
    cards.put(job, Value::chr(p.jobclass));
    cards.put(hr, Value::chr(p.hour()));
    cards.put(mi, Value::chr(p.minute()));
    cards.put(code, Value::chr("REG"));
    ++added;
  }
  cards.set_order(0);
  for (cards.go_top(); !cards.eof(); cards.skip(1)) {
    if (cards.raw(code).find_first_not_of(' ') == std::string_view::npos) cards.put(code, Value::chr("REG"));
  }
  cards.set_order(1);
  cards.flush();
  return added;
}

void show_left_out(Host& host, const TransferSummary& s) {
  const std::string summary = std::to_string(s.added) + " punches transferred, " + std::to_string(s.left_out.size()) +
                              " left out";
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
  std::vector<ClockPunch> accepted = check_badges(std::move(read.punches), table_lookups(badges, staff), left_out);
  staff.close();
  badges.close();
  std::stable_sort(accepted.begin(), accepted.end(),
                   [](const ClockPunch& a, const ClockPunch& b) { return a.line < b.line; });
  fill_work_table(x, cut, accepted);
  x.close();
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
  form.add(20, 55, "MFILE", [&name] { return name; }, [&name](const Value& v) { name = v; });
  form.add(21, 55, "MDATE", [&first] { return first; }, [&first](const Value& v) { first = v; });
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
