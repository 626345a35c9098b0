// ReadMemo: answers of reads kept per table while nothing could have changed them.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "platform/db/connection_internal.h"
#include "platform/db/read_memo_internal.h"

namespace kalvo::db {

// The lambda runs only on the first call, so setting KALVO_DB_LIMITS after that changes nothing;
// any value other than "small" leaves the defaults from Limits.
const Limits& limits() {
  static const Limits kept = [] {
    Limits l;
    const char* setting = std::getenv("KALVO_DB_LIMITS");
    if (setting != nullptr && std::string_view(setting) == "small") {
      l.firstBatch = 2;
      l.walkBatch = 3;
      l.seekWalkBatch = 2;
      l.stretchRows = 5;
      l.memoRows = 12;
      l.memoStretches = 2;
      l.linkReadPause = 2;
      l.postTexts = 2;
      l.toldRows = 3;
      l.toldBytes = 300;
      l.groupRows = 2;
      l.listedIds = 8;
      l.feedRows = 3;
      l.pruneSeconds = 0;
      l.pruneEvery = 1;
      l.idBlock = 2;
      l.idBlockMost = 4;
    }
    return l;
  }();
  return kept;
}

// Folds each parameter in as h * 31 + hashValue, so order counts: (1, 2) and (2, 1) usually hash
// apart. find and keep must both use this function, or a kept answer is never found.
size_t ReadMemo::KeyHash::hash(uint64_t sql, const std::vector<Value>& params) {
  size_t h = std::hash<uint64_t>()(sql);
  for (const Value& v : params) h = h * 31 + hashValue(v);
  return h;
}

// Stops at whichever comes first, `count` or the end of `values`: a count past the size is
// harmless, and a count of 0 gives 0.
size_t ReadMemo::hashOf(const std::vector<Value>& values, size_t count) {
  size_t h = 0;
  for (size_t i = 0; i < count && i < values.size(); ++i) h = h * 31 + hashValue(values[i]);
  return h;
}

// Numbers go out in order of first sight, equal to texts_.size() before the insert (first text 0,
// second 1), so each one indexes uses_, which grows in step.
uint64_t ReadMemo::textNumber(const std::string& sql) {
  auto it = texts_.find(sql);
  if (it == texts_.end()) {
    it = texts_.emplace(sql, texts_.size()).first;
    uses_.emplace_back();
  }
  return it->second;
}

// Worked example: the first 64 answers are always kept; after that one is kept only while found *
// 64 >= kept, about one find per 64 kept. With kept 64 and found 0, 0 >= 4096 fails, so answers
// are skipped, and after 4096 skips the counts reset and a new trial begins.
bool ReadMemo::worthKeeping(uint64_t sql) {
  constexpr uint32_t kTrial = 64;    // answers kept before the statement is judged
  constexpr uint32_t kPause = 4096;  // answers not kept before it is tried again
  Use& use = uses_[sql];
  if (use.kept < kTrial || use.found * kTrial >= use.kept) {
    ++use.kept;
    return true;
  }
  if (++use.skipped >= kPause) use = Use();
  return false;
}

// Removes one byRow link per row of the entry, the one that points at this entry. On a fresh Entry
// from keep() the rows are empty, so nothing changes.
void ReadMemo::unlink(Group& group, Entry& entry) {
  for (const TableRow& row : *entry.rows) {
    auto [from, to] = group.byRow.equal_range(row.rowId);
    for (auto it = from; it != to; ++it) {
      if (it->second == &entry) {
        group.byRow.erase(it);
        break;
      }
    }
  }
  rows_ -= entry.rows->size();
}

void ReadMemo::clearGroup(Group& group) {
  // Subtracts the counts before the entries go, so rows_ stays the total over all entries.
  for (const auto& [key, entry] : group.entries) rows_ -= entry.rows->size();
  group.entries.clear();
  group.byRow.clear();
}

ReadMemo::TableAnswers& ReadMemo::answersAt(const std::string& table, const Stamp& at) {
  // The first use creates answers stamped `never`. These differ from any valid stamp, so the empty
  // answers take the new stamp here. A changed stamp drops the stretches as well.
  TableAnswers& answers = tables_[table];
  if (!(answers.at == at)) {
    for (Group& g : answers.groups) clearGroup(g);
    answers.groups.clear();
    answers.stretches.clear();
    answers.at = at;
  }
  return answers;
}

ReadMemo::Entry* ReadMemo::findEntry(const std::string& table, uint64_t sql,
                                     const std::vector<Value>& params, const Stamp& at) {
  auto t = tables_.find(table);
  // A mismatch returns nothing but drops nothing; the stale answers stay until answersAt or clear
  // removes them.
  if (t == tables_.end() || !at.valid() || !(t->second.at == at)) return nullptr;
  const KeyView key{sql, &params, KeyHash::hash(sql, params)};
  for (Group& g : t->second.groups) {
    auto it = g.entries.find(key);
    if (it == g.entries.end()) continue;
    // Marks the entry as used in this transaction, which protects it in makeRoom. The found count
    // feeds worthKeeping.
    it->second.used = tick_;
    ++uses_[sql].found;
    return &it->second;
  }
  return nullptr;
}

const std::vector<TableRow>* ReadMemo::find(const std::string& table, uint64_t sql,
                                            const std::vector<Value>& params, const Stamp& at) {
  Entry* entry = findEntry(table, sql, params, at);
  // The pointer lasts only until the memo next changes this entry; findShared keeps the rows alive
  // for its caller.
  return entry ? entry->rows.get() : nullptr;
}

SharedRows ReadMemo::findShared(const std::string& table, uint64_t sql,
                                const std::vector<Value>& params, const Stamp& at) {
  Entry* entry = findEntry(table, sql, params, at);
  return entry ? SharedRows(entry->rows) : nullptr;
}

const TableRow* ReadMemo::findRow(const std::string& table, int64_t rowId, const Stamp& at) {
  auto t = tables_.find(table);
  if (t == tables_.end() || !at.valid() || !(t->second.at == at)) return nullptr;
  // The groups are searched through their row index first; the stretches have no index and are
  // scanned row by row.
  for (Group& g : t->second.groups) {
    auto it = g.byRow.find(rowId);
    if (it == g.byRow.end()) continue;
    for (const TableRow& row : *it->second->rows) {
      if (row.rowId == rowId) return &row;
    }
  }
  for (const Stretch& s : t->second.stretches) {
    for (const TableRow& row : *s.rows) {
      if (row.rowId == rowId) return &row;
    }
  }
  return nullptr;
}

void ReadMemo::makeRoom(size_t more) {
  if (rows_ + more <= limits().memoRows) return;
  for (auto& [name, answers] : tables_) {
    for (Group& g : answers.groups) {
      for (auto it = g.entries.begin(); it != g.entries.end();) {
        // Evicts answers used neither in this transaction nor in the one before. With tick_ 5,
        // used 3 goes (4 < 5) and used 4 stays. Stretches are not counted in rows_ and are left
        // alone here.
        if (it->second.used + 1 < tick_) {
          unlink(g, it->second);
          it = g.entries.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  // clear() also drops every table's stretches.
  if (rows_ + more > limits().memoRows) clear();
}

void ReadMemo::keep(const std::string& table, uint64_t sql, const std::vector<Value>& params,
                    const Stamp& at, std::vector<TableRow> rows, const std::vector<int>& depends) {
  keep(table, sql, params, at, std::make_shared<std::vector<TableRow>>(std::move(rows)), depends);
}

void ReadMemo::keep(const std::string& table, uint64_t sql, const std::vector<Value>& params,
                    const Stamp& at, std::shared_ptr<std::vector<TableRow>> rows,
                    const std::vector<int>& depends) {
  // makeRoom comes before answersAt, and if it clears everything, answersAt then starts the table
  // afresh.
  if (!enabled_ || !at.valid() || !worthKeeping(sql)) return;
  makeRoom(rows->size());
  TableAnswers& answers = answersAt(table, at);
  // Groups match on the exact depends vector, so {1, 2} and {2, 1} make two groups.
  auto g = std::find_if(answers.groups.begin(), answers.groups.end(),
                        [&](const Group& group) { return group.depends == depends; });
  if (g == answers.groups.end()) {
    answers.groups.emplace_back();
    g = std::prev(answers.groups.end());
    g->depends = depends;
  }
  const size_t hash = KeyHash::hash(sql, params);
  auto it = g->entries.find(KeyView{sql, &params, hash});
  if (it == g->entries.end()) it = g->entries.emplace(Key{sql, params, hash}, Entry()).first;
  Entry& entry = it->second;
  // Takes the old rows out of byRow and rows_ before replacing them, so a repeated keep of one key
  // does not count its rows twice.
  unlink(*g, entry);
  entry.rows = std::move(rows);
  entry.used = tick_;
  for (const TableRow& row : *entry.rows) g->byRow.emplace(row.rowId, &entry);
  rows_ += entry.rows->size();
}

void ReadMemo::rowUpdated(const std::string& table, int64_t rowId,
                          const std::vector<size_t>& changed, const std::vector<Value>& values,
                          uint64_t before, uint64_t after) {
  auto t = tables_.find(table);
  if (t == tables_.end()) return;
  TableAnswers& answers = t->second;
  // Answers made at another generation are not brought up to date: the next stamp check drops
  // them.
  if (answers.at.gen != before) return;  // already stale: dropped when next asked
  auto touches = [&](const std::vector<int>& depends) {
    return std::any_of(depends.begin(), depends.end(), [&](int c) {
      return std::find(changed.begin(), changed.end(), static_cast<size_t>(c)) != changed.end();
    });
  };
  // A row kept holds what the database held before the update: only the changed columns differ.
  auto take = [&](std::vector<Value>& row) {
    for (size_t c : changed) {
      if (c < row.size()) row[c] = values[c];
    }
  };
  // The stretches of one cursor order (most of them) depend on the same columns: asked once.
  auto& stretches = answers.stretches;
  uint64_t askedOrder = 0;
  bool askedTouches = false;
  bool asked = false;
  // Caches the verdict for a run of stretches with the same order, so touches() runs once per run.
  // A stretch that depends on a changed column is removed.
  stretches.erase(std::remove_if(stretches.begin(), stretches.end(),
                                 [&](const Stretch& s) {
                                   if (!asked || s.order != askedOrder) {
                                     asked = true;
                                     askedOrder = s.order;
                                     askedTouches = touches(s.depends);
                                   }
                                   return askedTouches;
                                 }),
                  stretches.end());
  for (Stretch& s : stretches) {
    auto held = std::find_if(s.rows->begin(), s.rows->end(),
                             [&](const TableRow& row) { return row.rowId == rowId; });
    if (held == s.rows->end()) continue;
    // The position is taken before own(), which may swap in a copy; the same index holds in the
    // copy.
    const auto at = held - s.rows->begin();
    take(s.own()[static_cast<size_t>(at)].values);
  }
  for (Group& g : answers.groups) {
    if (touches(g.depends)) {
      clearGroup(g);
      continue;
    }
    auto [from, to] = g.byRow.equal_range(rowId);
    for (auto it = from; it != to; ++it) {
      Entry& entry = *it->second;
      // A cursor reading ahead from the rows keeps them as they were read.
      if (entry.rows.use_count() > 1) {
        // Copying keeps a cursor's rows unchanged while the memo's own copy gets the new values.
        entry.rows = std::make_shared<std::vector<TableRow>>(*entry.rows);
      }
      for (TableRow& row : *entry.rows) {
        if (row.rowId == rowId) take(row.values);
      }
    }
  }
  // Moves the kept answers to the new generation; the epoch stays, so the caller's next stamp
  // matches again.
  answers.at.gen = after;
}

void ReadMemo::keepStretch(const std::string& table, const Stamp& at, Stretch stretch) {
  if (!enabled_ || !at.valid()) return;
  auto& stretches = answersAt(table, at).stretches;
  // Keeps at most memoStretches: with the small limit of 2, a third stretch pushes out the oldest.
  if (stretches.size() >= limits().memoStretches) stretches.erase(stretches.begin());
  stretches.push_back(std::move(stretch));
}

std::vector<ReadMemo::Stretch>* ReadMemo::stretches(const std::string& table, const Stamp& at) {
  auto t = tables_.find(table);
  if (t == tables_.end() || !at.valid() || !(t->second.at == at)) return nullptr;
  // Gives the caller the memo's own vector, so changes made through it stay in the memo.
  return &t->second.stretches;
}

void ReadMemo::rowsChangedStretchesKept(const std::string& table, uint64_t before, uint64_t after) {
  auto t = tables_.find(table);
  if (t == tables_.end() || t->second.at.gen != before) return;
  // An insert or delete can change which rows any answer holds, so every group goes whatever it
  // depends on. The caller has already updated the stretches.
  for (Group& g : t->second.groups) clearGroup(g);
  t->second.groups.clear();
  t->second.at.gen = after;
}

void ReadMemo::clear() {
  // Statement numbers (texts_, uses_) and tick_ survive, so numbers already handed out stay valid.
  tables_.clear();
  rows_ = 0;
}

}  // namespace kalvo::db
