// Input forms: fields at screen positions bound to get/set callbacks of a value, read together (GET / READ).
//
// READ keys: Enter and Down go to the next field, Up to the previous one, Ctrl+Home to the first; typing past
// the end of a field goes on to the next; Enter or Down on the last field, PgUp, PgDn, Ctrl+W (Ctrl+End) end
// the read; Esc abandons it: nothing typed in this read is stored, and the last key is 27. Inside a field:
// Left, Right, Home, End, Ctrl+Left, Ctrl+Right, Backspace, Del, Ctrl+Y (clear to the end), Ctrl+T (delete
// the word), Ins (insert / overwrite, kept across fields). Numeric fields show right-aligned and start fresh
// when the first key typed is a character; "." jumps to the decimals. "@K" clears any field on its first
// typed key.
//
// A field's value is stored when the field is left (not by Esc) and has changed; then its validation runs
// (Keyboard::validating() is true meanwhile), and false keeps the cursor in the field. A field whose `when` is false, or that is display-only, is shown
// but skipped. A date that is not a real day is refused with a tone and the cursor stays.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/keyboard.h"
#include "foundation/value/value.h"

namespace kestrel {

struct GetField {
  int row = 0;
  int col = 0;
  std::string name;  // the input variable's name, which hot-key procedures see
  std::function<Value()> get;
  std::function<void(const Value&)> set;
  std::string picture;
  std::function<bool()> valid;  // runs after the new value is stored
  std::function<bool()> when;   // false: the field is skipped
  bool display_only = false;
};

struct ReadOptions {
  int pivot_year = 0;    // the year two-digit dates are read around; 0: this year by the system clock
  bool confirm = false;  // typing past the end stays in the field until Enter
};

struct ReadResult {
  bool updated = false;  // some field got a new value
  int last_key = 0;
  bool escaped() const { return last_key == 27; }
};

class Form {
 public:
  explicit Form(Keyboard& kb) : kb_(kb) {}

  // Adds a field and shows it (in the enhanced colour), as GET does. The returned field may be given its
  // validation, `when` or display-only afterwards (before read()).
  GetField& add(GetField field);
  GetField& add(int row, int col, std::string name, Value& var, std::string picture = "");
  GetField& add(int row, int col, std::string name, std::function<Value()> get,
                std::function<void(const Value&)> set, std::string picture = "");

  // Reads the fields; the form keeps them (clear() to start over).
  ReadResult read(const ReadOptions& options = {});
  void display();
  void clear() { fields_.clear(); }
  size_t size() const { return fields_.size(); }
  // The field being read (its index), -1 outside read().
  int active() const { return active_; }

 private:
  enum class Exit { kStay, kPrev, kNext, kFirst, kWrite, kEscape };
  Exit edit(GetField& field, const ReadOptions& options, bool& stored);
  bool validate(GetField& field);
  void show_field(const GetField& field);

  Keyboard& kb_;
  std::vector<GetField> fields_;
  bool insert_ = false;
  int active_ = -1;
};

}  // namespace kestrel
