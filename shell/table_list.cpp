// The list helpers over a work area: rows for the browse, find, delete.
#include "shell/table_list.h"

#include <algorithm>
#include <string>

#include "foundation/screen/helpers.h"
#include "foundation/ui/form.h"
#include "shell/dialogs.h"

namespace kestrel::shell {

// Returns how far the area really moved, negative for upward. With three rows below, skip(5)
// returns 3 and stays on the last row. Only the loop matching the sign of n runs.
long AreaRows::skip(long n) {
  if (area_.eof()) {
    // Off the end: the last visible row is the place to count from.
    area_.go_bottom();
    // Still at the end after going to the bottom means no row is visible.
    if (area_.eof()) return 0;
  }
  long moved = 0;
  while (moved < n) {
    uint32_t here = area_.recno();
    area_.skip(1);
    if (area_.eof()) {
      // Stepping past the last row leaves the area on no record, so it goes back to the row it
      // came from.
      area_.go_to(here);
      break;
    }
    ++moved;
  }
  while (moved > n) {
    area_.skip(-1);
    if (area_.bof()) break;
    --moved;
  }
  return moved;
}

void AreaRows::go_to(long recno) {
  area_.go_to(static_cast<uint32_t>(recno));
}

// The check for an open table comes first, so an unused area counts as having no row.
bool no_row(Host& host, int area) {
  db::WorkArea& a = host.area(area);
  return !a.used() || a.eof();
}

void find_box(Host& host, int top, int prompt_row, int width, std::string_view order) {
  Screen& scr = host.screen();
  db::WorkArea& area = host.area();
  host.db_settings().softseek = true;
  SavedRegion under = scr.save(top, 21, top + 2, 62);
  const std::string title = order.empty() ? std::string() : "by " + std::string(order);
  exbox(host, top, 21, top + 2, 60, 4, 4, "", false, title);
  scr.say(prompt_row, 23, "Enter Id to search for ");
  auto frame = host.memvars().push_frame();
  MemVars& mv = host.memvars();
  // The input ends inside the box's frame (column 59).
  mv.declare_private("MSEARCH", Value::chr(std::string(static_cast<size_t>(std::clamp(width, 1, 14)), ' ')));
  newcurs(scr, 6, 7);
  Form form(host.keyboard());
  form.add(
      prompt_row, 46, "MSEARCH",
      [&mv] {
        const Value* v = mv.value("MSEARCH");
        return v ? *v : Value();
      },
      [&mv](const Value& v) { mv.set("MSEARCH", v); });
  ReadResult r = form.read();
  scr.restore(under);
  if (!r.escaped()) {
    // Remembered so that a failed search can return here; 0 stands for no row to return to.
    uint32_t here = area.eof() ? 0 : area.recno();
    const Value* typed = mv.value("MSEARCH");
    std::string key = typed && typed->is_text() ? typed->str() : std::string();
    // Blanks are cut from both ends, so "  AB  " is sought as "AB". An input of blanks alone
    // becomes an empty key: npos + 1 is 0, which erases everything.
    key.erase(key.find_last_not_of(' ') + 1);
    key.erase(0, std::min(key.find_first_not_of(' '), key.size()));
    area.seek(Value::chr(key));
    if (area.eof()) {
      error_box(host, "End of File");
      if (here != 0) area.go_to(here);
    }
  }
  host.db_settings().softseek = false;
  newcurs(scr, 32, 0);
}

// The record is unlocked before the area moves off it, and nothing moves unless the record was
// deleted.
void plain_delete(Host& host) {
  db::WorkArea& area = host.area();
  if (area.eof()) return;
  if (!yes_no(host, "This record will be deleted from the file", std::string("Do you want to do this")))
    return;
  if (area.lock_record()) {
    area.delete_record();
    area.unlock();
    area.skip(-1);
  } else {
    err_msg(host, "Unable to lock record, record not deleted");
  }
}

}  // namespace kestrel::shell
