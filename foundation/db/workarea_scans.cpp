// Filters, relations between work areas, and the scans over a scope: LOCATE and CONTINUE, COUNT, SUM.
#include "foundation/db/workarea.h"
#include "foundation/db/workarea_scan.h"

namespace kestrel::db {

// The pointer does not move, so the current record may be one that the new filter hides until the
// next move.
void WorkArea::set_filter(Condition filter) {
  require_open();
  filter_ = std::move(filter);
}

void WorkArea::set_relation(WorkArea& child, KeyExpr key) {
  require_open();
  child.require_open();
  if (relations_.size() >= 8) throw Error(alias_ + ": at most eight relations");
  // A relation back into this area, directly or through others, would recurse for ever.
  std::vector<const WorkArea*> reach{&child};
  // Follows the relations onward from the child. If A already leads to B, then B to A reaches A,
  // then B itself, and is refused. The walk ends because each earlier relation passed the same
  // test.
  while (!reach.empty()) {
    const WorkArea* a = reach.back();
    reach.pop_back();
    if (a == this) throw Error(alias_ + ": relation into " + child.alias() + " would form a cycle");
    for (const Relation& r : a->relations_) reach.push_back(r.child);
  }
  relations_.push_back({&child, std::move(key)});
  // Puts the new child in place for the current record without waiting for a move.
  after_move();
}

void WorkArea::clear_relations() {
  relations_.clear();
}

bool WorkArea::locate(Scope scope) {
  locate_ = std::move(scope);
  locate_active_ = true;
  bool hit = false;
  // Returning false stops the scan with the pointer still on the match. The scope stays in locate_
  // for continue_locate.
  scan(locate_, [&] {
    hit = true;
    return false;
  });
  found_ = hit;
  return hit;
}

bool WorkArea::continue_locate() {
  require_open();
  if (!locate_active_ || eof_) {
    found_ = false;
    return false;
  }
  commit();
  // Steps off the last match first, or the scan would find it again.
  step_forward();
  after_move();
  Scope rest = locate_;
  // kRest keeps both conditions but neither goes back to the top, as kAll would, nor counts
  // afresh, as kNext would.
  rest.kind = Scope::Kind::kRest;
  bool hit = false;
  scan(rest, [&] {
    hit = true;
    return false;
  });
  found_ = hit;
  return hit;
}

uint32_t WorkArea::count(const Scope& scope) {
  uint32_t n = 0;
  scan(scope, [&] {
    ++n;
    return true;
  });
  return n;
}

std::vector<double> WorkArea::sum(const std::vector<KeyExpr>& values, const Scope& scope) {
  std::vector<double> sums(values.size(), 0.0);
  scan(scope, [&] {
    for (size_t i = 0; i < values.size(); ++i) sums[i] += eval(values[i]).num();
    return true;
  });
  return sums;
}

}  // namespace kestrel::db
