// Other users' writes on PostgreSQL: the change table, read at each look, says which transactions
// wrote the company database; each transaction that wrote through this layer tells there which
// tables and rows it wrote, so that other connections' kept answers of other tables, and their
// stretches of rows it did not touch, stay.
//
// A told text is "*" or a list of tables, each
//   'W' name                      any row may have changed, or
//   'R' name  n column...  n id...  n key-column...  n (id value...)...
// (the columns updates set, the rows updated or deleted, the key columns, each inserted row's id
// and key values). A name or text is its length, ':' and its bytes; a number its digits and ';';
// a value a kind letter ('n' null, 's' text, 'i' integer, 'f' real, 'a' amount in ten-
// thousandths, 'd' date as a day serial) and its text or number.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/db/pg_backend_internal.h"
#include "platform/db/schema.h"

namespace kalvo::db::pg {

namespace {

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

// Reads the parts of a told text or of a look's rows; every read fails (false) past the end or on
// a part of another form, and then leaves the reader failed.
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

std::string ToldWrites::text(const TransactionWrites& writes,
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

bool ToldWrites::read(std::string_view text, std::vector<OutsideTableChange>& tables) {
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

FeedLook FeedLook::take(const std::string& text, bool fed, CommitWatch& watch, uint64_t own) {
  FeedLook look;
  if (!fed) {
    look.snapshot = text;
    look.all = watch.changedSince(text, own);
    return look;
  }
  look.read(text, watch, own);
  watch.changedSince(look.snapshot, own);
  return look;
}

void FeedLook::read(const std::string& text, const CommitWatch& last, uint64_t own) {
  all = true;
  any = false;
  tables.clear();
  const size_t a = text.find(' ');
  const size_t b = a == std::string::npos ? a : text.find(' ', a + 1);
  snapshot = text.substr(0, a);
  uint64_t xmax = 0;
  std::vector<uint64_t> running;
  if (b == std::string::npos || !last.seen() || !CommitWatch::parse(snapshot, xmax, running)) {
    return;
  }
  // Rows below the floor may have been pruned: a transaction that may have ended since the last
  // look and stands below it may have written unseen.
  const uint64_t below = std::strtoull(text.c_str() + a + 1, nullptr, 10);
  if (last.xmax() < below) return;
  for (uint64_t id : last.running()) {
    if (id < below && id != own && !std::binary_search(running.begin(), running.end(), id)) return;
  }
  // Each row: its transaction's id, then 'w' (the transaction wrote a table) or 't' and the
  // text it told.
  struct Ended {
    bool wrote = false;
    std::string told;
  };
  std::map<uint64_t, Ended> ended;
  Reader in(std::string_view(text).substr(b + 1));
  for (size_t count = 0; !in.done(); ++count) {
    const auto id = static_cast<uint64_t>(in.number());
    const char kind = in.letter();
    const std::string told = kind == 't' ? in.text() : std::string();
    // More rows than a look reads: too much was written since to take it apart.
    if (!in.ok() || (kind != 'w' && kind != 't') || count >= limits().feedRows) return;
    if (id == own || !last.mayEndLater(id)) continue;
    Ended& e = ended[id];
    if (kind == 'w') {
      e.wrote = true;
    } else {
      e.told = told;
    }
  }
  // A transaction's trigger row says that it wrote; what it told names the tables and rows,
  // trusted only beside that row (a text told by a transaction that wrote nothing says nothing).
  for (const auto& [id, e] : ended) {
    if (!e.wrote) continue;
    any = true;
    if (e.told.empty() || !ToldWrites::read(e.told, tables)) return;
  }
  all = false;
}

namespace {

// Whether the change table is there ("" when not; "t" when this role may tell it; "tr" when it
// may also read it and every table of the schema has the trigger that adds to it), and whether
// the role may prune it ("p").
const std::string kFeedSql =
    "SELECT CASE WHEN to_regclass(s || '.kalvo_changes') IS NULL "
    "OR to_regclass(s || '.kalvo_changes_floor') IS NULL "
    "OR to_regprocedure(s || '.kalvo_tell(text)') IS NULL "
    "OR to_regprocedure(s || '.kalvo_prune_changes(interval)') IS NULL "
    "OR NOT has_function_privilege(s || '.kalvo_tell(text)', 'EXECUTE') THEN '' "
    "ELSE 't' || CASE WHEN NOT has_table_privilege(s || '.kalvo_changes', 'SELECT') "
    "OR NOT has_table_privilege(s || '.kalvo_changes_floor', 'SELECT') OR EXISTS "
    "(SELECT 1 FROM pg_class c WHERE c.relnamespace = to_regnamespace(s) "
    "AND c.relkind IN ('r', 'p', 'm') "
    "AND c.relname NOT IN ('kalvo_changes', 'kalvo_changes_floor') AND NOT " +
    kHasChangeTrigger +
    ") THEN '' ELSE 'r' END || CASE WHEN has_function_privilege(s || "
    "'.kalvo_prune_changes(interval)', 'EXECUTE') THEN 'p' ELSE '' END END "
    "FROM (SELECT quote_ident(current_schema()) AS s) AS n";

// The snapshot, the floor and the change table's rows of the transactions that may have ended
// since the last look (its next id $1 on, and those running then, $2), in one statement: one
// state of the database. At most $3 of each kind, in the index's order (so that the server
// walks the index however few rows it expects the table to hold). This connection's own rows
// are left out: the open transaction's and those of the one it committed last ($4, 0: none).
const char* const kFeedLookSql =
    "SELECT pg_current_snapshot()::text || ' ' || "
    "(SELECT below::text FROM kalvo_changes_floor LIMIT 1) || ' ' || "
    "coalesce((SELECT string_agg(c.xid::text || ';' || CASE WHEN c.told IS NULL THEN 'w' ELSE "
    "'t' || octet_length(c.told)::text || ':' || c.told END, '') FROM "
    "((SELECT xid, told FROM kalvo_changes WHERE xid >= $1::xid8 AND xid <> $4::xid8 "
    "ORDER BY xid LIMIT $3::int) UNION ALL (SELECT xid, told FROM kalvo_changes WHERE "
    "xid = ANY ($2::xid8[]) AND xid < $1::xid8 AND xid <> $4::xid8 ORDER BY xid "
    "LIMIT $3::int)) AS c WHERE c.xid IS DISTINCT FROM pg_current_xact_id_if_assigned()), '')";

// What the transaction tells of its writes, with its id as the write's own answer (kalvo_xid),
// so that the commit need not ask for it.
const char* const kTellSql = "SELECT kalvo_tell($1) AS kalvo_xid";
const char* const kPruneSql = "SELECT kalvo_prune_changes($1::interval)";

}  // namespace

void PgBackend::checkFeed() {
  const std::string answer = runPipelined({{kFeedSql.c_str(), {}}});
  feed_ = answer.empty()                          ? Feed::None
          : answer.find('r') != std::string::npos ? Feed::Read
                                                  : Feed::Told;
  mayPrune_ = answer.find('p') != std::string::npos;
}

bool PgBackend::addLook(std::vector<std::pair<const char*, std::vector<std::string>>>& statements,
                        uint64_t own) {
  const bool wasRead = feed_ == Feed::Read;
  if (feed_ == Feed::Unknown && cached()) checkFeed();
  // The change table is read from the second look on that finds it read: a look before may have
  // missed a write it was not told of.
  if (!wasRead || feed_ != Feed::Read || !watch_.seen()) {
    statements.push_back({kSnapshotSql, {}});
    return false;
  }
  std::string running = "{";
  for (uint64_t id : watch_.running()) {
    if (running.size() > 1) running += ',';
    running += std::to_string(id);
  }
  running += '}';
  statements.push_back({kFeedLookSql,
                        {std::to_string(watch_.xmax()), running,
                         std::to_string(limits().feedRows + 1), std::to_string(own)}});
  return true;
}

void PgBackend::noteLook(const std::string& text, bool fed, uint64_t own) {
  FeedLook look = FeedLook::take(text, fed, watch_, own);
  if (!look.all && !look.any) return;
  ++version_;
  changesNamed_ = !look.all;
  changedTables_ = std::move(look.tables);
}

bool PgBackend::changedTables(std::vector<OutsideTableChange>& tables) {
  if (!changesNamed_) return false;
  tables = changedTables_;
  return true;
}

void PgBackend::tellWrites(const TransactionWrites& writes) {
  // A table whose writes may touch others (triggers of its own, rules, row security) is told
  // as "*".
  told_ = ToldWrites::text(writes, [&](const std::string& canonical) -> const TableShape* {
    const TableShape& s = shape(canonical);
    return s.exists && tableFacts(s.real).plain ? &s : nullptr;
  });
}

void PgBackend::sendTold() {
  const std::string told = std::move(told_);
  told_.clear();
  // "*" tells no more than the trigger's row does.
  if (told.empty() || told == "*" || (feed_ != Feed::Told && feed_ != Feed::Read)) return;
  PgStatement& tell = prepareTyped(kTellSql, {});
  tell.bindText(0, told, false);
  sendWrite(tell, {}, 0);
  // Each writer asks now and then for the change table to be pruned; the server's function
  // prunes at most once in the interval, whoever asks.
  if (mayPrune_ && ++toldSincePrune_ >= limits().pruneEvery) {
    toldSincePrune_ = 0;
    PgStatement& prune = prepareTyped(kPruneSql, {});
    prune.bindText(0, std::to_string(limits().pruneSeconds) + " seconds", false);
    sendWrite(prune, {}, 0);
  }
}

}  // namespace kalvo::db::pg
