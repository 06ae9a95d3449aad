// The records the time sheet and the period close read and write: the catalogue's rows, as plain data.
//
// Character fields keep the text the table gives (codes padded with blanks to their width); comparisons of
// codes ignore trailing blanks, so "REG" and "REG " name the same time code.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/rows.h"
#include "foundation/value/text.h"
#include "foundation/value/value.h"

namespace kestrel::timesheet {

inline constexpr int kSocsecnumWidth = 11;
inline constexpr int kTimeCodeWidth = 3;
inline constexpr int kJobClassWidth = 6;
inline constexpr int kWorkruleWidth = 2;
inline constexpr int kCompanyWidth = 3;

// A code cut or padded with blanks to `width` bytes at `to`, as a key or a fixed-width field holds it.
inline void put_padded(char* to, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) to[i] = i < text.size() ? text[i] : ' ';
}

// The rows of the tables the time sheet and the close use (catalog/rows.h). A card's punch is "1" start, "9"
// end, " " lunch, "B" break, "2" job or time code change, "4" clock; a schedule's other fields are carried
// unchanged by the close, which writes only its dates.
using Card = catalog::rows::Card;
using OtBand = catalog::rows::OtBand;
using Workrule = catalog::rows::Workrule;
using TimeCode = catalog::rows::TimeCode;
using JobClass = catalog::rows::JobClass;
using Employee = catalog::rows::Employee;
using SheetLine = catalog::rows::SheetLine;  // also "TAHIST", "TEMP" and the year archives
using Company = catalog::rows::Company;
using Schedule = catalog::rows::Schedule;

}  // namespace kestrel::timesheet
