// Copies and imports: COPY TO another table, APPEND FROM a table or a fixed-column text file, and copies of
// the structure (plain and extended).
#include "foundation/db/workarea.h"
#include "foundation/db/workarea_scan.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace kestrel::db {

namespace {

// Positions come back in the order the caller named them, and that becomes the field order of the
// copy. An empty list means every field in table order. A name given twice gives its position
// twice, and an unknown name throws, which in copy_to happens before the new file is begun.
std::vector<int> pick_fields(const DbfFile& t, const std::vector<std::string>& names,
                             const std::string& alias) {
  std::vector<int> idx;
  if (names.empty()) {
    for (size_t i = 0; i < t.fields().size(); ++i) idx.push_back(static_cast<int>(i));
    return idx;
  }
  for (const std::string& n : names) {
    int i = t.field_index(n);
    if (i < 0) throw Error(alias + ": no field " + upper(n));
    idx.push_back(i);
  }
  return idx;
}

}  // namespace

uint32_t WorkArea::copy_to(std::string_view name, const Scope& scope,
                           const std::vector<std::string>& fields) {
  require_open();
  dbf_->write_pending();
  std::vector<int> idx = pick_fields(*dbf_, fields, alias_);
  std::vector<FieldDef> defs;
  for (int i : idx) defs.push_back(dbf_->fields()[static_cast<size_t>(i)]);
  DbfWriter w(resolve(name, "DBF"), defs, owner_.today());
  // The copy has its own offsets: with fields punch, socsecnum, hours, punch sits at offset 1 in
  // the copy but at 24 in the time-card table. So `out` places the bytes and the source's own
  // FieldDef finds them.
  const auto& out = w.fields();
  std::string buf = w.blank_record();
  scan(scope, [&] {
    const char* rec = data();
    // The deletion mark travels with the record, so a deleted record that the scan visits is still
    // deleted in the copy.
    buf[0] = rec[0];
    for (size_t j = 0; j < idx.size(); ++j) {
      const FieldDef& f = dbf_->fields()[static_cast<size_t>(idx[j])];
      std::string_view raw = std::string_view(rec + f.offset, static_cast<size_t>(f.len));
      // A memo field's record bytes only refer to a block in the source's memo file. The text
      // itself is read and stored again through the writer, and the new ten-character reference
      // goes into the record.
      if (f.type == 'M') {
        std::string block = w.add_memo(decode_field(f, raw, dbf_->memo()).str());
        std::memcpy(buf.data() + out[j].offset, block.data(), 10);
      } else {
        std::memcpy(buf.data() + out[j].offset, raw.data(), raw.size());
      }
    }
    w.add(buf.data());
    return true;
  });
  // Reached only when the scan ran to its end; an exception from a condition leaves before this.
  w.commit();
  return w.count();
}

uint32_t WorkArea::append_from(std::string_view name, const Condition& cond) {
  require_writable();
  // The current record's held change has to be finished here, because rec_ is reused below to
  // build each new record.
  commit();
  std::filesystem::path p = resolve(name, "DBF");
  std::shared_ptr<DbfFile> src = owner_.open_already(p);
  if (!src) src = DbfFile::open(p, false, settings().exclusive ? Share::kExclusive : Share::kShared);
  // Comparing handles is enough, since open_already returns the one that the areas share. The loop
  // below reads record_count() afresh on each turn, so a table fed from itself could keep moving
  // its own end.
  if (src == dbf_) throw Error(alias_ + ": cannot append a table to itself");
  const auto& tf = dbf_->fields();
  const auto& sf = src->fields();
  // Fields are matched by name; -1 marks a target field that the source lacks, and it stays blank.
  std::vector<int> map(tf.size(), -1);
  for (size_t i = 0; i < tf.size(); ++i) map[i] = src->field_index(tf[i].name);
  std::string sbuf(static_cast<size_t>(src->record_length()), ' ');
  uint32_t added = 0, last = 0;
  for (uint32_t r = 1; r <= src->record_count(); ++r) {
    src->read(r, sbuf.data());
    if (settings().deleted && sbuf[0] == '*') continue;
    // Blanked for each record, or fields without a source would keep what the previous record left
    // there.
    std::fill(rec_.begin(), rec_.end(), ' ');
    rec_[0] = sbuf[0];
    for (size_t i = 0; i < tf.size(); ++i) {
      if (map[i] < 0) continue;
      const FieldDef& s = sf[static_cast<size_t>(map[i])];
      const FieldDef& t = tf[i];
      std::string_view raw =
          std::string_view(sbuf).substr(static_cast<size_t>(s.offset), static_cast<size_t>(s.len));
      // Fields of the same shape are copied byte for byte. Others go through a Value: 1.25 from an
      // N 6,2 field arrives in a C 6 field as "  1.25". Memos take that way even when the shapes
      // agree, as their bytes refer to the source's memo file.
      if (s.type == t.type && s.len == t.len && s.dec == t.dec && s.type != 'M')
        std::memcpy(rec_.data() + t.offset, raw.data(), raw.size());
      else
        convert_field(t, decode_field(s, raw, src->memo()), rec_.data() + t.offset, dbf_->memo());
    }
    // The condition is tested on the record already built in rec_, so it sees the target's fields
    // with the new values.
    if (append_candidate(cond, last)) ++added;
  }
  end_appending(last);
  return added;
}

uint32_t WorkArea::append_from_text(std::string_view name, const std::vector<TextColumn>& columns,
                                    const Condition& cond) {
  require_writable();
  commit();
  std::filesystem::path p = resolve(name, "TXT");
  std::ifstream in(p, std::ios::binary);
  if (!in) throw OpenError(p, "file not found");
  const auto& tf = dbf_->fields();
  struct Cut {
    size_t field, first, width;
  };
  std::vector<Cut> cuts;
  // Without columns the fields lie end to end in table order: lengths 1, 5, 4, 8 start at 0, 1, 6,
  // 10.
  if (columns.empty()) {
    size_t pos = 0;
    for (size_t i = 0; i < tf.size(); ++i) {
      cuts.push_back({i, pos, static_cast<size_t>(tf[i].len)});
      pos += static_cast<size_t>(tf[i].len);
    }
  } else {
    for (const TextColumn& c : columns) {
      int i = dbf_->field_index(c.field);
      if (i < 0) throw Error(alias_ + ": no field " + upper(c.field));
      // Callers count columns from 1 and the cuts from 0: first 3, width 4 takes "0930" out of
      // "xx0930yy42".
      if (c.first < 1 || c.width < 0) throw Error(alias_ + ": bad columns for field " + upper(c.field));
      cuts.push_back(
          {static_cast<size_t>(i), static_cast<size_t>(c.first - 1), static_cast<size_t>(c.width)});
    }
  }
  uint32_t added = 0, last = 0;
  std::string line;
  bool end = false;
  while (!end && std::getline(in, line)) {
    // 0x1A is the DOS end-of-file mark. Text before it on the same line still makes a record,
    // whatever follows is ignored, and a mark at the start of a line adds nothing.
    size_t eof_mark = line.find('\x1A');
    if (eof_mark != std::string::npos) {
      line.resize(eof_mark);
      end = true;
      if (line.empty()) break;
    }
    // The stream is binary, so the carriage return of a CRLF line is still there and would end up
    // in the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::fill(rec_.begin(), rec_.end(), ' ');
    for (const Cut& c : cuts) {
      // A short line gives empty pieces for the columns it does not reach; substr would throw for
      // a start beyond its end.
      std::string piece = c.first < line.size() ? line.substr(c.first, c.width) : std::string();
      const FieldDef& f = tf[c.field];
      convert_field(f, Value::chr(piece), rec_.data() + f.offset, dbf_->memo());
    }
    if (append_candidate(cond, last)) ++added;
  }
  end_appending(last);
  return added;
}

// Chooses fields as copy_to does but reads no records, so the area's pointer stays where it is.
void WorkArea::copy_structure(std::string_view name, const std::vector<std::string>& fields) {
  require_open();
  std::vector<FieldDef> defs;
  for (int i : pick_fields(*dbf_, fields, alias_)) defs.push_back(dbf_->fields()[static_cast<size_t>(i)]);
  create_table(resolve(name, "DBF"), std::move(defs), owner_.today());
}

void WorkArea::copy_structure_extended(std::string_view name) {
  require_open();
  DbfWriter w(resolve(name, "DBF"),
              {{"FIELD_NAME", 'C', 10, 0},
               {"FIELD_TYPE", 'C', 1, 0},
               {"FIELD_LEN", 'N', 3, 0},
               {"FIELD_DEC", 'N', 3, 0}},
              owner_.today());
  for (const FieldDef& f : dbf_->fields()) {
    // Each record is laid out by hand to match the definitions above: the deletion flag and a name
    // padded to ten, the type, then two numbers three wide, 18 bytes in all. HOURS N 6,2 gives "
    // HOURS     N  6  2".
    std::string r = " " + f.name;
    r.resize(11, ' ');
    r += f.type;
    r += str_number(f.len, 3, 0) + str_number(f.dec, 3, 0);
    w.add(r.data());
  }
  w.commit();
}

}  // namespace kestrel::db
