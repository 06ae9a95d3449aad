// The command line of the batch subcommands, parsed with CLI11: one subcommand per run, its options checked
// before anything is read, a one-line message for anything refused.
#include "app/commands.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/modules.h"
#include "batch/data_check.h"
#include "batch/export.h"
#include "batch/runs.h"
#include "catalog/installer.h"
#include "clocks/clocks.h"
#include "foundation/db/dbf.h"
#include "foundation/db/error.h"
#include "foundation/db/paths.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "foundation/term/virtual_terminal.h"
#include "foundation/value/text.h"
#include "foundation/value/value.h"
#include "shell/batch_session.h"

namespace kestrel::app {
namespace {

namespace fs = std::filesystem;

// Must list the same names that run_command registers with add_subcommand: main asks is_command
// first, so a subcommand left out here would never reach the parser.
constexpr const char* kCommands[] = {"transfer", "validate", "timesheet", "close", "export", "check"};

using batch::Refused;

// Refuses before a Host is built. The error_code overloads keep a path that cannot be examined
// from throwing a filesystem error, so it is refused in the same way as one that is no directory.
void require_data_directory(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw Refused(dir.string() + " is not a directory");
  if (!fs::is_regular_file(db::find_file(dir, "TNAMEM", "DBF"), ec))
    throw Refused(dir.string() + " holds no Kestrel data (no TNAMEM.DBF)");
}

// The directory that holds a company's tables: the practice company "ZZZ" works in its own directory.
fs::path company_directory(const fs::path& dir, const std::string& company) {
  // The comparison is exact, so the caller passes the code in upper case, as run_export does. When
  // no practice directory is found, the main directory is used.
  if (company == "ZZZ")
    if (std::optional<fs::path> zzz = catalog::practice_directory(dir)) return *zzz;
  return dir;
}

// Progress on standard error, only when a person watches it.
class Progress {
 public:
  Progress() : shown_(::isatty(STDERR_FILENO) == 1) {}
  ~Progress() { done(); }
  // Needs done between 0 and total, since the blank part of the bar is kWidth minus the filled
  // part. With done 5 of 12, 5 * 30 / 12 gives 12 marks and 18 blanks. A total of zero returns
  // early, which also avoids the division.
  void show(std::string_view what, long done, long total) {
    if (!shown_ || total <= 0) return;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(done * kWidth / total);
    // The carriage return redraws on the same line, and the name is padded or cut to 24 columns so
    // the bar does not move. Name, bar and separators take 58 columns, which leaves 22 for the
    // counts within the 80 that done() blanks.
    std::fprintf(stderr, "\r%-24.24s [%s%s] %ld/%ld", std::string(what).c_str(),
                 std::string(filled, '#').c_str(), std::string(kWidth - filled, ' ').c_str(), done, total);
    std::fflush(stderr);
    drawn_ = true;
  }
  // Can be called repeatedly: drawn_ is cleared after the line is wiped, so the destructor's call
  // does nothing after an explicit one. A later show() starts the bar again.
  void done() {
    if (drawn_) std::fprintf(stderr, "\r%80s\r", "");
    drawn_ = false;
  }

 private:
  bool shown_;
  bool drawn_ = false;
};

// An output file written beside its final name and renamed over it at the end, so a failed run leaves no
// half file. Its directory is checked before any work starts.
class OutputFile {
 public:
  // The temporary name is the full target plus a suffix, so out.csv in process 812 becomes
  // out.csv.tmp812. Being in the same directory keeps the final rename within one file system, and
  // the process number keeps two simultaneous runs apart.
  explicit OutputFile(fs::path target) : target_(std::move(target)) {
    temp_ = target_;
    temp_ += ".tmp" + std::to_string(::getpid());
    out_ = std::fopen(temp_.c_str(), "wb");
    if (!out_) throw Refused("cannot write " + target_.string() + ": " + std::strerror(errno));
  }
  // An open out_ here means commit() was not reached, for example because the export threw. The
  // partial file is then closed and removed, and a file already under the target name stays as it
  // was.
  ~OutputFile() {
    if (out_) {
      std::fclose(out_);
      std::error_code ec;
      fs::remove(temp_, ec);
    }
  }
  void write(std::string_view s) {
    if (std::fwrite(s.data(), 1, s.size(), out_) != s.size())
      throw std::runtime_error("cannot write " + target_.string() + ": " + std::strerror(errno));
  }
  // Call it once, after the last write: it closes the stream and leaves out_ null, so no write may
  // follow.
  void commit() {
    // The data is forced to disk before the rename, so the final name is not given to contents
    // still waiting in a buffer. errno is saved on the next line because fclose may change it.
    const bool ok = std::fflush(out_) == 0 && ::fsync(fileno(out_)) == 0;
    const int err = errno;
    std::fclose(out_);
    // Cleared before anything below can throw, otherwise the destructor would close the same
    // stream a second time.
    out_ = nullptr;
    std::error_code ec;
    if (ok) fs::rename(temp_, target_, ec);
    if (!ok || ec) {
      fs::remove(temp_, ec);
      throw std::runtime_error("cannot write " + target_.string() + ": " + std::strerror(ok ? EIO : err));
    }
  }

 private:
  fs::path target_, temp_;
  std::FILE* out_ = nullptr;
};

// A date as YYYY-MM-DD or MM/DD/YY (MM/DD/YYYY); two-digit years as the screens read them.
Date parse_date(const std::string& text, const char* what) {
  Date d;
  // The dashes at positions 4 and 7 select this form, and the three digit groups are joined:
  // 2026-12-16 becomes 20261216. Text with neither this shape nor a slash leaves d empty and meets
  // the same refusal as a date that does not exist.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    d = Date::from_dtos(text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2));
  } else if (text.find('/') != std::string::npos) {
    d = ctod(text, db::system_today().year());
  }
  if (d.empty())
    throw Refused(std::string(what) + " \"" + text + "\" is not a date (YYYY-MM-DD or MM/DD/YY)");
  return d;
}

// A Host on the data directory with a virtual terminal: the engines' dialogs have no screen to wait on.
// `printer`, when given, is the printer destination in place of the setting.
std::unique_ptr<Host> batch_host(const fs::path& dir,
                                 const std::optional<std::string>& printer = std::nullopt) {
  HostOptions o;
  o.data_dir = dir;
  o.terminal = std::make_unique<VirtualTerminal>();
  if (printer) {
    // The lambda holds its own copies of the environment lookup and of printer, because the Host
    // keeps using it after this function's reference parameter is gone. Names other than
    // KESTREL_PRINTER still come from the environment.
    o.settings = [env = dos::environment_settings(),
                  printer](std::string_view name) -> std::optional<std::string> {
      if (name == "KESTREL_PRINTER") return printer;
      return env(name);
    };
  }
  auto host = std::make_unique<Host>(std::move(o));
  // Modules are registered before the record report and the recovery, so both work on a Host that
  // is already set up. Their messages go to standard error and do not stop the run.
  register_modules(*host);
  report_uncounted_records(
      *host, [](const std::string& m) { std::fprintf(stderr, "kestrel: %s\n", m.c_str()); }, false);
  // As at every start: an interrupted run is rolled back before anything is read.
  for (const std::string& m : recover_interrupted_work(*host))
    std::fprintf(stderr, "kestrel: %s\n", m.c_str());
  return host;
}

// The company a run is for: the one named, or the only one the data directory has.
std::string run_company(Host& host, const std::string& given) {
  // A given code is only put in upper case, so aaa becomes AAA; whether the company exists is not
  // checked here. Without one, exactly one company must be present: none is refused just as two
  // are.
  if (!given.empty()) return upper(given);
  const std::vector<std::string> codes = shell::company_codes(host);
  if (codes.size() == 1) return codes[0];
  throw Refused("--company is required: the data directory has " + std::to_string(codes.size()) +
                " companies");
}

// Reaching this point counts as success even when there are messages; refusals and faults leave
// the engines as exceptions and get their exit code in run_command.
int report_run(const batch::RunReport& r, const char* command) {
  for (const std::string& m : r.messages) std::fprintf(stderr, "kestrel %s: %s\n", command, m.c_str());
  std::printf("kestrel %s: %s\n", command, r.summary.c_str());
  return kExitOk;
}

// Filled by the parser for validate, timesheet and close together. Options that a subcommand does
// not register keep these defaults, so from and to are empty for close, and the two flags for
// priced runs stay false for validate.
struct RunOptions {
  std::string company, from, to, workrule = "99", order = "alpha";
  std::optional<std::string> output;
  std::optional<int> year;
  bool force = false, page_per_employee = false, replace_archive = false;
};

int run_weekly(const std::string& command, const fs::path& dir, const RunOptions& o) {
  require_data_directory(dir);
  // A file named on the command line is the user's, from where the command runs (not from the data directory,
  // as a printer setting would be).
  std::optional<std::string> output = o.output;
  // Run from /work, week.prn becomes /work/week.prn. An empty value or one that begins with a bar
  // is passed on as typed, since making it a path would change its meaning.
  if (output && !output->empty() && output->front() != '|') output = fs::absolute(*output).string();
  std::unique_ptr<Host> host = batch_host(dir, output);
  const std::string company = run_company(*host, o.company);
  // Must return before the dates are parsed: close has no --from or --to, and parse_date would
  // refuse the empty strings.
  if (command == "close") {
    batch::CloseRequest r;
    r.company = company;
    r.year = o.year;
    r.replace_archive = o.replace_archive;
    return report_run(batch::close(*host, r), "close");
  }
  const Date from = parse_date(o.from, "--from"), to = parse_date(o.to, "--to");
  if (command == "validate") {
    // The values are matched by position, so their order must follow the fields of the request.
    // The parser has already limited the order to alpha or social, so one comparison settles it.
    batch::ValidateRequest r{company, from, to, o.workrule, o.order == "social"};
    return report_run(batch::validate(*host, r), "validate");
  }
  batch::TimeSheetRequest r{company, from, to, o.workrule, o.order == "social", o.page_per_employee, o.force};
  return report_run(batch::time_sheet(*host, r), "timesheet");
}

int run_transfer(const fs::path& dir, const fs::path& file, const std::string& first) {
  require_data_directory(dir);
  const Date first_date = parse_date(first, "--first-date");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw Refused("import file " + file.string() + " not found");
  // Binary mode hands the transfer the bytes as they stand, line ends included. A file that cannot
  // be opened sets the stream's fail bit without end of file, which the test after the read turns
  // into a refusal.
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) throw Refused("cannot read " + file.string());
  std::unique_ptr<Host> host = batch_host(dir);
  clocks::TransferSummary sum;
  try {
    sum = clocks::transfer_text(*host, text, first_date);
  } catch (const db::Error&) {
    // Passed on unchanged, ahead of the handler below, so that a database error is not reported as
    // refused input; run_command chooses its exit code.
    throw;
  } catch (const std::runtime_error& e) {
    // The transfer's own refusals: no transfer table, a file without punches.
    throw Refused(e.what());
  }
  for (const std::string& l : sum.left_out) std::fprintf(stderr, "left out: %s\n", l.c_str());
  std::printf("kestrel transfer: %zu cards added, %zu lines left out\n", sum.added, sum.left_out.size());
  return kExitOk;
}

// The sign is handled apart from the digits because -5 / 100 is 0 and would lose it: -5 gives
// -0.05, and 3750 gives 37.50. Export uses it for hours as well as cost, both counted in
// hundredths.
std::string amount(int64_t cents) {
  char buf[32];
  const char* sign = cents < 0 ? "-" : "";
  const int64_t a = cents < 0 ? -cents : cents;
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", sign, static_cast<long long>(a / 100),
                static_cast<long long>(a % 100));
  return buf;
}

int run_check(const fs::path& dir) {
  require_data_directory(dir);
  Progress progress;
  batch::CheckReport report = batch::check_data_directory(dir, [&](const fs::path& f, int done, int total) {
    progress.show(f.filename().string(), done, total);
  });
  // The bar is wiped before the results are printed, so that on a terminal they do not start in
  // the middle of its line.
  progress.done();
  for (const batch::CheckFault& f : report.faults)
    std::printf("%s: %s\n", f.file.string().c_str(), f.what.c_str());
  std::printf("%s: %d tables, %d indexes, %llu records checked, %zu faults\n", dir.string().c_str(),
              report.tables, report.indexes, static_cast<unsigned long long>(report.records),
              report.faults.size());
  // Faults found in the tables end with the fault code although the check itself ran to its end,
  // so a script can tell from the exit code alone.
  return report.sound() ? kExitOk : kExitFault;
}

int run_export(const std::string& table, const fs::path& dir, const std::string& company,
               const std::string& format, const std::optional<std::string>& output) {
  batch::ExportOptions o;
  if (!batch::parse_export_table(table, o.table))
    throw Refused("unknown table \"" + table + "\" (sheet, history, cards or employees)");
  o.format = format == "json" ? batch::ExportFormat::kJson : batch::ExportFormat::kCsv;
  // Put in upper case to match the codes in the company table and the ZZZ test in
  // company_directory. An empty code skips the existence check and exports from the main
  // directory.
  o.company = upper(company);
  require_data_directory(dir);
  if (!o.company.empty()) {
    // A code the company table does not hold is a typing error, not a company without rows.
    HostOptions ho;
    ho.data_dir = dir;
    // A plain Host rather than batch_host: it is needed only for the company codes, so no modules
    // are registered and no interrupted work is rolled back. It is gone at the end of this block,
    // before the export starts.
    Host host(std::move(ho));
    const std::vector<std::string> codes = shell::company_codes(host);
    if (std::find(codes.begin(), codes.end(), o.company) == codes.end())
      throw Refused("company " + o.company + " does not exist");
  }
  std::optional<OutputFile> file;
  // Opened before any row is produced, so a destination that cannot be written is refused at once.
  // If the export throws later, the destructor removes the temporary file.
  if (output) file.emplace(*output);
  batch::ExportSummary sum =
      batch::export_table(company_directory(dir, o.company), o, [&](std::string_view s) {
        if (file) {
          file->write(s);
        } else if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size()) {
          throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(errno));
        }
      });
  // Only a completed export gets here, so the final name never receives a partial one. On standard
  // output the flush brings out errors that buffered writes have not yet shown, such as a full
  // disk.
  if (file)
    file->commit();
  else if (std::fflush(stdout) != 0)
    throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(errno));
  // The data may be on standard output: the summary goes to standard error.
  std::fprintf(stderr, "kestrel export %s: %llu rows", table.c_str(),
               static_cast<unsigned long long>(sum.rows));
  if (o.table == batch::ExportTable::kSheet || o.table == batch::ExportTable::kHistory)
    std::fprintf(stderr, ", %s hours, %s cost", amount(sum.hours_cents).c_str(),
                 amount(sum.cost_cents).c_str());
  std::fprintf(stderr, "%s%s\n", output ? " to " : "", output ? output->c_str() : "");
  return kExitOk;
}

}  // namespace

// The match is exact and sensitive to case. A word such as Check is not a subcommand, and as a
// single argument main takes it for a data directory.
bool is_command(const char* word) {
  for (const char* c : kCommands)
    if (std::strcmp(word, c) == 0) return true;
  return false;
}

int run_command(int argc, char** argv) {
  CLI::App app{"Kestrel: the week without the screens", "kestrel"};
  app.require_subcommand(1, 1);
  app.set_help_all_flag("--help-all", "every subcommand's options");

  // The options below are bound to these locals by reference, so they must live until the chosen
  // run has returned. All subcommands can share dir because exactly one of them is parsed in a
  // run.
  std::string dir, table, company, format = "csv";
  std::optional<std::string> output;

  CLI::App* check =
      app.add_subcommand("check", "check every table, memo and index of a data directory (and zzz/)");
  check->add_option("DATADIR", dir, "the data directory")->required();

  CLI::App* exp =
      app.add_subcommand("export", "write the time sheet, history, cards or employees as CSV or JSON");
  exp->add_option("TABLE", table, "sheet, history, cards or employees")
      ->required()
      ->check(CLI::IsMember({"sheet", "history", "cards", "employees"}));
  exp->add_option("DATADIR", dir, "the data directory")->required();
  exp->add_option("--company", company, "only this company's employees");
  exp->add_option("--format", format, "csv (default) or json")->check(CLI::IsMember({"csv", "json"}));
  exp->add_option("--output", output, "write to FILE instead of standard output");

  std::string file, first_date;
  CLI::App* transfer = app.add_subcommand("transfer", "transfer a clock file into the time cards, as CK, TR");
  transfer->add_option("DATADIR", dir, "the data directory")->required();
  transfer->add_option("FILE", file, "the clocks' transfer file")->required();
  transfer->add_option("--first-date", first_date, "the first date of the file (YYYY-MM-DD or MM/DD/YY)")
      ->required();

  RunOptions ro;
  // Registers what validate and timesheet have in common; priced adds the two flags that only the
  // time sheet request carries.
  auto add_run_options = [&](CLI::App* c, bool priced) {
    c->add_option("DATADIR", dir, "the data directory")->required();
    c->add_option("--company", ro.company, "the company (required when the directory has more than one)");
    c->add_option("--from", ro.from, "first day (YYYY-MM-DD or MM/DD/YY)")->required();
    c->add_option("--to", ro.to, "last day, at most six days after the first")->required();
    c->add_option("--workrule", ro.workrule, "one workrule only (99: all)");
    c->add_option("--order", ro.order, "alpha (default) or social")
        ->check(CLI::IsMember({"alpha", "social"}));
    c->add_option("--output", ro.output, "print the report to FILE (appended) instead of KESTREL_PRINTER");
    if (priced) {
      c->add_flag("--force", ro.force, "run although the cards hold errors");
      c->add_flag("--page-per-employee", ro.page_per_employee, "a new page after every employee");
    }
  };
  CLI::App* validate = app.add_subcommand("validate", "the validation run and its report, as VR");
  add_run_options(validate, false);
  CLI::App* timesheet = app.add_subcommand("timesheet", "the time sheet run and its report, as TS");
  add_run_options(timesheet, true);
  CLI::App* close = app.add_subcommand("close", "the period close, as PE (with the year end)");
  close->add_option("DATADIR", dir, "the data directory")->required();
  close->add_option("--company", ro.company, "the company (required when the directory has more than one)");
  close->add_option("--year", ro.year, "at the year end: the year just completed (default: the week's year)")
      ->check(CLI::Range(1900, 9999));
  close->add_flag("--replace-archive", ro.replace_archive, "replace a year archive of the same name");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "kestrel: %s\n", e.what());
    return kExitRefused;
  }

  try {
    if (transfer->parsed()) return run_transfer(dir, file, first_date);
    if (validate->parsed()) return run_weekly("validate", dir, ro);
    if (timesheet->parsed()) return run_weekly("timesheet", dir, ro);
    if (close->parsed()) return run_weekly("close", dir, ro);
    if (check->parsed()) return run_check(dir);
    if (exp->parsed()) return run_export(table, dir, company, format, output);
  } catch (const Refused& e) {
    std::fprintf(stderr, "kestrel: %s\n", e.what());
    return kExitRefused;
  } catch (const db::OpenError& e) {
    // A table another Kestrel holds: nothing was changed, the run can be tried again.
    std::fprintf(stderr, "kestrel: %s\n", e.what());
    // Only the fault text tells a table in use from other open errors: with "in use" in it the run
    // ends as refused, otherwise as a fault.
    return e.fault().find("in use") != std::string::npos ? kExitRefused : kExitFault;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrel: %s\n", e.what());
    return kExitFault;
  }
  // Not reached in practice, since require_subcommand(1, 1) makes the parse fail unless exactly
  // one subcommand is given.
  return kExitRefused;
}

}  // namespace kestrel::app
