// Query: SQL text with named parameters, its rows read into memory and walked as a dataset.
#include "platform/db/query.h"

#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/connection_internal.h"

namespace kalvo::db {

namespace {

bool identChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

bool identStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// SQL text for the engine: ":NAME" parameters become positional placeholders (the same name
// the same placeholder), ".ADT" after a name is dropped; quoted texts and comments stay as they
// are. `names` gets the parameter names (upper case) in placeholder order.
std::string translate(const std::string& sql, bool pg, std::vector<std::string>& names) {
  std::string out;
  out.reserve(sql.size());
  names.clear();
  const size_t n = sql.size();
  size_t i = 0;
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      size_t e = i + 1;
      while (e < n) {
        if (sql[e] == c) {
          if (e + 1 < n && sql[e + 1] == c) {
            e += 2;
            continue;
          }
          break;
        }
        ++e;
      }
      e = std::min(e + 1, n);
      out.append(sql, i, e - i);
      i = e;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      size_t e = sql.find('\n', i);
      if (e == std::string::npos) e = n;
      out.append(sql, i, e - i);
      i = e;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t e = sql.find("*/", i + 2);
      e = e == std::string::npos ? n : e + 2;
      out.append(sql, i, e - i);
      i = e;
    } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      out += "::";
      i += 2;
    } else if (c == ':' && i + 1 < n && identStart(sql[i + 1])) {
      size_t e = i + 1;
      while (e < n && identChar(sql[e])) ++e;
      const std::string name = upperAscii(std::string_view(sql).substr(i + 1, e - i - 1));
      size_t index = 0;
      while (index < names.size() && names[index] != name) ++index;
      if (index == names.size()) names.push_back(name);
      out += (pg ? "$" : "?") + std::to_string(index + 1);
      i = e;
    } else if (c == '.' && i > 0 && (identChar(sql[i - 1]) || sql[i - 1] == '"') && i + 3 < n &&
               upperAscii(std::string_view(sql).substr(i + 1, 3)) == "ADT" &&
               (i + 4 == n || !identChar(sql[i + 4]))) {
      i += 4;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Upper-case copy with quoted texts blanked, for finding keywords.
std::string keywordView(const std::string& sql) {
  std::string u = upperAscii(sql);
  char quote = 0;
  for (char& c : u) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        c = ' ';
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\n' || c == '\t' || c == '\r') {
      c = ' ';
    }
  }
  return u;
}

// The table a plain single-table SELECT reads, or "" (joins, unions, groups, DISTINCT...).
std::string singleTable(const std::string& sql) {
  const std::string u = " " + keywordView(sql) + " ";
  size_t s = u.find_first_not_of(' ');
  if (u.compare(s, 7, "SELECT ") != 0) return {};
  for (const char* k : {" DISTINCT ", " JOIN ", " UNION ", " GROUP ", " INTERSECT ", " EXCEPT ",
                        " HAVING ", "(SELECT"}) {
    if (u.find(k) != std::string::npos) return {};
  }
  const size_t from = u.find(" FROM ");
  if (from == std::string::npos || u.find(" FROM ", from + 1) != std::string::npos) return {};
  // Functions in the select list may be aggregates, whose rows are no table rows.
  if (u.substr(s, from - s).find('(') != std::string::npos) return {};
  size_t b = u.find_first_not_of(' ', from + 6);
  size_t e = b;
  while (e < u.size() && (identChar(u[e]) || u[e] == '.')) ++e;
  std::string rest = u.substr(e);
  size_t end = rest.size();
  for (const char* k : {" WHERE ", " ORDER ", " LIMIT ", ";"}) {
    end = std::min(end, rest.find(k));
  }
  if (rest.substr(0, end).find_first_of(",(") != std::string::npos) return {};
  return u.substr(b, e - b);
}

// The shape of a query's read: one that ends in "LIMIT" and its last parameter reads at most
// that many rows, and the engine may plan it once for each such number.
ReadShape limitShape(const std::string& sql, size_t params, bool pg) {
  if (params == 0) return {};
  const std::string tail = std::string(" LIMIT ") + (pg ? "$" : "?") + std::to_string(params);
  const std::string view = keywordView(sql);
  size_t end = view.find_last_not_of(' ');
  if (end == std::string::npos || end + 1 < tail.size()) return {};
  const size_t at = end + 1 - tail.size();
  if (view.compare(at, tail.size(), tail) != 0) return {};
  // The limit's placeholder stands there alone: written in, no other use of it is left unbound.
  const size_t placeholder = at + 7;  // after " LIMIT "
  if (view.find(tail.substr(7)) != placeholder) return {};
  return ReadShape{static_cast<int>(params) - 1, placeholder};
}

// A query's SQL as the engine is sent it (translate), the one table a plain SELECT of it reads
// (singleTable) and where its SELECT keyword ends, for the row id to be read with the rows.
struct TranslatedSql {
  std::string sql;
  std::vector<std::string> names;
  std::string table;
  size_t selectEnd = 0;
};

// The translation of `sql`, worked out once per text: a query opened again and again (mostly a
// new one with the same text each time) is translated once. Each thread keeps its own; the
// texts are few, and the kept ones are dropped if they ever grow many.
const TranslatedSql& translated(const std::string& sql, bool pg) {
  thread_local std::unordered_map<std::string, TranslatedSql> kept[2];
  auto& texts = kept[pg ? 1 : 0];
  auto found = texts.find(sql);
  if (found != texts.end()) return found->second;
  if (texts.size() >= 512) texts.clear();
  TranslatedSql t;
  t.sql = translate(sql, pg, t.names);
  t.table = singleTable(t.sql);
  if (!t.table.empty()) t.selectEnd = keywordView(t.sql).find("SELECT") + 6;
  return texts.emplace(sql, std::move(t)).first->second;
}

// A search key as bytes: values that compare equal give the same bytes. A double that equals
// nothing (NaN) makes the key unusable (returns false).
bool appendKeyBytes(std::string& out, const Value& v) {
  const Value::Storage& s = v.storage();
  out += static_cast<char>(s.index());
  auto raw8 = [&out](const void* p) { out.append(static_cast<const char*>(p), 8); };
  if (const auto* t = std::get_if<std::string>(&s)) {
    const uint64_t n = t->size();
    raw8(&n);
    out += *t;
  } else if (const auto* i = std::get_if<int64_t>(&s)) {
    raw8(i);
  } else if (const auto* d = std::get_if<double>(&s)) {
    if (std::isnan(*d)) return false;
    const double z = *d == 0.0 ? 0.0 : *d;  // -0.0 equals 0.0
    raw8(&z);
  } else if (const auto* a = std::get_if<Amount>(&s)) {
    const int64_t r = a->raw();
    raw8(&r);
  } else if (const auto* dt = std::get_if<DateTime>(&s)) {
    if (std::isnan(dt->serial())) return false;
    const double z = dt->serial() == 0.0 ? 0.0 : dt->serial();
    raw8(&z);
  }
  return true;
}

// A value as locate() compares it: converted to the field's type, texts upper-cased when the
// search ignores letter case.
Value searchValue(const Value& v, ColumnType type, bool caseInsensitive) {
  Value c = coerceValue(v, type, 0);
  if (caseInsensitive && std::holds_alternative<std::string>(c.storage())) {
    c = Value(upperAscii(c.toString()));
  }
  return c;
}

}  // namespace

struct Query::Impl {
  std::vector<std::vector<Value>> rows;
  std::vector<int64_t> rowIds;  // 0 when the query's rows cannot be addressed
  size_t pos = 0;
  std::map<std::string, Value> params;
  std::map<std::string, ColumnType> typeHints;
  std::function<bool(Dataset&)> filter;
  std::string table;  // canonical name of the one table read, or ""

  std::string translated;
  std::vector<std::string> names;

  // Search indexes of locate(), built on first use per column list and letter-case rule: the
  // key bytes of a row's values -> the first row (cursor order) holding them. Dropped whenever
  // the rows change.
  struct SearchIndex {
    std::unordered_map<std::string, size_t> firstRow;
    // The first row whose value does not convert to its field's type; a search that gets there
    // fails with that conversion's error, as a row-by-row search would. npos when none.
    size_t brokenRow = std::string::npos;
  };
  std::unordered_map<std::string, SearchIndex> searchIndexes;
  // The columns of the last search and their index: a search of the same columns again (the
  // pay codes are searched by code some twenty times an employee) goes straight to it.
  struct LastSearch {
    std::vector<std::string> columns;
    bool caseInsensitive = false;
    std::vector<size_t> cols;
    const SearchIndex* index = nullptr;  // null: no last search
  };
  LastSearch last;
  void dropSearchIndexes() {
    searchIndexes.clear();
    last.index = nullptr;
  }
};

Query::Query(Connection& conn, std::string sql)
    : conn_(conn), sql_(std::move(sql)), impl_(std::make_unique<Impl>()) {}

Query::~Query() = default;

void Query::setSql(std::string sql) {
  close();
  sql_ = std::move(sql);
}

void Query::addLine(std::string_view line) {
  close();
  if (!sql_.empty()) sql_ += '\n';
  sql_ += line;
}

void Query::clearSql() {
  close();
  sql_.clear();
}

void Query::setParam(std::string_view name, Value v) {
  std::string n = upperAscii(name);
  if (!n.empty() && n[0] == ':') n.erase(0, 1);
  impl_->params[n] = std::move(v);
}

void Query::setFilter(std::function<bool(Dataset& row)> filter) {
  impl_->filter = std::move(filter);
}

void Query::setFieldType(std::string_view column, ColumnType type) {
  impl_->typeHints[upperAscii(column)] = type;
}

namespace {

void bindAll(Statement& st, const std::vector<std::string>& names,
             const std::map<std::string, Value>& params) {
  for (size_t i = 0; i < names.size(); ++i) {
    auto it = params.find(names[i]);
    if (it == params.end()) {
      throw Error("The query parameter " + names[i] + " has no value.");
    }
    st.bind(static_cast<int>(i), it->second);
  }
}

}  // namespace

void Query::open() {
  close();
  Backend& be = backendOf(conn_);
  const bool pg = conn_.dialect() == Dialect::Postgres;
  const TranslatedSql& text = translated(sql_, pg);
  impl_->names = text.names;
  std::string sql = text.sql;
  impl_->table.clear();
  bool withRowId = false;
  if (!text.table.empty()) {
    const TableShape& shape = be.shape(text.table);
    if (shape.exists && !shape.rowIdQuoted.empty()) {
      sql.insert(text.selectEnd, " " + shape.rowIdQuoted + " AS KALVO_ROWID__,");
      impl_->table = shape.name;
      withRowId = true;
    }
  }
  Statement& st = be.prepareRead(
      sql, limitShape(sql, impl_->names.size(), conn_.dialect() == Dialect::Postgres));
  StatementReset guard(st);
  bindAll(st, impl_->names, impl_->params);

  // Fields from the result's columns; the row id and hidden columns are not fields.
  const int ncols = st.columnCount();
  std::vector<int> source;
  std::vector<ColumnType> types;
  std::vector<std::unique_ptr<Field>> fields;
  for (int i = withRowId ? 1 : 0; i < ncols; ++i) {
    const std::string name = upperAscii(st.columnName(i));
    if (name == "KALVO_ROWID") continue;
    ColumnType type = st.columnType(i);
    auto hint = impl_->typeHints.find(name);
    if (hint != impl_->typeHints.end()) type = hint->second;
    fields.push_back(std::make_unique<Field>(*this, fields.size(), name, type, 0));
    source.push_back(i);
    types.push_back(type);
  }
  setFields(std::move(fields));
  open_ = true;
  setState(DatasetState::Browse);
  try {
    while (st.step()) {
      std::vector<Value> r;
      r.reserve(source.size());
      st.readColumns(source, types, r);
      const int64_t id = withRowId ? st.column(0, ColumnType::Integer).toInt() : 0;
      if (impl_->filter) {
        showValues(r.data());
        const bool keep = impl_->filter(*this);
        showValues(nullptr);
        if (!keep) continue;
      }
      impl_->rows.push_back(std::move(r));
      impl_->rowIds.push_back(id);
    }
  } catch (...) {
    close();
    throw;
  }
  first();
}

void Query::close() {
  open_ = false;
  impl_->dropSearchIndexes();
  impl_->rows.clear();
  impl_->rowIds.clear();
  impl_->pos = 0;
  clearFields();
  setEof(true);
  setBof(true);
  setState(DatasetState::Inactive);
}

int64_t Query::execute() {
  close();
  Backend& be = backendOf(conn_);
  const std::string sql = translate(sql_, conn_.dialect() == Dialect::Postgres, impl_->names);
  Statement& st = be.prepare(sql);
  StatementReset guard(st);
  bindAll(st, impl_->names, impl_->params);
  while (st.step()) {
  }
  connectionState(conn_).noteUnknownWrite();
  const std::string kw = keywordView(sql);
  const size_t s = kw.find_first_not_of(' ');
  if (s != std::string::npos && (kw.compare(s, 6, "CREATE") == 0 || kw.compare(s, 4, "DROP") == 0 ||
                                 kw.compare(s, 5, "ALTER") == 0)) {
    conn_.clearSchemaCache();
  }
  return st.changes();
}

void Query::first() {
  if (!open_) throw Error("The query is not open.");
  impl_->pos = 0;
  const bool empty = impl_->rows.empty();
  setBof(true);
  setEof(empty);
  if (empty) {
    showValues(nullptr);
    for (auto& v : row()) v = Value();
  } else {
    showValues(impl_->rows[0].data());
  }
}

void Query::last() {
  if (!open_) throw Error("The query is not open.");
  const bool empty = impl_->rows.empty();
  setEof(true);
  setBof(empty);
  if (empty) {
    showValues(nullptr);
    for (auto& v : row()) v = Value();
  } else {
    impl_->pos = impl_->rows.size() - 1;
    showValues(impl_->rows[impl_->pos].data());
  }
}

void Query::next() {
  if (!open_) throw Error("The query is not open.");
  if (impl_->pos + 1 < impl_->rows.size()) {
    ++impl_->pos;
    showValues(impl_->rows[impl_->pos].data());
    setBof(false);
    setEof(false);
  } else {
    setEof(true);
  }
}

void Query::prior() {
  if (!open_) throw Error("The query is not open.");
  if (impl_->pos > 0 && !impl_->rows.empty()) {
    --impl_->pos;
    showValues(impl_->rows[impl_->pos].data());
    setBof(false);
    setEof(false);
  } else {
    setBof(true);
  }
}

int64_t Query::recordCount() const { return static_cast<int64_t>(impl_->rows.size()); }

bool Query::locate(const std::vector<std::string>& columns, const std::vector<Value>& values,
                   bool caseInsensitive) {
  if (!open_) throw Error("The query is not open.");
  if (columns.size() != values.size() || columns.empty()) {
    throw Error("A search needs one value for each column.");
  }
  Impl::LastSearch& last = impl_->last;
  std::string wantedKey;
  bool searchable = true;
  if (last.index != nullptr && last.caseInsensitive == caseInsensitive && last.columns == columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
      const Value wanted = searchValue(values[i], fieldAt(last.cols[i]).type(), caseInsensitive);
      searchable = appendKeyBytes(wantedKey, wanted) && searchable;
    }
  } else {
    std::vector<size_t> cols;
    std::string indexName = caseInsensitive ? "i" : "s";
    for (size_t i = 0; i < columns.size(); ++i) {
      Field& f = field(columns[i]);
      cols.push_back(f.index());
      indexName += ";" + std::to_string(f.index());
      searchable = appendKeyBytes(wantedKey, searchValue(values[i], f.type(), caseInsensitive)) &&
                   searchable;
    }
    auto found = impl_->searchIndexes.find(indexName);
    if (found == impl_->searchIndexes.end()) {
      Impl::SearchIndex built;
      built.firstRow.reserve(impl_->rows.size());
      std::string key;
      for (size_t r = 0; r < impl_->rows.size() && built.brokenRow == std::string::npos; ++r) {
        key.clear();
        bool usable = true;
        try {
          for (size_t c : cols) {
            const Value have = searchValue(impl_->rows[r][c], fieldAt(c).type(), caseInsensitive);
            usable = appendKeyBytes(key, have) && usable;
          }
        } catch (...) {
          built.brokenRow = r;
          break;
        }
        if (usable) built.firstRow.emplace(key, r);  // keeps the first row of equal keys
      }
      found = impl_->searchIndexes.emplace(indexName, std::move(built)).first;
    }
    last.columns = columns;
    last.caseInsensitive = caseInsensitive;
    last.cols = std::move(cols);
    last.index = &found->second;
  }
  const std::vector<size_t>& cols = last.cols;
  const Impl::SearchIndex& index = *last.index;
  const auto hit = searchable ? index.firstRow.find(wantedKey) : index.firstRow.end();
  if (hit == index.firstRow.end()) {
    if (index.brokenRow != std::string::npos) {
      for (size_t c : cols) {
        searchValue(impl_->rows[index.brokenRow][c], fieldAt(c).type(), caseInsensitive);
      }
    }
    return false;
  }
  const size_t r = hit->second;
  impl_->pos = r;
  showValues(impl_->rows[r].data());
  setEof(false);
  setBof(false);
  return true;
}

void Query::remove() {
  if (!open_ || impl_->rows.empty()) {
    throw Error("The query has no current row to delete.");
  }
  if (impl_->table.empty() || impl_->rowIds[impl_->pos] == 0) {
    throw Error("The rows of this query cannot be deleted.");
  }
  Backend& be = backendOf(conn_);
  const TableShape& shape = be.shape(impl_->table);
  const bool pg = conn_.dialect() == Dialect::Postgres;
  Statement& st = be.prepare("DELETE FROM " + shape.quoted + " WHERE " + shape.rowIdQuoted + " = " +
                             (pg ? "$1" : "?1"));
  StatementReset guard(st);
  st.bind(0, Value(impl_->rowIds[impl_->pos]));
  while (st.step()) {
  }
  connectionState(conn_).rowDeleted(impl_->table, impl_->rowIds[impl_->pos]);
  impl_->dropSearchIndexes();
  impl_->rows.erase(impl_->rows.begin() + static_cast<std::ptrdiff_t>(impl_->pos));
  impl_->rowIds.erase(impl_->rowIds.begin() + static_cast<std::ptrdiff_t>(impl_->pos));
  if (impl_->rows.empty()) {
    first();
    return;
  }
  if (impl_->pos >= impl_->rows.size()) impl_->pos = impl_->rows.size() - 1;
  showValues(impl_->rows[impl_->pos].data());
  setEof(false);
}

}  // namespace kalvo::db
