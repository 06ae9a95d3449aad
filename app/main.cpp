// Kestrel: parse the command line, build a Host, run the shell.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/modules.h"
#include "catalog/tables.h"
#include "foundation/term/curses_terminal.h"
#include "query/register.h"
#include "shell/dialogs.h"
#include "shell/session.h"
#include "shell/shell.h"

namespace {

kestrel::Date local_today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return kestrel::Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

bool has_company_table(const std::filesystem::path& dir);

// Packs every table of `dir` and rebuilds every index, after finishing or undoing work an interruption left.
void reindex_directory(const std::filesystem::path& dir) {
  kestrel::HostOptions o;
  o.data_dir = dir;
  kestrel::Host host(std::move(o));
  for (const std::string& m : kestrel::recover_interrupted_work(host)) {
    std::fprintf(stderr, "kestrel: %s\n", m.c_str());
  }
  for (const std::string& note : kestrel::catalog::reindex_all(host)) std::printf("%s\n", note.c_str());
}

int batch(const char* what, const char* dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const bool is_dir = fs::is_directory(dir, ec);
  try {
    if (std::strcmp(what, "--init") == 0) {
      if (fs::exists(dir, ec) && !is_dir) {
        std::fprintf(stderr, "kestrel: %s is a file, not a directory; name a new or empty directory\n", dir);
        return 1;
      }
      kestrel::catalog::install_directory(dir, local_today());
      std::printf("Kestrel data directory created: %s\n", dir);
    } else {
      if (!is_dir) {
        std::fprintf(stderr, "kestrel: %s is not a directory\n", dir);
        return 1;
      }
      reindex_directory(dir);
      std::printf("Every table of %s packed and every index rebuilt\n", dir);
      // The practice company's own tables live in zzz: they are rebuilt as well.
      const fs::path practice = fs::path(dir) / "zzz";
      if (has_company_table(practice)) {
        reindex_directory(practice);
        std::printf("Every table of %s packed and every index rebuilt\n", practice.string().c_str());
      }
    }
    return 0;
  } catch (const fs::filesystem_error& e) {
    // In words: what could not be done to which path, not the library's own text.
    const std::string path = e.path1().empty() ? std::string(dir) : e.path1().string();
    std::fprintf(stderr, "kestrel: cannot %s %s: %s\n",
                 std::strcmp(what, "--init") == 0 ? "create the data directory at" : "rebuild", path.c_str(),
                 e.code().message().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrel: %s\n", e.what());
    return 1;
  }
}

bool has_company_table(const std::filesystem::path& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "TNAMEM.DBF") return true;
  }
  return false;
}

// The interactive session. The terminal is given back before anything is written to standard error.
int interactive(std::optional<std::filesystem::path> dir, const char* program) {
  const std::filesystem::path where = dir ? *dir : std::filesystem::path(".");
  std::error_code ec;
  if (!std::filesystem::is_directory(where, ec)) {
    std::fprintf(stderr, "kestrel: %s is not a directory\n", where.string().c_str());
    return 1;
  }
  if (!has_company_table(where)) {
    std::fprintf(stderr,
                 "kestrel: %s holds no Kestrel data (no TNAMEM.DBF); create one with: kestrel --init DIR\n",
                 where.string().c_str());
    return 1;
  }
  kestrel::shell::ExitStatus status;
  try {
    kestrel::HostOptions o;
    o.data_dir = where;
    o.program = program;
    o.terminal = std::make_unique<kestrel::CursesTerminal>();
    kestrel::Host host(std::move(o));
    kestrel::register_modules(host);
    // A screen to show them on: a file the system will not open, and a printer that fails while printing, are
    // the query writer's boxes wherever they happen.
    kestrel::query::use_error_callbacks(host);
    kestrel::report_uncounted_records(
        host, [&host](const std::string& m) { kestrel::shell::err_msg(host, m); }, true);
    host.keyboard().set_idle([&host] { kestrel::shell::tick_heading_clock(host); }, std::chrono::seconds(1));
    for (const std::string& m : kestrel::recover_interrupted_work(host)) kestrel::shell::err_msg(host, m);
    status = kestrel::shell::run_main(host);
  } catch (const std::exception& e) {
    status = {1, e.what()};
  }
  if (!status.message.empty()) std::fprintf(stderr, "kestrel: %s\n", status.message.c_str());
  return status.code;
}

}  // namespace

constexpr const char* kUsage =
    "usage: kestrel [DATADIR]        sign on and work on DATADIR (default: the current directory)\n"
    "       kestrel --init DIR       create a new data directory with the demo companies\n"
    "       kestrel --reindex DIR    pack every table of DIR and rebuild every index\n"
    "       kestrel check DATADIR    read every table, memo and index of DATADIR and list what is wrong\n"
    "       kestrel export TABLE DATADIR [--company C] [--format csv|json] [--output FILE]\n"
    "                                the time sheet, history, cards or employees as CSV or JSON lines\n"
    "kestrel SUBCOMMAND --help lists the options of check and export.\n";

int main(int argc, char** argv) {
  if (argc > 1 && kestrel::app::is_command(argv[1])) return kestrel::app::run_command(argc, argv);
  if (argc == 3 && (std::strcmp(argv[1], "--init") == 0 || std::strcmp(argv[1], "--reindex") == 0))
    return batch(argv[1], argv[2]);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // One argument names the data directory; with more, the starting directory stays the data directory.
  std::optional<std::filesystem::path> dir;
  if (argc == 2) dir = argv[1];
  return interactive(dir, argv[0]);
}
