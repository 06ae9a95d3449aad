// The texts the query writer composes: names, pictures, index key parts, and the criteria text with its
// readable twin. Pure functions over the query state, so the rules are tested without a screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/value/value.h"
#include "query/state.h"

namespace kestrel::query {

std::string trim(std::string_view s);
std::string rtrim(std::string_view s);
std::string upper(std::string_view s);
std::string lower(std::string_view s);

// NODBF: the name without ".DBF" (either case) and what follows it.
std::string nodbf(std::string_view name);
// STRZERO: right-aligned in `width` with leading zeros; a negative number keeps its "-" in front.
std::string strzero(double n, int width, int decimals = 0);
// PICTGEN: a picture of nines as wide as the number's default text (plus `extra` places before the point).
std::string pictgen(const Value& n, int extra = 0);
// CONVNUM: the number's default text without blanks.
std::string convnum(const Value& n);
// CONVLOG: "Y" or "N".
std::string convlog(bool b);
// COUNTIMES: occurrences of `needle` in `text`.
int countimes(std::string_view needle, std::string_view text);
// ISDATA: a key that jumps in a pick list (32 to 248, not 219, not ";").
bool isdata(int key);
// INDX: the index key part of one sort field.
std::string indx(std::string_view name, char type);

// A text as an expression that yields exactly that text, whatever quotes, brackets or macro signs it holds:
// one quoted literal when a quote character is free, else quoted pieces joined by "+".
std::string literal(std::string_view text);

// The criteria text and the readable part of one condition.
struct Condition {
  std::string crit;      // appended to CRITEXT
  std::string readable;  // appended to SWRSTRG after the field name
};
// What the user gave for one condition: the field name and type, IS / IS NOT, the operator and the values
// (text values as typed, numbers with the field's width and decimals, dates, a logical).
struct ConditionInput {
  std::string field;
  char type = 'C';
  bool negate = false;
  int op = kEq;
  Value lo, hi;
};
Condition make_condition(const ConditionInput& in);

// Positions (0-based) outside quoted literals of the criteria text; npos when absent.
size_t rfind_outside_literals(std::string_view text, std::string_view needle);
// Parentheses outside literals: "(" count minus ")" count.
int paren_balance(std::string_view text);
// True when a complete condition ends the criteria text (Enter then adds ".AND. " first).
bool ends_in_condition(std::string_view critext);

// The undo of Backspace at each level (the level list, its readable and machine texts).
void undo_select(QueryState& q);
void undo_sort(QueryState& q);
void undo_where(QueryState& q);
// What leaving the WHERE level does to a dangling connective.
void drop_trailing_connective(QueryState& q);

// The statement text: SELECT, SORTED BY and WHERE parts.
std::string statement(const QueryState& q);
// The catalogue type of a name, 'C' when it is not in the catalogue.
char catalogue_type(const QueryState& q, std::string_view name);

}  // namespace kestrel::query
