// Table stretches: the rows of a cursor order kept from a key on inside a transaction, which
// answer the seeks and walks that fall within them, and this connection's writes taken into them.
#include <algorithm>
#include <utility>

#include "platform/base/error.h"
#include "platform/db/table_internal.h"

namespace kalvo::db {

namespace {

// Two key parts as the index orders them: <0, 0, >0; `ok` false when they are not of one kind.
int compareKeyPart(const Value& a, const Value& b, bool& ok) {
  const auto& x = a.storage();
  const auto& y = b.storage();
  if (x.index() != y.index()) {
    ok = false;
    return 0;
  }
  auto order = [](const auto& p, const auto& q) { return p < q ? -1 : (q < p ? 1 : 0); };
  if (const auto* s = std::get_if<std::string>(&x)) {
    // Text keys compare by bytes (COLLATE "C"); char_traits compares chars as unsigned.
    const int c = s->compare(std::get<std::string>(y));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (const auto* n = std::get_if<int64_t>(&x)) return order(*n, std::get<int64_t>(y));
  if (const auto* d = std::get_if<double>(&x)) return order(*d, std::get<double>(y));
  if (const auto* m = std::get_if<Amount>(&x)) return order(m->raw(), std::get<Amount>(y).raw());
  ok = false;
  return 0;
}

}  // namespace

// Whether a stretch kept of the table holds the first rows of the filter in `keys` (bound as
// the first read binds them): this connection's writes since it was read are in it, so the
// first read is answered from it.
bool Table::Impl::firstInStretch(const std::vector<Value>& keys) {
  std::vector<Value> bound = std::move(params);
  params = keys;
  SharedRows rows;
  size_t first = 0;
  bool complete = false;
  const bool found = stretchAt({}, nullptr, rows, first, complete);
  params = std::move(bound);
  return found;
}

SharedRows Table::Impl::readLinkStretch(int64_t batch, bool& complete) {
  pushFilterParams();
  params.emplace_back(batch);
  auto rows = newRows();
  fetch(sql.first(), *rows);
  complete = static_cast<int64_t>(rows->size()) < batch;
  keepStretch({}, rows, complete);
  return rows;
}

// A detail's rows of one link (an employee's pay lines of one kind) are few and mostly all
// looked at, by seeks of their codes and by walks, between writes of this connection to them.
// So on SQLite, inside a transaction, a seek that no stretch answers reads the link's first
// rows as first() reads them and keeps them as a stretch, which this connection's writes keep
// up to date (see stretchesTakeRow and ReadMemo::rowUpdated); the seek, the seeks that follow
// and first() are answered from it. Where the link's rows fill the read, the seek is not known
// from it and the next link reads are skipped for a while.
int Table::Impl::seekInLink(const std::vector<Value>& key, bool exact) {
  if (pg || linkNames.empty() || !keepsStretches()) return -1;
  pushFilterParams();
  SharedRows rows;
  size_t first = 0;
  bool complete = false;
  if (!stretchAt(key, nullptr, rows, first, complete)) {
    if (linkReadPause > 0) {
      --linkReadPause;
      return -1;
    }
    readLinkStretch(firstBatch(), complete);
    if (!complete) linkReadPause = limits().linkReadPause;
    pushFilterParams();
    if (!stretchAt(key, nullptr, rows, first, complete)) return -1;
  }
  // The rows are those of the filter from the first at or beyond the key on, in index order:
  // unless the first has the key, none has.
  if (first == rows->size()) return 0;
  bool ok = true;
  const int c = compareKey((*rows)[first], key, key.size(), ok);
  if (!ok) return -1;
  if (exact && c != 0) return 0;
  aheadEndRowId = 0;
  standOnAhead(std::move(rows), first, complete);
  return 1;
}

int Table::Impl::compareKey(const TableRow& row, const std::vector<Value>& key, size_t parts,
                            bool& ok) const {
  for (size_t i = 0; i < parts && ok; ++i) {
    Value scratch;
    const int c = compareKeyPart(storedColumn(row, keyCols[i], scratch), key[i], ok);
    if (c != 0) return c;
  }
  return 0;
}

bool Table::Impl::keepsStretches() const {
  if (!keeps() || linkEmpty || !exactKeys) return false;
  return pg || !linkNames.empty();
}

bool Table::Impl::stretchAt(const std::vector<Value>& key, const int64_t* afterRowId,
                            SharedRows& rows, size_t& first, bool& complete) {
  if (!keepsStretches()) return false;
  std::vector<ReadMemo::Stretch>* kept = cs.readMemo().stretches(shape.name, stamp());
  if (kept == nullptr || kept->empty()) return false;
  const uint64_t order = textNumber(sql.first());
  const size_t filterCount = static_cast<size_t>(sql.filterParams());
  const size_t filterHash = ReadMemo::hashOf(params, filterCount);
  for (auto s = kept->rbegin(); s != kept->rend(); ++s) {
    if (s->order != order || s->filterHash != filterHash || s->start.size() > key.size() ||
        !std::equal(s->filter.begin(), s->filter.end(), params.begin(),
                    params.begin() + static_cast<std::ptrdiff_t>(filterCount))) {
      continue;
    }
    // The rows wanted all lie within the stretch's when the key is at or beyond its start.
    bool ok = true;
    int from = 0;
    for (size_t i = 0; i < s->start.size() && ok && from == 0; ++i) {
      from = compareKeyPart(key[i], s->start[i], ok);
    }
    if (!ok || from < 0) continue;
    // The first row of the stretch beyond the key, found by halving: the rows are in index
    // order (key, then row id), so the rows beyond it are the last ones. A key part's values are
    // of one kind in every row; the first and last rows are asked as well, so that one of
    // another kind than the key's is seen wherever the halving lands.
    const std::vector<TableRow>& held = *s->rows;
    auto beyond = [&](const TableRow& row) {
      const int c = compareKey(row, key, key.size(), ok);
      return c > 0 || (c == 0 && (afterRowId == nullptr || row.rowId > *afterRowId));
    };
    size_t at = 0;
    if (!held.empty()) {
      beyond(held.back());
      if (ok && !beyond(held.front())) {
        size_t lo = 1, hi = held.size();  // held[lo - 1] is not beyond, held[hi] (if any) is
        while (ok && lo < hi) {
          const size_t mid = lo + (hi - lo) / 2;
          if (beyond(held[mid])) {
            hi = mid;
          } else {
            lo = mid + 1;
          }
        }
        at = lo;
      }
    }
    if (!ok) continue;
    // Rows beyond the stretch's last may follow unless it is complete.
    if (at == held.size() && !s->complete) continue;
    rows = s->rows;
    first = at;
    complete = s->complete;
    // The stretch used last goes last, so that the oldest goes first.
    if (s != kept->rbegin()) std::rotate(s.base() - 1, s.base(), kept->end());
    return true;
  }
  return false;
}

bool Table::Impl::fromStretches(const std::vector<Value>& key, const int64_t* afterRowId,
                                std::vector<TableRow>& out, bool& complete, size_t most) {
  SharedRows rows;
  size_t first = 0;
  if (!stretchAt(key, afterRowId, rows, first, complete)) return false;
  // The rows asked for, not the whole rest of the stretch: a walk past them comes back here.
  const size_t end = rows->size() - first > most ? first + most : rows->size();
  out.insert(out.end(), rows->begin() + static_cast<std::ptrdiff_t>(first),
             rows->begin() + static_cast<std::ptrdiff_t>(end));
  complete = complete && end == rows->size();
  return true;
}

void Table::Impl::keepStretch(const std::vector<Value>& start, const std::vector<TableRow>& rows,
                              bool complete) {
  if (keepsStretches()) keepStretch(start, std::make_shared<std::vector<TableRow>>(rows), complete);
}

void Table::Impl::keepStretch(const std::vector<Value>& start,
                              std::shared_ptr<std::vector<TableRow>> rows, bool complete) {
  if (!keepsStretches()) return;
  ReadMemo::Stretch s;
  s.order = textNumber(sql.first());
  s.filter.assign(params.begin(), params.begin() + sql.filterParams());
  s.filterHash = ReadMemo::hashOf(s.filter, s.filter.size());
  s.start = start;
  s.rows = std::move(rows);
  s.complete = complete;
  s.depends = keyCols;
  s.linkCount = linkValues.size();
  s.fromCount = rangeFrom.size();
  s.toCount = rangeTo.size();
  cs.readMemo().keepStretch(shape.name, stamp(), std::move(s));
}

namespace {

constexpr ptrdiff_t kOutside = -1;   // the stretch's filter or start leaves the row out
constexpr ptrdiff_t kUnplaced = -2;  // the stretch's order cannot place the row

// Where `row` goes among the stretch's rows, in its order: its position (the count of the rows
// held for a place after the last), kOutside or kUnplaced.
ptrdiff_t placeInStretch(const TableShape& shape, const ReadMemo::Stretch& s, const TableRow& row) {
  bool ok = true;
  // The stretch's key parts of the row against values, over `count` parts from `first` on.
  auto compare = [&](const std::vector<Value>& v, size_t first, size_t count) {
    for (size_t i = 0; i < count && ok; ++i) {
      Value scratch;
      const int c =
          compareKeyPart(storedKeyColumn(shape, row, s.depends[i], scratch), v[first + i], ok);
      if (c != 0) return c;
    }
    return 0;
  };
  auto result = [&](ptrdiff_t at) { return ok ? at : kUnplaced; };
  if (compare(s.filter, 0, s.linkCount) != 0) return result(kOutside);
  if (s.fromCount > 0 && compare(s.filter, s.linkCount, s.fromCount) < 0) {
    return result(kOutside);
  }
  if (s.toCount > 0 && compare(s.filter, s.linkCount + s.fromCount, s.toCount) > 0) {
    return result(kOutside);
  }
  if (compare(s.start, 0, s.start.size()) < 0 || !ok) return result(kOutside);
  const std::vector<TableRow>& held = *s.rows;
  const size_t parts = s.depends.size();
  size_t at = 0;
  for (; at < held.size(); ++at) {
    int c = 0;
    for (size_t i = 0; i < parts && ok && c == 0; ++i) {
      Value a, b;
      c = compareKeyPart(storedKeyColumn(shape, held[at], s.depends[i], a),
                         storedKeyColumn(shape, row, s.depends[i], b), ok);
    }
    if (!ok) return kUnplaced;
    if (c > 0 || (c == 0 && held[at].rowId > row.rowId)) break;
  }
  return static_cast<ptrdiff_t>(at);
}

}  // namespace

// A row this cursor inserted lies in a stretch when its filter lets it through and it falls
// between the stretch's start and its last row (or anywhere beyond the start when the stretch
// is complete): it goes in at its place in the stretch's order. A deleted row leaves every
// stretch. A stretch whose order cannot place the row is dropped.
void Table::Impl::stretchesTakeRow(const TableRow& row, bool inserted, uint64_t before) {
  ReadMemo& memo = cs.readMemo();
  std::vector<ReadMemo::Stretch>* kept =
      keeps() ? memo.stretches(shape.name, Stamp{before, epoch()}) : nullptr;
  if (kept == nullptr) return;
  auto place = [&](ReadMemo::Stretch& s) {  // false: the stretch cannot take the row
    const ptrdiff_t at = placeInStretch(shape, s, row);
    if (at == kUnplaced) return false;
    if (at != kOutside && (static_cast<size_t>(at) < s.rows->size() || s.complete)) {
      std::vector<TableRow>& rows = s.own();
      rows.insert(rows.begin() + at, row);
    }
    return true;
  };
  for (size_t i = 0; i < kept->size();) {
    ReadMemo::Stretch& s = (*kept)[i];
    bool keep = true;
    if (inserted) {
      keep = place(s);
    } else {
      auto gone = std::find_if(s.rows->begin(), s.rows->end(),
                               [&](const TableRow& r) { return r.rowId == row.rowId; });
      if (gone != s.rows->end()) {
        const auto at = gone - s.rows->begin();
        std::vector<TableRow>& rows = s.own();
        rows.erase(rows.begin() + at);
      }
    }
    if (keep) {
      ++i;
    } else {
      kept->erase(kept->begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  memo.rowsChangedStretchesKept(shape.name, before, gen());
}

// Each stretch keeps the rows before the first that the change may touch: a row it updated or
// deleted, or the place of a row it inserted. A stretch whose order or filter columns an update
// set, or whose columns an inserted row was not told with, is dropped: a row may have moved into
// it anywhere. What is cut off (or a place after the last row of a complete stretch) leaves the
// stretch open-ended.
void takeOutsideChange(const TableShape& shape, std::vector<ReadMemo::Stretch>& kept,
                       const OutsideTableChange& change) {
  // The inserted rows as rows of the table: their key columns told, the others empty. A key
  // column that is not one of the table's leaves the inserts unplaced.
  std::vector<bool> told(shape.columns.size(), false);
  std::vector<size_t> keyAt;  // the column of each key column told
  bool insertsPlaced = true;
  for (const std::string& k : change.keyColumns) {
    auto it = shape.byName.find(k);
    insertsPlaced = insertsPlaced && it != shape.byName.end();
    if (!insertsPlaced) break;
    told[it->second] = true;
    keyAt.push_back(it->second);
  }
  std::vector<TableRow> inserted;
  for (const OutsideTableChange::Inserted& in : change.inserted) {
    TableRow& r = inserted.emplace_back();
    r.rowId = in.rowId;
    r.values.resize(shape.columns.size());
    for (size_t k = 0; k < keyAt.size() && k < in.keys.size(); ++k) {
      r.values[keyAt[k]] = in.keys[k];
    }
  }
  auto cutAt = [&](const ReadMemo::Stretch& s) -> ptrdiff_t {  // kUnplaced: drop it
    for (int c : s.depends) {
      if (change.updatedColumns.count(shape.columnNames[static_cast<size_t>(c)]) > 0) {
        return kUnplaced;
      }
      if (!inserted.empty() && (!insertsPlaced || !told[static_cast<size_t>(c)])) return kUnplaced;
    }
    const std::vector<TableRow>& held = *s.rows;
    ptrdiff_t cut = static_cast<ptrdiff_t>(held.size()) + (s.complete ? 1 : 0);
    for (size_t i = 0; i < held.size(); ++i) {
      if (std::find(change.changedRows.begin(), change.changedRows.end(), held[i].rowId) !=
          change.changedRows.end()) {
        cut = static_cast<ptrdiff_t>(i);
        break;
      }
    }
    for (const TableRow& r : inserted) {
      const ptrdiff_t at = placeInStretch(shape, s, r);
      if (at == kUnplaced) return kUnplaced;
      if (at != kOutside) cut = std::min(cut, at);
    }
    return cut;
  };
  for (size_t i = 0; i < kept.size();) {
    ReadMemo::Stretch& s = kept[i];
    const ptrdiff_t cut = cutAt(s);
    const size_t held = s.rows->size();
    if (cut == kUnplaced || cut == 0) {
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (static_cast<size_t>(cut) <= held) {
      if (static_cast<size_t>(cut) < held) s.own().resize(static_cast<size_t>(cut));
      s.complete = false;
    }
    ++i;
  }
}

void Table::Impl::extendStretch(int64_t lastRowId, const std::vector<TableRow>& rows,
                                bool complete) {
  if (!keepsStretches()) return;
  std::vector<ReadMemo::Stretch>* kept = cs.readMemo().stretches(shape.name, stamp());
  if (kept == nullptr) return;
  const uint64_t order = textNumber(sql.first());
  for (ReadMemo::Stretch& s : *kept) {
    if (s.order != order || s.complete || s.rows->empty() || s.rows->back().rowId != lastRowId ||
        s.rows->size() + rows.size() > limits().stretchRows ||
        !std::equal(s.filter.begin(), s.filter.end(), params.begin())) {
      continue;
    }
    std::vector<TableRow>& held = s.own();
    held.insert(held.end(), rows.begin(), rows.end());
    s.complete = complete;
    return;
  }
}

}  // namespace kalvo::db
