// The rows the validation run reads and writes: the catalogue's rows under the names the run uses. Texts hold
// the field's characters; the run pads or cuts them to the field's width where width matters (keys,
// printing), so callers may leave them short.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "catalog/rows.h"
#include "foundation/value/text.h"
#include "foundation/value/value.h"

namespace kestrel::validation {

// Field widths of the tables the run touches.
inline constexpr size_t kSsnWidth = 11;
inline constexpr size_t kTimePartWidth = 2;
inline constexpr size_t kJobWidth = 6;
inline constexpr size_t kCodeWidth = 3;
inline constexpr size_t kFlagWidth = 2;
inline constexpr size_t kLnameWidth = 20;
inline constexpr size_t kFnameWidth = 15;

// The rows of the tables the run reads and writes (catalog/rows.h).
using Card = catalog::rows::Card;  // `recno`: the record it came from, 0 for a card not yet stored
using Workrule = catalog::rows::Workrule;
using Schedule = catalog::rows::Schedule;
using Employee = catalog::rows::Employee;
using Holiday = catalog::rows::Holiday;
using JobClass = catalog::rows::JobClass;
using CompanyRecord = catalog::rows::Company;

// The key of index "TASSN": socsecnum+dtos(date)+acthr+actmin+punch, each part at its field width.
std::string tassn_key(const Card& card);

}  // namespace kestrel::validation
