// The Host: the one object that owns, for one running program, the work areas, the memory variables, the
// procedure registry, the screen and its terminal, the keyboard, the printer, the DOS layer, the clock and
// the run-time settings. There are no globals: a test builds as many Hosts as it likes, each on its own data
// directory with a virtual terminal and a file printer.
//
// The Host is also the environment stored texts run in: a bare name is a field of the current work area,
// then a private variable, then a public one; `alias->field` reads another area.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/db/workarea.h"
#include "foundation/dos/dos.h"
#include "foundation/dos/settings.h"
#include "foundation/expr/env.h"
#include "foundation/expr/expr.h"
#include "foundation/expr/memvars.h"
#include "foundation/expr/procedures.h"
#include "foundation/print/printer.h"
#include "foundation/screen/screen.h"
#include "foundation/term/terminal.h"
#include "foundation/ui/keyboard.h"

namespace kestrel {

class VirtualTerminal;

// Settings of the run time that are not the table engine's (those live in db::Settings).
struct RunSettings {
  bool menu_wrap = false;  // light-bar menus wrap around at their ends
  int decimals = 2;        // decimals shown for results of division
  bool escape = true;      // Esc ends reads
};

struct HostOptions {
  // The default data directory: tables, indexes and memory files are looked for there.
  std::filesystem::path data_dir = ".";
  // The terminal; a virtual one when empty.
  std::unique_ptr<Terminal> terminal;
  // Settings lookup (KESTREL_PRINTER, KESTREL_DRIVE_A, ...); the environment when empty.
  dos::SettingLookup settings;
  // The clock; the system's when empty. Tests fix it.
  std::function<std::chrono::system_clock::time_point()> clock;
  // The running program's file, as start-up got it (GETORIG()).
  std::filesystem::path program;
};

class Host final : public ExprEnv {
 public:
  explicit Host(HostOptions options = {});
  ~Host() override;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // ---- Services
  db::WorkAreas& db() { return *areas_; }
  db::WorkArea& area() { return areas_->current(); }
  db::WorkArea& area(int n) { return areas_->area(n); }
  db::Settings& db_settings() { return db_settings_; }
  RunSettings& run() { return run_; }
  MemVars& memvars() override { return memvars_; }
  ProcedureRegistry& registry() { return registry_; }
  const ProcedureRegistry& procedures() const override { return registry_; }
  Screen& screen() { return screen_; }
  Terminal& terminal() { return *terminal_; }
  // The virtual terminal when the Host runs on one (tests), else nullptr.
  VirtualTerminal* virtual_terminal() { return virtual_; }
  Keyboard& keyboard() { return *keyboard_; }
  print::Printer& printer() { return *printer_; }
  print::OutputRoute& route() { return route_; }
  dos::Dos& dos() { return *dos_; }
  const dos::SettingLookup& settings() const { return settings_; }
  std::optional<std::string> setting(std::string_view name) const { return settings_(name); }

  // ---- Data directory
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // Makes `dir` the default directory (SET DEFAULT TO): table names and the DOS current directory resolve
  // there from now on.
  void set_data_dir(const std::filesystem::path& dir);
  // A table, index or other file name from a text ("tnamem", "zzz\tnamem.dbf") as a path on disk.
  std::filesystem::path resolve(std::string_view name, std::string_view ext) const;

  // ---- Clock
  std::chrono::system_clock::time_point now() const;
  Date today() const override;
  double seconds() const override;
  // The time of day as "hh:mm:ss".
  std::string time_text() const;
  void set_clock(std::function<std::chrono::system_clock::time_point()> clock);

  // ---- Expressions
  // Compiles a stored text, expanding &NAME macros first.
  Expr compile(std::string_view text);
  Value eval(std::string_view text);
  bool eval_logical(std::string_view text);
  // Evaluators for the table engine, bound to `area` (the engine selects it before calling).
  db::KeyExpr key_expr(std::string_view text);
  db::Condition condition(std::string_view text);
  // Calls a registered procedure by name; UndefinedProcedureError when there is none.
  Value call(std::string_view name, std::vector<Value> args = {});
  // Registers a module procedure `void name(Host&)` under its name.
  void add_procedure(std::string_view name, std::function<void(Host&)> proc);

  // ---- Output through the current device (SET DEVICE): positioned output goes to the printer while
  // route().device_printer is on, else to the screen.
  void dev_say(int row, int col, std::string_view text);
  // The printer's row and column while output goes there, else the screen cursor's.
  int dev_row() const;
  int dev_col() const;

  // ---- Error callbacks of the whole program
  // The interactive program sets them (the query writer's open error and print error boxes); without them
  // nothing is shown and the caller reports the error its own way (a batch command on standard error).
  //
  // Open error: the system refused to open or create a file; `dos_error` is the DOS error code of the
  // refusal, `file` the file's name. The callback shows it, closes every table and answers whether to try
  // again. It is called where the work that needed the file has been given up and unwound (a run in a
  // transaction rolled back), never in the middle of a run, so closing the tables loses nothing.
  using OpenErrorCallback = std::function<bool(Host&, int dos_error, std::string_view file)>;
  // Print error: writing to the printer failed (`message` says how). The callback answers true to try the
  // write again, false to cancel the report; a cancel sets print_halted() until the next report starts.
  using PrintErrorCallback = std::function<bool(Host&, std::string_view message)>;
  void set_open_error(OpenErrorCallback callback) { open_error_ = std::move(callback); }
  void set_print_error(PrintErrorCallback callback) { print_error_ = std::move(callback); }
  bool has_open_error() const { return static_cast<bool>(open_error_); }
  bool has_print_error() const { return static_cast<bool>(print_error_); }
  // Calls the open-error callback; false (and nothing shown) when none is set.
  bool open_error(int dos_error, std::string_view file);
  // When `error` is the system refusing to open a table, index or memo file (db::OpenError with a system
  // error number: not a lock another program holds, not a damaged file) and an open-error callback is set,
  // calls it with the refusal's DOS error code and the file's name and gives true (the user has been told).
  bool report_open_error(const std::exception& error);
  // Calls the print-error callback: true to try again. False at once when the user has already cancelled
  // this report, or when no callback is set.
  bool print_error(std::string_view message);
  // PRN_HALT: the user cancelled the report at a print error. A report clears it when it starts.
  bool print_halted() const { return print_halted_; }
  void set_print_halted(bool halted) { print_halted_ = halted; }

  // ---- The screen
  // Shows what changed on the terminal.
  void refresh() { terminal_->show(screen_); }
  bool is_colour() const { return terminal_->is_colour() && !mono_; }

  // ---- ExprEnv
  uint64_t binding_epoch() const override;
  int current_area() const override { return areas_->current_number(); }
  int area_of_alias(std::string_view alias) const override;
  bool find_field(int area, std::string_view name, FieldSlot& slot) const override;
  FieldView read_field(const FieldSlot& slot) const override;
  int64_t recno(int area) const override;
  int64_t reccount(int area) const override;
  bool eof(int area) const override;
  bool bof(int area) const override;
  bool found(int area) const override;
  bool deleted(int area) const override;
  std::string alias(int area) const override;
  int field_count(int area) const override;
  std::string field_name(int area, int n) const override;
  bool exact() const override { return db_settings_.exact; }
  int decimals() const override { return run_.decimals; }

 private:
  void register_host_functions();
  const db::WorkArea* used_area(int n) const;

  dos::SettingLookup settings_;
  std::function<std::chrono::system_clock::time_point()> clock_;
  std::filesystem::path data_dir_;
  db::Settings db_settings_;
  RunSettings run_;
  std::unique_ptr<db::WorkAreas> areas_;
  MemVars memvars_;
  ProcedureRegistry registry_;
  Screen screen_;
  std::unique_ptr<Terminal> terminal_;
  VirtualTerminal* virtual_ = nullptr;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<print::Printer> printer_;
  print::OutputRoute route_;
  std::unique_ptr<dos::Dos> dos_;
  bool mono_ = false;
  OpenErrorCallback open_error_;
  PrintErrorCallback print_error_;
  bool print_halted_ = false;
  // Memo texts read for expressions, one per field: a text may name two memo fields of one area, and the
  // first must still be there when the second is read.
  mutable std::vector<std::string> memo_cache_[db::WorkAreas::kMaxAreas + 1];
};

}  // namespace kestrel
