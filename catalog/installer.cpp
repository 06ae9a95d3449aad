// The installer's orchestration: refuses a directory that already holds data, gathers the records of each
// directory (system texts, code tables, holidays, clocks, the demo companies) and writes them through the
// sink, then the sample clock files.
#include "catalog/installer.h"

#include <fstream>
#include <set>

#include "catalog/install_parts.h"
#include "catalog/password.h"
#include "catalog/system_texts.h"
#include "foundation/value/text.h"

namespace kestrel::catalog {
namespace fs = std::filesystem;
using namespace install_detail;
namespace {

// Help texts and the history notice belong in every data directory, the practice one too.
void add_system_texts(TableRecords& out) {
  for (std::string_view line : history_notice()) {
    out["TEXT"].push_back(RecordBuilder(table("TEXT")).c("CODE", "HIST").c("TEXT", std::string(line)).done());
  }
  const HelpWindow& w = kHelpWindow;
  for (const HelpTopic& h : help_topics()) {
    std::string text;
    for (char ch : h.text) {
      if (ch == '\n') text += '\r';
      text += ch;
    }
    out["HELP"].push_back(RecordBuilder(table("HELP"))
                              .c("PROCNAME", std::string(h.procedure))
                              .c("FIELDNAME", std::string(h.field))
                              .c("TITLE", std::string(h.title))
                              .m("TEXT", std::move(text))
                              .n("TOPROW", w.top)
                              .n("LT_COL", w.left)
                              .n("BOTROW", w.bottom)
                              .n("RT_COL", w.right)
                              .n("BOXNO", w.box)
                              .n("BOXCOLOR", w.box_colour)
                              .n("TITCOLOR", w.title_colour)
                              .n("TXTCOLOR", w.text_colour)
                              .done());
  }
}

// ---------------------------------------------------------------------------------------------------------
// Writing

// The file names an installation writes into one directory, upper case.
std::set<std::string> installed_file_names() {
  std::set<std::string> names = {kClockFile};
  for (const TableSpec& t : tables()) {
    if (!t.installed()) continue;
    names.insert(std::string(t.name) + ".DBF");
    names.insert(std::string(t.name) + ".DBT");
    for (const IndexSpec& ix : t.indexes) names.insert(std::string(ix.file) + ".NTX");
  }
  return names;
}

void refuse_existing(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) return;
  if (!fs::is_directory(dir, ec)) throw InstallError(dir.string() + " exists and is not a directory");
  const std::set<std::string> names = installed_file_names();
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = upper(e.path().filename().string());
    if (names.count(name) != 0) {
      throw InstallError("The data directory " + dir.string() + " already holds " +
                         e.path().filename().string() +
                         "; the installation does not overwrite existing data");
    }
  }
}

void write_tables(const fs::path& dir, TableSink& sink, const TableRecords& records) {
  for (const TableSpec& t : tables()) {
    if (!t.installed()) continue;
    sink.create_table(dir / std::string(t.name), t);
    if (auto it = records.find(t.name); it != records.end()) {
      for (const Record& r : it->second) sink.append_record(r);
    }
    for (const IndexSpec& ix : t.indexes) {
      if (ix.use != IndexUse::kWork) sink.create_index(dir / std::string(ix.file), ix);
    }
    sink.close_table();
  }
}

void write_text_file(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw InstallError("Cannot write " + file.string());
}

void make_directory(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw InstallError("Cannot create the data directory " + dir.string() + ": " + ec.message());
}

}  // namespace

void install(const fs::path& dir, TableSink& sink, const InstallOptions& options) {
  if (options.today.empty()) throw InstallError("The installation needs today's date");
  const std::string password = options.password ? *options.password : demo_password();
  if (static_cast<int>(normalise_password(password).size()) > kPasswordBoxWidth) {
    throw InstallError("The demo password is longer than the " + std::to_string(kPasswordBoxWidth) +
                       " characters of the sign-on box");
  }
  const fs::path practice = dir / kPracticeDir;
  refuse_existing(dir);
  if (options.demo_data) refuse_existing(practice);

  TableRecords main_data;
  add_system_texts(main_data);
  if (!options.demo_data) {
    make_directory(dir);
    write_tables(dir, sink, main_data);
    sink.finish();
    return;
  }

  const std::vector<Holiday> holidays = holiday_table(options.today);
  const Week week = make_week(options.today, holidays);
  TableRecords practice_data = main_data;
  for (TableRecords* data : {&main_data, &practice_data}) {
    add_code_tables(*data);
    add_holidays(*data, holidays);
    add_clocks_and_layout(*data);
  }
  // The sign-on reads the company table of the starting directory, so both companies are listed there; the
  // practice directory holds its own company only.
  main_data["TNAMEM"].push_back(company_record(DemoCompany::kDemo, week, hash_password(password)));
  main_data["TNAMEM"].push_back(company_record(DemoCompany::kPractice, week, hash_password(password)));
  practice_data["TNAMEM"].push_back(company_record(DemoCompany::kPractice, week, hash_password(password)));
  add_staff(main_data, DemoCompany::kDemo, week, options.today);
  add_staff(practice_data, DemoCompany::kPractice, week, options.today);

  make_directory(dir);
  make_directory(practice);
  write_tables(dir, sink, main_data);
  write_tables(practice, sink, practice_data);
  write_text_file(dir / kClockFile, demo_clock_file(DemoCompany::kDemo));
  write_text_file(practice / kClockFile, demo_clock_file(DemoCompany::kPractice));
  sink.finish();
}

std::optional<fs::path> practice_directory(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (iequals(it->path().filename().string(), kPracticeDir) && it->is_directory(ec)) return it->path();
  return std::nullopt;
}

}  // namespace kestrel::catalog
