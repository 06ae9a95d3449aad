// The time cards of the highlighted employee: list, add, edit, find and delete.
#include <optional>
#include <string>

#include "employees/employees.h"
#include "employees/internal.h"
#include "catalog/table_run.h"
#include "foundation/screen/helpers.h"
#include "foundation/screen/say.h"
#include "foundation/term/keys.h"
#include "foundation/ui/browse.h"
#include "shell/dialogs.h"
#include "shell/session.h"

namespace kestrel::employees {

using namespace detail;

namespace {

// Lists one employee's time cards in a browse and lets the user add, edit, find and delete them.
// timecards narrows the card table to the highlighted employee, positions the workrule and runs
// the browse, which hands its keys to actc. The functions communicate through memory variables:
// MODE tells timemt whether to add or edit, CUR_ROW where to draw, and RETKEY carries a result
// back for the browse. timemt collects the entries in private variables and writes the table only
// after Ctrl-W, once the company's status is locked. The master record must stay on the same
// employee throughout, since the filter and the saved card both read it.
constexpr const char* kCardHeading = "Date     Punch Acttime Adjtime Timecode  Job  Ovrride";

// A time part as the reports print it: a number stored with a leading blank (" 8", as the validation run's
// rounding writes an hour) shows with its zero ("08"); a blank part stays blank.
std::string time_part(const Value& v) {
  std::string s = v.str();
  if (s.size() == 2 && s[0] == ' ' && s[1] >= '0' && s[1] <= '9') s[0] = '0';
  return s;
}

// The browse has a single column, so the whole row is built here as one string. \xB3 is the
// vertical line of the DOS character set, and the blank after it also ends the hex escape.
std::string card_line(db::WorkArea& c) {
  const std::string bar = " \xB3 ";
  return c.get("DATE").date().dtoc() + bar + c.get("PUNCH").str() + "  \xB3 " + time_part(c.get("ACTHR")) +
         ":" + time_part(c.get("ACTMIN")) + "  \xB3 " + time_part(c.get("ADJHR")) + ":" +
         time_part(c.get("ADJMIN")) + " \xB3  " +
         c.get("TIMECODE").str() + bar + c.get("JOBCLASS").str() + bar + c.get("OVERRIDE").str();
}

}  // namespace

void timecards(Host& host) {
  ProcScope scope(host.keyboard(), "TIMECARDS");
  Screen& scr = host.screen();
  std::string colour_at_entry = scr.colour();
  db::WorkArea& mas = host.area(kMaster);
  std::string ssn = mas.get("SOCSECNUM").str();
  {
    // The frame ends with this block, before the employee list's settings are put back below. The
    // early returns inside it come before those settings are changed, so they have only the master
    // area to select again.
    auto frame = host.memvars().push_frame();
    MemVars& mv = host.memvars();
    mv.declare_private("SETF", Value::logical(false));
    mv.declare_private("RETKEY", Value::num(1));
    mv.declare_private("FLDS", Value::chr(""));
    mv.declare_private("HDS", Value::chr(kCardHeading));

    db::WorkArea& cards = host.db().select(kCards);
    // Card keys begin with the social security number, followed by date, time and punch as timemt
    // builds them, so the number alone finds an employee's first card.
    cards.seek(Value::chr(ssn));
    if (!cards.found()) {
      // SETF records that the employee had no cards on entry. It makes the list open directly in
      // the add form and changes what Esc does there.
      set_var(host, "SETF", Value::logical(true));
      if (!shell::yes_no(host, "No records found for " + ssn, std::string("Do you want to ADD "))) {
        host.db().select(kMaster);
        return;
      }
    }
    cards.set_filter(host.condition("socsecnum=a->socsecnum"));
    cards.go_top();

    db::WorkArea& wr = host.area(kWorkrules);
    // Besides checking that the rule exists, this leaves the workrule area on the employee's
    // record. mtime reads the rounding unit from there while the form is open.
    if (!wr.seek(Value::chr(mas.get("WORKRULE").str()))) {
      shell::error_box(host, "NO Workrule for employee");
      host.db().select(kMaster);
      return;
    }

    host.db().select(kCards);
    std::string red = colour(host, "YELRED");
    scr.set_colour(colours(host, "YELBLU", "YELRED"));
    shell::exbox(host, 7, 12, 19, 66, 4, 3);
    say_in(host, 7, 30, "<< Time Records >>", red);
    scr.say(9, 15, "Name:    " + trim(mas.get("FNAME").str()) + " " + mas.get("LNAME").str());
    scr.say(9, 45, "Socsec#: ");
    say_value(scr, 9, 54, mas.get("SOCSECNUM"), "999-99-9999");
    scr.say(10, 15, "Workrule: " + mas.get("WORKRULE").str());
    scr.say(10, 35, "Job Class: " + mas.get("JOB_CLASS").str());
    scr.clear_rect(22, 0, 24, 79);
    listmenu1(host);
    set_text(host, "ADD_EDIT", "timemt");
    // actc tests whether these two variables exist. With them gone, D uses plain_delete instead of
    // the employee list's routine, and keys it does not handle are ignored.
    mv.release("ADDCASE");
    mv.release("SPECIALDEL");
    if (var_logical(host, "SETF")) host.keyboard().stuff('A');

    shell::exbox(host, 12, 12, 21, 66, 2, 0);
    std::vector<BrowseColumn> cols(1);
    cols[0].heading = kCardHeading;
    cols[0].value = [&host] { return card_line(host.area(kCards)); };
    BrowseOptions opts;
    opts.heading_sep = "\xC4";
    opts.column_sep = "\xB3";
    opts.user = [&host](int mode, int col) { return actc(host, mode, col); };
    AreaRows rows(cards);
    newcurs(scr, 32, 0);
    run_browse(host.keyboard(), 13, 13, 20, 65, rows, cols, opts);
  }
  // The list's own variables are gone again; these belong to the employee list.
  set_text(host, "ADDCASE", "fkeys");
  set_text(host, "ADD_EDIT", "tamaint");
  set_text(host, "SPECIALDEL", "tadel");
  scr.set_colour(colour_at_entry);
  host.db().select(kMaster);
}

int actc(Host& host, int mode, int /*column*/) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  scr.set_colour("I");
  // Taken before any box can move the cursor: timemt draws its form around this row, and mtime
  // prints the adjusted time on it.
  set_var(host, "CUR_ROW", Value::num(scr.row()));
  int result = browse::kGoOn;
  if (mode == browse::kException) {
    host.db().select(kCards);
    if (kb.last_key() == key::kEsc) {
      result = browse::kEnd;
    } else if (kb.last_key() == key::kEnter) {
      // Enter is replaced by two cursor keys that the browse reads next.
      kb.stuff(key::kLeft);
      kb.stuff(key::kDown);
    } else if (kb.last_key() == 'D' || kb.last_key() == 'd') {
      if (var_exists(host, "SPECIALDEL")) {
        host.call(var_text(host, "SPECIALDEL"));
      } else {
        plain_delete(host);
      }
      result = browse::kRedraw;
    } else if (kb.last_key() == 'A' || kb.last_key() == 'a') {
      set_text(host, "MODE", "A");
      // Reset before each form, because timemt changes RETKEY in just one case and an old value
      // would otherwise be returned to the browse.
      set_var(host, "RETKEY", Value::num(1));
      status(host);
      result = static_cast<int>(var_num(host, "RETKEY"));
    } else if (kb.last_key() == 'E' || kb.last_key() == 'e') {
      set_var(host, "RETKEY", Value::num(1));
      // Nothing to edit while the list is empty.
      if (!no_row(host, kCards)) {
        set_text(host, "MODE", "E");
        status(host);
      }
      result = static_cast<int>(var_num(host, "RETKEY"));
    } else if ((kb.last_key() >= 'B' && kb.last_key() <= 'Z') ||
               (kb.last_key() >= 'b' && kb.last_key() <= 'z')) {
      find_box(host, 15, 16);
      result = browse::kRedraw;
    } else if (var_exists(host, "ADDCASE")) {
      // ADDCASE holds a bare function name; "fkeys" is evaluated as "fkeys()" and its number
      // becomes the browse result.
      result = static_cast<int>(host.eval(var_text(host, "ADDCASE") + "()").num());
    }
    host.db().select(kCards);
  }
  scr.set_colour(colours(host, "YELBLU", "WHTRED"));
  return result;
}

void timemt(Host& host) {
  ProcScope scope(host.keyboard(), "TIMEMT");
  Screen& scr = host.screen();
  db::WorkArea& cards = host.area(kCards);
  db::WorkArea& mas = host.area(kMaster);
  bool add = var_text(host, "MODE") == "A";
  int cur = static_cast<int>(var_num(host, "CUR_ROW"));
  bool on_card = !cards.eof();

  auto frame = host.memvars().push_frame();
  MemVars& mv = host.memvars();
  // A new card starts with the date of the highlighted card, which saves retyping when several
  // punches of one day are entered. The other fields start blank when adding.
  mv.declare_private("MDATE", on_card ? cards.get("DATE") : Value::date(Date()));
  auto buffer = [&](const char* name, const char* field, int width) {
    // These are memory variables rather than locals because the form and its validation texts
    // refer to them by name.
    mv.declare_private(name, !add && on_card ? cards.get(field) : Value::chr(std::string(width, ' ')));
  };
  buffer("MACTHR", "ACTHR", 2);
  buffer("MACTMIN", "ACTMIN", 2);
  buffer("MADJHR", "ADJHR", 2);
  buffer("MADJMIN", "ADJMIN", 2);
  buffer("MPUNCH", "PUNCH", 1);
  buffer("MOVR", "OVERRIDE", 3);
  buffer("MCDE", "TIMECODE", 3);
  buffer("MJOB", "JOBCLASS", 6);

  std::string pair = colours(host, "WHTBLU", "YELRED");
  scr.set_colour(pair);
  scr.say(22, 4, std::string(71, ' '));
  shell::exbox(host, cur - 1, 1, cur + 1, 77, 4, 0);
  scr.say(cur - 1, 2, "(Date)");
  scr.say(cur - 1, 10, "(Punch)");
  scr.say(cur - 1, 20, "(Acttime)");
  scr.say(cur - 1, 30, "(Adjtime)");
  scr.say(cur - 1, 40, "(Jobclass)");
  scr.say(cur - 1, 51, "(Timecode)");
  scr.say(cur - 1, 61, "(Ovrcode)");

  int last = 0;
  // Leaving the form by any key other than Ctrl-W or Esc shows it again, with the entries kept in
  // the variables.
  while (last != key::kCtrlW && last != key::kEsc) {
    Form form(host.keyboard());
    add_input(host, form, cur, 2, "MDATE", "", "ckdate(mdate)");
    // The $ operator tests for containment, so 1, 9, 2, B and a blank are accepted.
    add_input(host, form, cur, 12, "MPUNCH", "", "mpunch$('192 B')");
    add_input(host, form, cur, 22, "MACTHR", "99", "htime(macthr)");
    scr.say(cur, 24, ":");
    // Must follow the hour, since mtime combines the minute with MACTHR. With a unit of 15, 08:52
    // gives 60 minutes and so 09:00, while 23:50 stops at 23:59. The result goes to MADJHR and
    // MADJMIN, which are displayed but not typed in.
    add_input(host, form, cur, 25, "MACTMIN", "99", "mtime(mactmin,.t.)");
    scr.say(cur, 31, time_part(var_value(host, "MADJHR")) + ":" + time_part(var_value(host, "MADJMIN")));
    add_input(host, form, cur, 42, "MJOB", "!!!!!!", "lookupt(mjob,'E')");
    add_input(host, form, cur, 53, "MCDE", "!!!", "lookupt(mcde,'D')");
    add_input(host, form, cur, 64, "MOVR", "!!!");
    newcurs(scr, 6, 7);
    last = form.read().last_key;
  }
  newcurs(scr, 32, 0);

  // The card, its index entry and the company's status are saved together, the status locked first.
  const std::optional<int> status = last == key::kCtrlW ? lock_company_status(host) : std::nullopt;
  if (status) {
    catalog::TableRun run(host, "time card save");
    bool locked = false;
    if (add) {
      // The key uses the actual time, not the adjusted one, and ends with the punch code. Two
      // cards in the same minute can therefore coexist if their punches differ.
      std::string key = mas.get("SOCSECNUM").str() + var_value(host, "MDATE").date().dtos() +
                        var_text(host, "MACTHR") + var_text(host, "MACTMIN") + var_text(host, "MPUNCH");
      if (cards.seek(Value::chr(key), false)) {
        shell::err_msg(host, "Could not ADD, record already exists");
      } else {
        cards.append_blank();
        locked = true;
      }
    } else {
      // With no card under the highlight there is nothing to lock, and the edit ends with the same
      // message as a failed lock.
      locked = on_card && cards.lock_record();
      if (!locked) shell::err_msg(host, "Could not lock record, record not edited at this time");
    }
    if (locked) {
      set_var(host, "WS_SUSP", Value::logical(true));
      cards.put("DATE", var_value(host, "MDATE"));
      cards.put("PUNCH", var_value(host, "MPUNCH"));
      cards.put("TIMECODE", var_value(host, "MCDE"));
      cards.put("ADJMIN", var_value(host, "MADJMIN"));
      cards.put("ACTHR", var_value(host, "MACTHR"));
      cards.put("ACTMIN", var_value(host, "MACTMIN"));
      cards.put("ADJHR", var_value(host, "MADJHR"));
      cards.put("OVERRIDE", var_value(host, "MOVR"));
      cards.put("JOBCLASS", var_value(host, "MJOB"));
      // Taken from the master record, so a new card belongs to the highlighted employee and passes
      // the list's filter.
      cards.put("SOCSECNUM", mas.get("SOCSECNUM"));
      cards.unlock();
      cards.flush();
      mark_status_changed(host, *status);
    }
    // Reached whether or not a card was written, so a refused add or edit does not leave the
    // status table open. The status itself is marked only after a write.
    host.area(*status).close();
    run.commit(true);
  }
  scr.set_colour(pair);
  // Esc from the form of an employee who came in without cards hands 0 back through actc in place
  // of the usual 1.
  if (var_logical(host, "SETF") && last == key::kEsc) set_var(host, "RETKEY", Value::num(0));
}

}  // namespace kestrel::employees
