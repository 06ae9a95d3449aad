// The scope walk behind LOCATE, COUNT, SUM and COPY TO: private to the work-area sources.
#pragma once

#include "foundation/db/workarea.h"

namespace kestrel::db {

template <class Visit>
void WorkArea::scan(const Scope& scope, Visit visit) {
  require_open();
  commit();
  uint32_t left = scope.next;
  if (scope.kind == Scope::Kind::kNext && left == 0) return;
  if (scope.kind == Scope::Kind::kAll) {
    bof_ = !first_visible();
    after_move();
  } else if (!eof_ && !visible()) {
    step_forward();
    after_move();
  }
  while (!eof_) {
    if (!holds(scope.while_cond)) return;
    if (holds(scope.for_cond) && !visit()) return;
    if (scope.kind == Scope::Kind::kNext && --left == 0) return;
    step_forward();
    after_move();
  }
}

}  // namespace kestrel::db
