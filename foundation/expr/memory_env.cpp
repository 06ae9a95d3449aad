// An ExprEnv held entirely in memory: a few work areas of small tables, variables, procedures, a fixed clock.
#include "foundation/expr/memory_env.h"

#include <stdexcept>

#include "foundation/value/text.h"

namespace kestrel {

MemoryEnv::MemoryEnv() = default;

void MemoryEnv::open(int area, std::string_view alias, std::vector<FieldDef> fields) {
  Table t;
  t.alias = upper(alias);
  for (FieldDef& f : fields) {
    f.name = upper(f.name);
    t.offsets.push_back(t.record_size);
    t.record_size += f.type == Type::kMemo ? 0 : static_cast<size_t>(f.width);
  }
  t.fields = std::move(fields);
  t.blank.bytes.assign(t.record_size, ' ');
  t.blank.memos.resize(t.fields.size());
  if (area < 1 || area > 255) throw std::logic_error("work areas are numbered 1 to 255");
  if (areas_.size() <= static_cast<size_t>(area)) areas_.resize(static_cast<size_t>(area) + 1);
  areas_[static_cast<size_t>(area)] = std::make_unique<Table>(std::move(t));
  ++epoch_;
}

void MemoryEnv::close(int area) {
  if (area >= 0 && static_cast<size_t>(area) < areas_.size()) areas_[static_cast<size_t>(area)].reset();
  ++epoch_;
}

void MemoryEnv::select(int area) {
  current_ = area;
  ++epoch_;
}

const MemoryEnv::Table* MemoryEnv::table(int area) const {
  return area >= 0 && static_cast<size_t>(area) < areas_.size() ? areas_[static_cast<size_t>(area)].get()
                                                                : nullptr;
}

MemoryEnv::Table* MemoryEnv::table(int area) {
  return area >= 0 && static_cast<size_t>(area) < areas_.size() ? areas_[static_cast<size_t>(area)].get()
                                                                : nullptr;
}

const MemoryEnv::Record& MemoryEnv::current_record(const Table& t) const {
  if (t.recno < 1 || t.recno > static_cast<int64_t>(t.records.size())) return t.blank;
  return t.records[static_cast<size_t>(t.recno - 1)];
}

void MemoryEnv::append() {
  Table* t = table(current_);
  if (!t) throw std::logic_error("no table in the current area");
  t->records.push_back(t->blank);
  t->recno = static_cast<int64_t>(t->records.size());
}

void MemoryEnv::go(int area, int64_t recno) {
  if (Table* t = table(area)) t->recno = recno;
}

void MemoryEnv::replace(std::string_view field, const Value& v) {
  Table* t = table(current_);
  if (!t || t->recno < 1 || t->recno > static_cast<int64_t>(t->records.size()))
    throw std::logic_error("no current record");
  FieldSlot slot;
  if (!find_field(current_, field, slot)) throw std::logic_error("no such field");
  const FieldDef& f = t->fields[static_cast<size_t>(slot.index)];
  Record& r = t->records[static_cast<size_t>(t->recno - 1)];
  if (f.type == Type::kMemo) {
    r.memos[static_cast<size_t>(slot.index)] = v.str();
    return;
  }
  std::string text;
  switch (f.type) {
    case Type::kNum:
      text = str_number(v.num(), f.width, f.decimals);
      break;
    case Type::kDate:
      text = v.date().dtos();
      break;
    case Type::kLogical:
      text.assign(1, v.logical() ? 'T' : 'F');
      break;
    default:
      text = v.str();
      break;
  }
  text.resize(static_cast<size_t>(f.width), ' ');
  r.bytes.replace(t->offsets[static_cast<size_t>(slot.index)], text.size(), text);
}

void MemoryEnv::set_deleted(bool deleted) {
  Table* t = table(current_);
  if (t && t->recno >= 1 && t->recno <= static_cast<int64_t>(t->records.size()))
    t->records[static_cast<size_t>(t->recno - 1)].deleted = deleted;
}

void MemoryEnv::set_found(int area, bool found) {
  if (Table* t = table(area)) t->found = found;
}

int MemoryEnv::area_of_alias(std::string_view alias) const {
  std::string a = upper(alias);
  for (size_t area = 0; area < areas_.size(); ++area)
    if (areas_[area] && areas_[area]->alias == a) return static_cast<int>(area);
  return 0;
}

bool MemoryEnv::find_field(int area, std::string_view name, FieldSlot& slot) const {
  const Table* t = table(area);
  if (!t) return false;
  std::string n = upper(name);
  for (size_t i = 0; i < t->fields.size(); ++i)
    if (t->fields[i].name == n) {
      slot.area = area;
      slot.index = static_cast<int>(i);
      return true;
    }
  return false;
}

FieldView MemoryEnv::read_field(const FieldSlot& slot) const {
  const Table* t = table(slot.area);
  if (!t || slot.index < 0 || static_cast<size_t>(slot.index) >= t->fields.size()) return FieldView{};
  size_t i = static_cast<size_t>(slot.index);
  const FieldDef& f = t->fields[i];
  const Record& r = current_record(*t);
  FieldView v;
  v.type = f.type;
  v.width = f.width;
  v.decimals = f.decimals;
  v.data = f.type == Type::kMemo
               ? std::string_view(r.memos[i])
               : std::string_view(r.bytes).substr(t->offsets[i], static_cast<size_t>(f.width));
  return v;
}

int64_t MemoryEnv::recno(int area) const {
  const Table* t = table(area);
  return t ? t->recno : 0;
}

int64_t MemoryEnv::reccount(int area) const {
  const Table* t = table(area);
  return t ? static_cast<int64_t>(t->records.size()) : 0;
}

bool MemoryEnv::eof(int area) const {
  const Table* t = table(area);
  return !t || t->recno > static_cast<int64_t>(t->records.size());
}

bool MemoryEnv::bof(int area) const {
  const Table* t = table(area);
  return !t || t->records.empty() || t->recno < 1;
}

bool MemoryEnv::found(int area) const {
  const Table* t = table(area);
  return t && t->found;
}

bool MemoryEnv::deleted(int area) const {
  const Table* t = table(area);
  return t && current_record(*t).deleted;
}

std::string MemoryEnv::alias(int area) const {
  const Table* t = table(area);
  return t ? t->alias : std::string();
}

int MemoryEnv::field_count(int area) const {
  const Table* t = table(area);
  return t ? static_cast<int>(t->fields.size()) : 0;
}

std::string MemoryEnv::field_name(int area, int n) const {
  const Table* t = table(area);
  if (!t || n < 1 || static_cast<size_t>(n) > t->fields.size()) return "";
  return t->fields[static_cast<size_t>(n - 1)].name;
}

}  // namespace kestrel
