// A table of rows held in memory, for tests: records in the order they were added (record numbers from 1), a
// deleted mark, and the orders and seeks of the catalogue's indexes, with keys computed as the real index
// computes them (rows::key), so that a test table and a real one cannot disagree on an order.
#pragma once

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/rows.h"

namespace kestrel::catalog::rows {

template <class Row>
class MemoryTable {
 public:
  struct Stored {
    int recno;
    Row row;
  };

  explicit MemoryTable(std::string_view table = Row::kTable) : table_(table) {}

  // Adds a row as the last record; returns its record number.
  int append(Row row) {
    records_.push_back({std::move(row), false});
    return static_cast<int>(records_.size());
  }

  Row& at(int recno) { return records_.at(index(recno)).row; }
  const Row& at(int recno) const { return records_.at(index(recno)).row; }
  void remove(int recno) { records_.at(index(recno)).deleted = true; }
  bool deleted(int recno) const { return records_.at(index(recno)).deleted; }
  int lastrec() const { return static_cast<int>(records_.size()); }
  void clear() { records_.clear(); }

  // The records not deleted, in record order.
  std::vector<Stored> records() const {
    std::vector<Stored> out;
    for (size_t i = 0; i < records_.size(); ++i)
      if (!records_[i].deleted) out.push_back({static_cast<int>(i) + 1, records_[i].row});
    return out;
  }

  // The records not deleted in the order of the index `index_file` (equal keys in record order).
  std::vector<Stored> in_order(std::string_view index_file) const {
    std::vector<std::pair<std::string, Stored>> keyed;
    for (Stored& s : records()) keyed.emplace_back(key(s.row, index_file, table_), std::move(s));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Stored> out;
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
  }

  // The records whose key in `index_file` starts with `key_prefix`, in index order (a seek with EXACT off
  // followed by a walk while the key matches).
  std::vector<Stored> matching(std::string_view index_file, std::string_view key_prefix) const {
    std::vector<Stored> out;
    for (Stored& s : in_order(index_file))
      if (key(s.row, index_file, table_).compare(0, key_prefix.size(), key_prefix) == 0) out.push_back(std::move(s));
    return out;
  }

  // The first of matching(), if any.
  std::optional<Stored> seek(std::string_view index_file, std::string_view key_prefix) const {
    std::vector<Stored> m = matching(index_file, key_prefix);
    if (m.empty()) return std::nullopt;
    return std::move(m.front());
  }

 private:
  struct Record {
    Row row;
    bool deleted;
  };
  size_t index(int recno) const {
    if (recno < 1 || recno > static_cast<int>(records_.size()))
      throw std::out_of_range(std::string(table_) + ": no record " + std::to_string(recno));
    return static_cast<size_t>(recno) - 1;
  }
  std::string_view table_;
  std::vector<Record> records_;
};

}  // namespace kestrel::catalog::rows
