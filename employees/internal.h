// Helpers shared by the employee screens: memory variables by name, fields of the work areas, colours, and
// form fields bound to memory variables with stored validation texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/host.h"
#include "foundation/ui/form.h"
#include "foundation/value/text.h"
#include "foundation/value/value.h"
#include "shell/table_list.h"

namespace kestrel::employees::detail {

// The work areas of the employee screens.
inline constexpr int kMaster = 1;
inline constexpr int kCards = 2;
inline constexpr int kSchedules = 3;
inline constexpr int kTimeCodes = 4;
inline constexpr int kJobClasses = 5;
inline constexpr int kWorkrules = 6;

using kestrel::pad;
using kestrel::rtrim;
using kestrel::trim;

// A memory variable's text ("" when it is missing or not text), number, logical.
std::string var_text(Host& host, std::string_view name);
double var_num(Host& host, std::string_view name);
bool var_logical(Host& host, std::string_view name);
Value var_value(Host& host, std::string_view name);
bool var_exists(Host& host, std::string_view name);
void set_var(Host& host, std::string_view name, Value v);
inline void set_text(Host& host, std::string_view name, std::string v) {
  set_var(host, name, Value::chr(std::move(v)));
}

// A field of an area's current record as text (character fields with their blanks).
std::string field_text(Host& host, int area, std::string_view field);

// A session colour variable by name; `a` + "," + `b` for the pair of standard and enhanced colours.
std::string colour(Host& host, std::string_view name);
std::string colours(Host& host, std::string_view a, std::string_view b);
// Text in a colour; the colours in force before come back afterwards.
void say_in(Host& host, int row, int col, std::string_view text, std::string_view colour_text);

// A form input bound to the memory variable `name`, with a stored validation text (empty: none) that is
// compiled once and evaluated whenever the input is left.
GetField& add_input(Host& host, Form& form, int row, int col, std::string_view name, std::string picture,
                    std::string_view valid = {});

// A record saved from a form changes the company's "VR/TS Status" in the same transaction. The company
// table is opened first, before anything changes (in a work area of its own, the selection kept): its area,
// or nullopt when another program holds it (the user is told which and nothing is saved).
std::optional<int> lock_company_status(Host& host);
// With "Force VR/TS?" on, the validation and time sheet must run again before the period close: status "0".
void mark_status_changed(Host& host, int status_area);

// The list helpers every module shares (shell/table_list.h).
using shell::AreaGuard;
using shell::AreaRows;
using shell::find_box;
using shell::no_row;
using shell::plain_delete;

// Puts the colours back when it goes out of scope.
class ColourKeeper {
 public:
  explicit ColourKeeper(Host& host) : host_(host), old_(host.screen().colour()) {}
  ~ColourKeeper() { host_.screen().set_colour(old_); }
  ColourKeeper(const ColourKeeper&) = delete;
  ColourKeeper& operator=(const ColourKeeper&) = delete;

 private:
  Host& host_;
  std::string old_;
};

// Opens the tables of the employee screens in their areas (exclusive), "PERSNL" last in area 1.
void open_employee_tables(Host& host);
// "PERSNL" in area 1 with "TAMSSN" and "PERSNL", on its first record.
void reopen_master(Host& host, bool exclusive);
// The filter text of a selection ("" for none): company and/or workrule unless "ALL" / "99".
std::string selection_filter(std::string_view company, std::string_view workrule);

}  // namespace kestrel::employees::detail
