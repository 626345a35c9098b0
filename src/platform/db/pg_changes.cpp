// PostgreSQL change notices: each transaction that wrote tells the others which tables and rows
// it wrote, so that their kept answers of other tables, and their stretches of rows it did not
// touch, stay.
//
// A notice's text after the transaction id is "*" or a list of tables, each
//   'W' name                      any row may have changed, or
//   'R' name  n column...  n id...  n key-column...  n (id value...)...
// (the columns updates set, the rows updated or deleted, the key columns, each inserted row's id
// and key values). A name or text is its length, ':' and its bytes; a number its digits and ';';
// a value a kind letter ('n' null, 's' text, 'i' integer, 'f' real, 'a' amount in ten-
// thousandths, 'd' date as a day serial) and its text or number.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/db/pg_backend_internal.h"
#include "platform/db/schema.h"

namespace kalvo::db::pg {

namespace {

// The notice of the transaction that runs it: its id and what it wrote (the parameter), with
// the id again as the write's own answer (kalvo_xid), so that the commit need not ask for it.
const std::string kNoticeSql = std::string("SELECT pg_notify('") + ChangeNotices::kChannel +
                               "', pg_current_xact_id()::text || ' ' || $1::text), "
                               "pg_current_xact_id()::text AS kalvo_xid";
const std::string kListenSql = std::string("LISTEN ") + ChangeNotices::kChannel;

void putText(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

void putNumber(std::string& out, int64_t n) {
  out += std::to_string(n);
  out += ';';
}

std::string realText(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

void putValue(std::string& out, const Value& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += 'n';
        } else if constexpr (std::is_same_v<T, std::string>) {
          out += 's';
          putText(out, x);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += 'i';
          putNumber(out, x);
        } else if constexpr (std::is_same_v<T, double>) {
          out += 'f';
          putText(out, realText(x));
        } else if constexpr (std::is_same_v<T, Amount>) {
          out += 'a';
          putNumber(out, x.raw());
        } else {
          out += 'd';
          putText(out, realText(x.serial()));
        }
      },
      v.storage());
}

// The columns of the table's indexes (canonical names, each once), as the schema catalogue has
// them; none for a table it does not know.
std::vector<std::string> keyColumnsOf(const std::string& table) {
  std::vector<std::string> columns;
  const TableDef* def = findTableDef(table);
  if (def == nullptr) return columns;
  std::set<std::string> seen;
  for (const IndexDef& index : def->indexes) {
    for (std::string& f : splitFieldList(index.fields)) {
      if (seen.insert(f).second) columns.push_back(std::move(f));
    }
  }
  return columns;
}

// The record of one table's rows; "" when they cannot be told (an insert into a table whose key
// columns are not known).
std::string rowsRecord(const std::string& name, const TableWrites& w, const TableShape& shape) {
  std::string out = "R";
  putText(out, name);
  putNumber(out, static_cast<int64_t>(w.updatedColumns.size()));
  for (const std::string& c : w.updatedColumns) putText(out, c);
  putNumber(out, static_cast<int64_t>(w.changedRows.size()));
  for (int64_t id : w.changedRows) putNumber(out, id);
  std::vector<std::string> keys;
  std::vector<size_t> at;
  if (!w.inserted.empty()) {
    keys = keyColumnsOf(name);
    for (const std::string& k : keys) {
      auto it = shape.byName.find(k);
      if (it == shape.byName.end()) return {};
      at.push_back(it->second);
    }
    if (keys.empty()) return {};
  }
  putNumber(out, static_cast<int64_t>(keys.size()));
  for (const std::string& k : keys) putText(out, k);
  putNumber(out, static_cast<int64_t>(w.inserted.size()));
  for (const TableRow& r : w.inserted) {
    putNumber(out, r.rowId);
    for (size_t c : at) putValue(out, c < r.values.size() ? r.values[c] : Value());
  }
  return out;
}

// Reads the parts of a notice's text; every read fails (false) past the end or on a part of
// another form, and then leaves the reader failed.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return ok_ && at_ == text_.size(); }
  bool ok() const { return ok_; }
  char letter() {
    if (!ok_ || at_ >= text_.size()) return fail(), '\0';
    return text_[at_++];
  }
  int64_t number() {
    int64_t n = 0;
    const char* first = text_.data() + at_;
    const char* last = text_.data() + text_.size();
    auto [p, ec] = std::from_chars(first, last, n);
    if (!ok_ || ec != std::errc() || p == last || *p != ';') return fail(), 0;
    at_ = static_cast<size_t>(p - text_.data()) + 1;
    return n;
  }
  // A count of parts that follow, each at least one byte long.
  size_t count() {
    const int64_t n = number();
    if (n < 0 || static_cast<size_t>(n) > text_.size() - at_ + 1) return fail(), 0;
    return static_cast<size_t>(n);
  }
  std::string text() {
    size_t length = 0;
    const char* first = text_.data() + at_;
    const char* last = text_.data() + text_.size();
    auto [p, ec] = std::from_chars(first, last, length);
    if (!ok_ || ec != std::errc() || p == last || *p != ':') return fail(), std::string();
    const size_t from = static_cast<size_t>(p - text_.data()) + 1;
    if (length > text_.size() - from) return fail(), std::string();
    at_ = from + length;
    return std::string(text_.substr(from, length));
  }
  double real() {
    const std::string t = text();
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size()) fail();
    return d;
  }
  Value value() {
    switch (letter()) {
      case 'n':
        return Value();
      case 's':
        return Value(text());
      case 'i':
        return Value(number());
      case 'f':
        return Value(real());
      case 'a':
        return Value(Amount::fromRaw(number()));
      case 'd':
        return Value(DateTime(real()));
      default:
        return fail(), Value();
    }
  }

 private:
  void fail() { ok_ = false; }
  std::string_view text_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The entry of `table` among `tables`, added when there is none.
OutsideTableChange& entryOf(std::vector<OutsideTableChange>& tables, const std::string& table,
                            bool& fresh) {
  for (OutsideTableChange& t : tables) {
    if (t.table == table) return fresh = false, t;
  }
  fresh = true;
  tables.emplace_back().table = table;
  return tables.back();
}

void makeWhole(OutsideTableChange& t) {
  const std::string name = std::move(t.table);
  t = OutsideTableChange();
  t.table = name;
}

}  // namespace

std::string ChangeNotices::notice(
    const TransactionWrites& writes,
    const std::function<const TableShape*(const std::string&)>& shapeOf) {
  if (writes.empty()) return {};
  if (writes.unknown) return "*";
  struct Record {
    std::string whole, rows;  // the table told whole, and with its rows ("" when not)
  };
  std::vector<Record> records;
  size_t length = 0;
  for (const auto& [name, w] : writes.tables) {
    const TableShape* shape = shapeOf(name);
    if (shape == nullptr) return "*";
    Record r{"W", {}};
    putText(r.whole, name);
    if (w.rowsKnown) r.rows = rowsRecord(name, w, *shape);
    length += r.rows.empty() ? r.whole.size() : r.rows.size();
    records.push_back(std::move(r));
  }
  // Too long: the largest tables are told whole until it fits.
  while (length > limits().toldBytes) {
    Record* largest = nullptr;
    for (Record& r : records) {
      if (!r.rows.empty() && (largest == nullptr || r.rows.size() > largest->rows.size())) {
        largest = &r;
      }
    }
    if (largest == nullptr) return "*";
    length -= largest->rows.size() - largest->whole.size();
    largest->rows.clear();
  }
  std::string text;
  text.reserve(length);
  for (const Record& r : records) text += r.rows.empty() ? r.whole : r.rows;
  return text;
}

bool ChangeNotices::read(std::string_view text, std::vector<OutsideTableChange>& tables) {
  Reader in(text);
  if (text.empty()) return false;
  while (!in.done()) {
    const char kind = in.letter();
    const std::string name = in.text();
    if (!in.ok() || name.empty() || (kind != 'W' && kind != 'R')) return false;
    bool fresh = false;
    OutsideTableChange& t = entryOf(tables, name, fresh);
    if (kind == 'W') {
      makeWhole(t);
      continue;
    }
    OutsideTableChange told;
    told.rowsKnown = true;
    for (size_t n = in.count(); n > 0 && in.ok(); --n) told.updatedColumns.insert(in.text());
    for (size_t n = in.count(); n > 0 && in.ok(); --n) told.changedRows.push_back(in.number());
    for (size_t n = in.count(); n > 0 && in.ok(); --n) told.keyColumns.push_back(in.text());
    for (size_t n = in.count(); n > 0 && in.ok(); --n) {
      OutsideTableChange::Inserted& row = told.inserted.emplace_back();
      row.rowId = in.number();
      for (size_t k = 0; k < told.keyColumns.size() && in.ok(); ++k) row.keys.push_back(in.value());
    }
    if (!in.ok()) return false;
    if (fresh) {
      told.table = name;
      t = std::move(told);
    } else if (t.rowsKnown &&
               (t.keyColumns == told.keyColumns || t.inserted.empty() || told.inserted.empty())) {
      // Another transaction wrote the same table: what both told.
      t.updatedColumns.insert(told.updatedColumns.begin(), told.updatedColumns.end());
      t.changedRows.insert(t.changedRows.end(), told.changedRows.begin(), told.changedRows.end());
      if (t.inserted.empty()) t.keyColumns = told.keyColumns;
      for (OutsideTableChange::Inserted& row : told.inserted) t.inserted.push_back(std::move(row));
    } else {
      makeWhole(t);
    }
  }
  return true;
}

void ChangeNotices::take(PGconn* conn) {
  PQconsumeInput(conn);
  while (PGnotify* n = PQnotifies(conn)) {
    if (std::strcmp(n->relname, kChannel) == 0 && n->extra != nullptr) {
      const std::string text = n->extra;
      const size_t space = text.find(' ');
      if (space != std::string::npos) {
        const uint64_t id = std::strtoull(text.c_str(), nullptr, 10);
        if (id != 0) told_[id] = text.substr(space + 1);
      }
    }
    PQfreemem(n);
  }
}

bool ChangeNotices::tablesOf(const CommitWatch& watch, std::vector<OutsideTableChange>& tables) {
  bool named = watch.listed();
  for (uint64_t id : watch.ended()) {
    auto it = told_.find(id);
    if (it == told_.end() || !read(it->second, tables)) named = false;
  }
  for (auto it = told_.begin(); it != told_.end();) {
    it = watch.mayEndLater(it->first) ? std::next(it) : told_.erase(it);
  }
  return named;
}

void PgBackend::listen() {
  if (listening_ || !cached()) return;
  runBatch(kListenSql.c_str(), 1);
  listening_ = true;
}

void PgBackend::noteLook(bool changed) {
  notices_.take(conn_);
  if (!changed) return;
  ++version_;
  changedTables_.clear();
  changesNamed_ = listening_ && notices_.tablesOf(watch_, changedTables_);
}

bool PgBackend::changedTables(std::vector<OutsideTableChange>& tables) {
  if (!changesNamed_) return false;
  tables = changedTables_;
  return true;
}

void PgBackend::tellWrites(const TransactionWrites& writes) {
  // A table whose writes may touch others (triggers, rules, row security) is told as "*".
  notice_ = ChangeNotices::notice(writes, [&](const std::string& canonical) -> const TableShape* {
    const TableShape& s = shape(canonical);
    return s.exists && tableFacts(s.real).plain ? &s : nullptr;
  });
}

void PgBackend::sendNotice() {
  if (notice_.empty()) return;
  PgStatement& notice = prepareTyped(kNoticeSql, {});
  notice.bindText(0, notice_, false);
  notice_.clear();
  sendWrite(notice, {}, 0);
}

}  // namespace kalvo::db::pg
