// The employee master printout: its own selection, a sort order, the 132-column listing.
#include <filesystem>
#include <string>

#include "catalog/tables.h"
#include "employees/employees.h"
#include "employees/internal.h"
#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "shell/dialogs.h"
#include "shell/listing.h"
#include "shell/session.h"

namespace kestrel::employees {

using namespace detail;

namespace {

const char* const kExplanation[] = {
    "This screen allows you to select only those individuals",
    "related to a particular workrule and/or company.",
    "The default values, as they appear, will provide all",
    "employees in the system.",
};

// The address columns: the street cut so that a blank is left before the city, the city with its comma
// right after it, state and zip in columns of their own that end at the page's last column.
constexpr int kStreetColumn = 82;
constexpr size_t kStreetWidth = 20;
constexpr int kCityColumn = 103;
constexpr int kStateColumn = 120;
constexpr int kZipColumn = 123;

std::string cut(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

// One employee: an empty line, the main line and the rate line.
void print_employee(shell::PageSink& out, db::WorkArea& mas) {
  const int row = out.row() + 2;
  out.say(row, 1, mas.get("SOCSECNUM").str());
  out.say(row, 15, trim(mas.get("FNAME").str()) + " " + mas.get("LNAME").str());
  out.say(row, 56, mas.get("JOB_CLASS").str());
  out.say(row, 64, mas.get("WORKRULE").str());
  out.say(row, 73, mas.get("STATUS").str());
  out.say(row, 79, mas.get("TYPE").str());
  out.say(row, kStreetColumn, cut(mas.get("STREET").str(), kStreetWidth));
  out.say(row, kCityColumn, trim(mas.get("CITY").str()) + ",");
  out.say(row, kStateColumn, mas.get("STATE").str());
  out.say(row, kZipColumn, mas.get("ZIP").str());
  out.say(row + 1, 15,
          "Rate:" + str_number(mas.get("RATE").num(), 7, 3) + "   Hiredate: " + mas.get("HIREDATE").date().dtoc());
}

}  // namespace

shell::HeadingBlock master_heading(Host& host) {
  shell::HeadingBlock h = shell::session_heading(host, "Employee Master");
  h.selection = var_text(host, "SELHEAD");
  h.captions = {
      {{1, "Employee"},
       {15, "Employee Name"},
       {56, "Jobcls"},
       {63, "WRule"},
       {70, "Status"},
       {77, "Type"},
       {85, "Address"},
       {kCityColumn, "City"},
       {kStateColumn, "St"},
       {kZipColumn, "Zip"}},
      {{1, shell::dashes(131)}},
  };
  return h;
}

void tphead(shell::PageSink& out, shell::HeadingBlock& heading) {
  shell::print_heading(out, heading);
  ++heading.page_no;
}

void printmas(Host& host) {
  ProcScope scope(host.keyboard(), "PRINTMAS");
  Screen& scr = host.screen();
  ColourKeeper colours_back(host);
  SavedRegion whole = scr.save_all();
  db::WorkArea* mas = &host.area(kMaster);
  std::string list_filter = mas->filter_text();
  std::string list_wr = var_text(host, "WR");
  std::string list_comp = var_text(host, "WS_COMP");
  bool exclusive = mas->exclusive();

  auto frame = host.memvars().push_frame();
  MemVars& mv = host.memvars();
  mv.declare_private("MORDER", Value::num(1, 1, 0));
  // The printout's own selection lives in WR and WS_COMP while it runs, as the list's does.
  if (!var_exists(host, "WR")) mv.declare_private("WR", Value::chr("99"));
  set_text(host, "WR", "99");
  set_text(host, "WS_COMP", "ALL");
  Value list_selhead = var_value(host, "SELHEAD");

  shell::scrhead(host, " Employee Print ");
  say_in(host, 4, 31, "Week end " + shell::asdte(host).dtoc(), colour(host, "YELRED"));
  scr.set_colour(colours(host, "WHTBLU", "WHTRED"));
  shell::exbox(host, 9, 32, 12, 47, 4, 3);
  scr.say(10, 33, "Workrule: ");
  scr.say(11, 33, "Company: ");
  for (int i = 0; i < 4; ++i) scr.say(14 + i, 12, pad(kExplanation[i], 55));
  {
    Form sel(host.keyboard());
    add_input(host, sel, 10, 43, "WR", "");
    add_input(host, sel, 11, 42, "WS_COMP", "", "corpac(comp)");
    newcurs(scr, 6, 7);
    sel.read();
    newcurs(scr, 32, 0);
  }
  host.db().select(kMaster);
  std::string filter = selection_filter(var_text(host, "WS_COMP"), var_text(host, "WR"));
  if (filter.empty()) {
    mas->clear_filter();
  } else {
    mas->set_filter(host.condition(filter));
  }
  mas->go_top();
  set_text(host, "SELHEAD", "Company: " + var_text(host, "WS_COMP") + " Workrule: " + var_text(host, "WR"));

  shell::exbox(host, 19, 8, 22, 70, 5, 0);
  scr.say(20, 9, "Sort report by (1)last name (2)social security (3)workrule");
  scr.say(21, 22, "(Press Esc to exit without printing)");
  Form order(host.keyboard());
  add_input(host, order, 20, 68, "MORDER", "#");
  newcurs(scr, 6, 7);
  ReadResult r = order.read();
  newcurs(scr, 32, 0);
  scr.restore(whole);

  if (!r.escaped()) {
    shell::waiton(host, std::string("Sorting file ..."));
    int sort = static_cast<int>(var_num(host, "MORDER"));
    bool built = false;
    if (sort == 1) {
      mas->set_order(2);
    } else if (sort == 3) {
      mas->create_index("TMP", host.key_expr("workrule"));
      built = true;
    } else {
      mas->set_order(1);
    }
    mas->go_top();
    shell::waitoff(host);
    shell::PrinterPages out(host);
    shell::HeadingBlock heading = master_heading(host);
    shell::run_listing(host, out, [&](shell::PageSink& page) {
      shell::Pager pager(59, [&] { tphead(page, heading); });
      pager.heading();
      for (; !mas->eof(); mas->skip(1)) {
        pager.new_page_past(page.row());
        print_employee(page, *mas);
      }
    });
    host.route().device_printer = false;
    mas->close_indexes();
    mas->open_index("TAMSSN");
    mas->go_top();
    if (built) {
      std::error_code ec;
      std::filesystem::remove(host.resolve("TMP", "NTX"), ec);
    }
  }

  // The list goes on with the employees it showed before.
  mas = &catalog::use(host, kMaster, "PERSNL", {.exclusive = exclusive});
  set_text(host, "WR", list_wr);
  set_text(host, "WS_COMP", list_comp);
  set_var(host, "SELHEAD", list_selhead);
  if (!list_filter.empty()) mas->set_filter(host.condition(list_filter));
  mas->go_top();
}

}  // namespace kestrel::employees
