// The spine of a session: sign-on, the main procedure with its menu loop, the F10 pick window and its pick
// list, and the last-resort error handlers.
#include "shell/shell.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "catalog/password.h"
#include "catalog/tables.h"
#include "foundation/db/error.h"
#include "foundation/db/fileio.h"
#include "foundation/expr/errors.h"
#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/form.h"
#include "foundation/value/text.h"
#include "shell/dialogs.h"
#include "shell/session.h"
#include "shell/table_editor.h"

namespace kestrel::shell {

namespace {

namespace fs = std::filesystem;

// A file or directory of `dir` by name without regard to case (data directories come from DOS, where
// "zzz\tnamem.dbf" and "ZZZ\TNAMEM.DBF" are the same file).
std::optional<fs::path> find_entry(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  if (fs::exists(dir / name, ec)) return dir / name;
  const std::string want = upper(name);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (upper(it->path().filename().string()) == want) return it->path();
  return std::nullopt;
}

// Calls a hot-key procedure only when some subsystem has registered it.
HotKeyProc call_if_registered(Host& host, std::string name) {
  return [&host, name](const HotKeyContext&) {
    if (host.registry().find(name)) host.call(name);
  };
}

void bind_session_keys(Host& host) {
  Keyboard& kb = host.keyboard();
  kb.bind(key::f(6), call_if_registered(host, "POPCALC"));
  kb.bind(key::kCtrlP, call_if_registered(host, "PASTE"));
  kb.bind(key::kF1, call_if_registered(host, "HELP"));
}

[[noreturn]] void end_session(Host& host, int status) {
  Screen& scr = host.screen();
  newcurs(scr, 6, 7);
  scr.clear();
  scr.set_colour(session_text(host, "ORGCOL"));
  scr.clear();
  throw EndProgram(status);
}

void reopen_company(Host& host, std::string_view filen, std::string_view alias) {
  host.db().close_all();
  catalog::use(host, 0, upper(filen), {.exclusive = true, .alias = alias, .with_indexes = true});
  db::WorkArea& a = host.area();
  a.go_top();
  if (!a.seek(Value::chr(comp(host)))) a.go_top();
}

// The main-menu choices: prompt and message.
const std::vector<MenuItem>& main_items() {
  static const std::vector<MenuItem> items = {
      {" QUIT EXIT from System      ", ""},
      {" EM. Employee Files         ", "Employee Schedules, Time cards, and Master Records"},
      {" VR. Time Card Validations  ", "Validates employee punches against rules & schedules"},
      {" TS. Time Sheet Report      ", "Extends gross costs for validated records "},
      {" PE. End of Period Close    ", "Archives current records, creates a new period"},
      {" AR. Adhoc Report Menu      ", "Approaching Overtime, Gantt Schedules, etc.."},
      {" CK. Clock and Polling Menu ", "Clock Setup tables and polling of clocks"},
      {" MT. Maintenance of Tables  ", "Workrule, Time Code, Job class and Override tables"},
      {" RW. Query and Report Writer", "Access to any file using \"What if\" criteria"},
      {" UT. Utility Menu           ", "Functions to backup and reindex files"},
  };
  return items;
}

void practice_switch(Host& host) {
  const fs::path start = host.data_dir();
  std::optional<fs::path> zzz = find_entry(start, "zzz");
  std::optional<fs::path> table = zzz ? find_entry(*zzz, "tnamem.dbf") : std::nullopt;
  if (!table) {
    error_box(host, "Practice system not installed, Please reinstall");
    end_session(host, 1);
  }
  host.db().close_all();
  host.set_data_dir(*zzz);
  if (!find_entry(*zzz, "tnamem.ntx")) {
    if (host.registry().find("REINDEX"))
      host.call("REINDEX");
    else
      catalog::reindex_all(host);
  }
  // The session comes from the practice company's own record from here on.
  reopen_company(host, "TNAMEM", "MEM");
  load_session(host);
}

}  // namespace

std::string dispatch_name(int choice) {
  if (choice < 1 || choice > 10) return {};
  return upper(trim(kDispatch.substr(static_cast<size_t>(7 * (choice - 1)), 7)));
}

std::string first_time_hint() {
  return "(first time user, use AAA and \"" + catalog::demo_password() + "\" for the password)";
}

bool pass_chk(Host& host, std::string_view stored, int mrow) {
  if (mrow < 1 || mrow > 22) return false;
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  ProcScope scope(kb, "PASS_CHK");
  const int width = catalog::kPasswordBoxWidth;
  const int w = (76 - (16 + width)) / 2;
  std::string typed;
  {
    SavedRegion under = scr.save(mrow - 1, w, mrow + 2, 81 - w);
    const std::string old_colour = scr.set_colour("+W/R, N/N");
    shadowbox(host, mrow - 1, w, mrow + 1, 79 - w, 4);
    scr.say(mrow, w + 2, "Enter password: ");
    // The typed characters never reach the screen: only the cursor moves.
    typed = read_secret(host, mrow, w + 18, width, "PASSWORD").value_or(std::string());
    scr.restore(under);
    scr.set_colour(old_colour);
  }
  const bool ok = catalog::check_password(typed, stored);
  typed.assign(typed.size(), '\0');
  if (!ok) err_msg(host, "Invalid password");
  return ok;
}

void signon(Host& host, std::string_view title, bool ask_company, std::string_view filen,
            std::string_view paths) {
  if (!paths.empty()) host.set_data_dir(std::string(paths));
  ProcScope scope(host.keyboard(), "SIGNON");
  Screen& scr = host.screen();
  declare_session(host);
  bind_session_keys(host);
  newcurs(scr, 32, 0);
  set_session_text(host, "ORGCOL", scr.colour());
  scr.clear();
  scr.set_colour(colour(host, "YELBLU"));
  scr.clear_rect(1, 0, 23, 79);
  host.db_settings().deleted = true;
  center(host, 11, title);

  db::WorkArea& table =
      catalog::use(host, 0, upper(filen), {.exclusive = false, .alias = {}, .with_indexes = true});
  table.go_top();

  scr.set_colour(colour(host, "YELBLU") + "," + colour(host, "YELRED"));
  scr.clear_rect(13, 0, 24, 79);
  set_session_text(host, "COMP", "   ");
  center(host, 15,
         "WELCOME TO KESTREL " +
             std::string(title.substr(std::min(title.find_first_not_of(' '), title.size()))));
  if (ask_company) {
    // The hint names the demo password only while the first-time company still has it.
    const bool demo = table.seek(Value::chr("AAA")) &&
                      catalog::check_password(catalog::demo_password(), table.get("PASSW").str());
    table.go_top();
    Form form(host.keyboard());
    scr.say(16, 16, "Please enter the COMPANY Code ");
    form.add(
        16, 46, "COMP", [&host] { return Value::chr(comp(host)); },
        [&host](const Value& v) { set_session_text(host, "COMP", upper(v.str())); }, "!!!");
    if (demo) scr.say(17, 14, first_time_hint());
    // The code waits for Enter even when its three letters fill the field: everyone presses Enter after
    // typing it, and with auto-skip that Enter would land in the password box and spend a try on a blank
    // password.
    ReadResult r = form.read({.confirm = true});
    if (r.escaped()) end_session(host, 0);
    bool signed_on = false;
    if (table.seek(Value::chr(comp(host)))) {
      const std::string stored = table.get("PASSW").str();
      for (int attempt = 0; attempt < 3 && !signed_on; ++attempt) signed_on = pass_chk(host, stored, 18);
    }
    if (!signed_on) {
      err_msg(host, "Logon attempt aborted", std::string(), std::string());
      end_session(host, 1);
    }
  }
  reopen_company(host, filen, "");
  load_session(host);
}

std::string error_line(const std::exception& error, std::string_view proc, int line) {
  std::string info = error.what();
  std::string name;
  if (const auto* u = dynamic_cast<const UndefinedNameError*>(&error)) {
    info = u->info();
    name = u->name();
  } else if (const auto* e = dynamic_cast<const EvalError*>(&error)) {
    info = e->info();
  }
  std::string text = "Proc " + std::string(proc) + " line " + std::to_string(line) + ", " + info;
  if (!name.empty()) text += " " + name;
  return text;
}

namespace {

// Output back on the screen, a report cut off by the error released.
void release_output(Host& host) {
  host.route().device_printer = false;
  host.route().printer = false;
  host.route().console = true;
  host.printer().abandon();
}

}  // namespace

std::string handle_error(Host& host, const std::exception& error) {
  const std::string text = error_line(error, host.keyboard().proc(), host.keyboard().line());
  release_output(host);
  Screen& scr = host.screen();
  scr.clear_rect(0, 0, 0, 79);
  scr.say(0, 0, text);
  host.refresh();
  host.db().close_all();
  return text;
}

ExitStatus run_main(Host& host, std::optional<std::filesystem::path> data_dir) {
  ProcScope scope(host.keyboard(), "MAIN");
  try {
    if (data_dir) host.set_data_dir(*data_dir);
    signon(host);
    host.keyboard().bind(key::f(10), [&host](const HotKeyContext&) { srwind(host); });
    if (comp(host) == "ZZZ") practice_switch(host);
    for (;;) {
      const int choice = menu_pass(host, " Main Menu ", 7, 19, main_items());
      const std::string name = dispatch_name(choice);
      if (name.empty()) end_session(host, 0);
      Screen& scr = host.screen();
      scr.clear_rect(5, 0, 24, 79);
      {
        ProcScope module(host.keyboard(), name);
        try {
          if (host.registry().find(name))
            host.call(name);
          else
            error_box(host, "Not available in this version");
        } catch (const EndProgram&) {
          throw;
        } catch (const TerminalLeft&) {
          throw;
        } catch (const std::exception& e) {
          // A file the system would not open ends the module, not the program: the module has unwound (a
          // run it was in rolled back) before the open-error box is shown and every table closed.
          release_output(host);
          const auto* open = dynamic_cast<const db::OpenError*>(&e);
          if (open && db::is_in_use(*open)) {
            // A table another program holds ends the module with its name and the holder, and this program
            // goes on at the main menu; the module changed nothing (its locks come before its changes).
            host.db().close_all();
            error_box(host, open->file().filename().string() + ": " + open->fault());
          } else if (!host.report_open_error(e)) {
            // The handler names the module, the innermost procedure still running here.
            const std::string text = handle_error(host, e);
            return {1, text};
          }
          host.db().close_all();
        }
      }
      reopen_company(host, "TNAMEM", "MEM");
      load_session(host);
    }
  } catch (const EndProgram& end) {
    host.db().close_all();
    return {end.status(), end.message()};
  } catch (const TerminalLeft& e) {
    host.db().close_all();
    return {1, e.what()};
  } catch (const db::OpenError& e) {
    release_output(host);
    host.report_open_error(e);
    host.db().close_all();
    return {1, std::string("cannot open ") + e.what()};
  } catch (const std::exception& e) {
    const std::string text = handle_error(host, e);
    return {1, text};
  }
}

}  // namespace kestrel::shell
