// ReadMemo: answers of reads kept per table while nothing could have changed them.
#include <algorithm>
#include <functional>

#include "platform/db/connection_internal.h"
#include "platform/db/read_memo_internal.h"

namespace kalvo::db {

size_t ReadMemo::KeyHash::operator()(const Key& k) const {
  size_t h = std::hash<uint64_t>()(k.sql);
  for (const Value& v : k.params) h = h * 31 + hashValue(v);
  return h;
}

uint64_t ReadMemo::textNumber(const std::string& sql) {
  auto it = texts_.find(sql);
  if (it == texts_.end()) it = texts_.emplace(sql, texts_.size() + 1).first;
  return it->second;
}

ReadMemo::TableAnswers& ReadMemo::answersAt(const std::string& table, uint64_t gen,
                                            uint64_t epoch) {
  TableAnswers& answers = tables_[table];
  if (answers.gen != gen || answers.epoch != epoch) {
    for (const auto& [key, entry] : answers.entries) rows_ -= entry.rows.size();
    answers.entries.clear();
    answers.gen = gen;
    answers.epoch = epoch;
  }
  return answers;
}

const std::vector<TableRow>* ReadMemo::find(const std::string& table, const std::string& sql,
                                            const std::vector<Value>& params, uint64_t gen,
                                            uint64_t epoch) {
  auto t = tables_.find(table);
  if (t == tables_.end() || t->second.gen != gen || t->second.epoch != epoch) return nullptr;
  auto text = texts_.find(sql);
  if (text == texts_.end()) return nullptr;
  auto it = t->second.entries.find(Key{text->second, params});
  if (it == t->second.entries.end()) return nullptr;
  it->second.used = tick_;
  return &it->second.rows;
}

void ReadMemo::makeRoom(size_t more) {
  if (rows_ + more <= kMaxRows) return;
  for (auto& [name, answers] : tables_) {
    for (auto it = answers.entries.begin(); it != answers.entries.end();) {
      if (it->second.used + 1 < tick_) {
        rows_ -= it->second.rows.size();
        it = answers.entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (rows_ + more > kMaxRows) clear();
}

void ReadMemo::keep(const std::string& table, const std::string& sql,
                    const std::vector<Value>& params, uint64_t gen, uint64_t epoch,
                    const std::vector<TableRow>& rows, const std::vector<int>& depends) {
  makeRoom(rows.size());
  TableAnswers& answers = answersAt(table, gen, epoch);
  Entry& entry = answers.entries[Key{textNumber(sql), params}];
  rows_ -= entry.rows.size();
  entry.rows = rows;
  entry.depends = depends;
  entry.used = tick_;
  rows_ += rows.size();
}

void ReadMemo::rowUpdated(const std::string& table, int64_t rowId, const std::vector<bool>& changed,
                          const std::vector<Value>& values, uint64_t before, uint64_t after) {
  auto t = tables_.find(table);
  if (t == tables_.end()) return;
  TableAnswers& answers = t->second;
  if (answers.gen != before) return;  // already stale: dropped when next asked
  for (auto it = answers.entries.begin(); it != answers.entries.end();) {
    Entry& entry = it->second;
    const bool touched = std::any_of(entry.depends.begin(), entry.depends.end(), [&](int c) {
      return static_cast<size_t>(c) < changed.size() && changed[static_cast<size_t>(c)];
    });
    if (touched) {
      rows_ -= entry.rows.size();
      it = answers.entries.erase(it);
      continue;
    }
    for (TableRow& row : entry.rows) {
      if (row.rowId == rowId) row.values = values;
    }
    ++it;
  }
  answers.gen = after;
}

void ReadMemo::clear() {
  tables_.clear();
  rows_ = 0;
}

}  // namespace kalvo::db
