// What every list of table records needs, whichever module shows it: the browse's view of a work area, the
// find box, the plain delete, the check for a row to work on, and the guard that puts the selected work area
// back.
#pragma once

#include <cstdint>

#include "foundation/db/workarea.h"
#include "foundation/host.h"
#include "foundation/ui/browse.h"

namespace kestrel::shell {

// The browse's view of a work area: its visible records in the controlling order (the filter and deleted
// filtering decide what is visible). The browse reads only the rows it shows; every move here is a skip of
// the table engine, so nothing beyond those rows is read.
class AreaRows final : public RowSource {
 public:
  explicit AreaRows(db::WorkArea& area) : area_(area) {}
  void go_top() override { area_.go_top(); }
  void go_bottom() override { area_.go_bottom(); }
  long skip(long n) override;
  bool eof() const override { return area_.eof(); }
  // Off every row and at the beginning: the area shows no record at all.
  bool bof() const override { return area_.eof() && area_.bof(); }
  // No row, no number: the table's end-of-file number is the one the next appended record gets, and the
  // browse must see that a first record added to an empty list moved it.
  long recno() const override { return area_.eof() ? 0 : static_cast<long>(area_.recno()); }
  void go_to(long recno) override;

 private:
  db::WorkArea& area_;
};

// Puts the previous selection of work area back when it goes out of scope.
class AreaGuard {
 public:
  explicit AreaGuard(Host& host) : host_(host), area_(host.db().current_number()) {}
  ~AreaGuard() { host_.db().select(area_); }
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;

 private:
  Host& host_;
  int area_;
};

// True when a list's area has no visible row to work on.
bool no_row(Host& host, int area);

// The find box of the lists over the current work area: soft seek, an input of `width` characters (at most
// 14), the text sought in the controlling index; "End of File" when nothing lies at or beyond it (the list
// stays where it was). A non-empty `order` names, in the box's top edge, what the index orders by.
void find_box(Host& host, int top, int prompt_row, int width = 10, std::string_view order = "");

// The plain delete of a list over the current work area: confirmation, record lock, delete flag, one record
// back.
void plain_delete(Host& host);

}  // namespace kestrel::shell
