// Table SQL: the text of the statements a cursor runs, built from its index, link and range.
#include <algorithm>

#include "platform/db/table_internal.h"

namespace kalvo::db {

namespace {

// Whether every expression of one of the table's unique keys is among `keyExprs`.
bool rowsNeverTie(const TableShape& shape, const std::vector<std::string>& keyExprs) {
  for (const auto& unique : shape.uniqueKeyExprs) {
    bool all = true;
    for (const auto& e : unique) {
      all = all && std::find(keyExprs.begin(), keyExprs.end(), e) != keyExprs.end();
    }
    if (all) return true;
  }
  return false;
}

}  // namespace

void TableSql::setShape(const TableShape& shape) {
  shape_ = &shape;
  update_.clear();
  insert_.clear();
}

void TableSql::build(const std::vector<std::string>& keyExprs, size_t linkFields,
                     size_t rangeFromFields, size_t rangeToFields) {
  const TableShape& shape = *shape_;
  keyExprs_ = keyExprs;
  linkFields_ = linkFields;
  rangeFromFields_ = rangeFromFields;
  rangeToFields_ = rangeToFields;
  // Rows that never tie on the key need no row id after it in the order: without it the server
  // reads them straight from the index instead of sorting what it read.
  keyUnique_ = pg_ && rowsNeverTie(shape, keyExprs);

  const std::string& rid = shape.rowIdQuoted;
  std::string cols;
  for (const auto& c : shape.columns) cols += c.quoted + ",";
  selectPart_ = "SELECT " + cols + rid + " FROM " + shape.quoted;
  orderAsc_ = orderFrom(0, true);
  orderDesc_ = orderFrom(0, false);
  const std::string& orderDesc = orderDesc_;
  int n = 0;
  const std::string f = filter(n);
  filterParams_ = n;
  limits_.clear();
  first_ = limited(selectPart_ + where(f, "") + orderAsc_, n + 1, first_);
  last_ = limited(selectPart_ + where(f, "") + orderDesc, n + 1, last_);
  int m = n;
  const std::string afterCmp = positionCmp(m, ">");
  after_ = limited(selectPart_ + where(f, afterCmp) + orderAsc_, m + 1, after_);
  m = n;
  const std::string beforeCmp = positionCmp(m, "<");
  before_ = limited(selectPart_ + where(f, beforeCmp) + orderDesc, m + 1, before_);
  count_ = "SELECT COUNT(*) FROM " + shape.quoted + where(f, "");
  byRowId_ = selectPart_ + " WHERE " + rid + " = " + ph(1);
  delete_ = "DELETE FROM " + shape.quoted + " WHERE " + rid + " = " + ph(1);
  findKey_.assign(keyExprs_.size() + 1, std::string());
  nearest_.assign(keyExprs_.size() + 1, std::string());
  seekAhead_.assign(keyExprs_.size() + 1, std::string());
  ahead_.assign(keyExprs_.size() + 1, std::string());
  behind_.assign(keyExprs_.size() + 1, std::string());
  afterK_.assign(keyExprs_.size() + 1, std::string());
  beforeK_.assign(keyExprs_.size() + 1, std::string());
  locate_.clear();
  nearestK_.clear();
}

// The filter's conditions (link fields equal, key within the range), numbering its placeholders
// on from `n`.
std::string TableSql::filter(int& n) const {
  std::vector<std::string> conds;
  for (size_t i = 0; i < linkFields_; ++i) conds.push_back(keyExprs_[i] + " = " + ph(++n));
  if (rangeFromFields_ > 0) conds.push_back(leadingCmp(rangeFromFields_, ">=", n));
  if (rangeToFields_ > 0) conds.push_back(leadingCmp(rangeToFields_, "<=", n));
  std::string s;
  for (size_t i = 0; i < conds.size(); ++i) s += (i ? " AND " : "") + conds[i];
  return s;
}

std::string TableSql::where(const std::string& a, const std::string& b) {
  if (a.empty() && b.empty()) return {};
  if (a.empty()) return " WHERE " + b;
  if (b.empty()) return " WHERE " + a;
  return " WHERE " + a + " AND " + b;
}

// The leading j key parts compared with the next j parameters as one row value.
std::string TableSql::leadingCmp(size_t j, const char* op, int& n) const {
  std::string l = "(", r = "(";
  for (size_t i = 0; i < j; ++i) {
    l += (i ? "," : "") + keyExprs_[i];
    r += (i ? "," : "") + ph(++n);
  }
  return l + ") " + op + " " + r + ")";
}

// PostgreSQL seeks on a row-value comparison over the index expressions and the row id.
std::string TableSql::positionCmp(int& n, const char* op) const {
  std::string l = "(", r = "(";
  for (const auto& e : keyExprs_) {
    l += e + ",";
    r += ph(++n) + ",";
  }
  return l + shape_->rowIdQuoted + ") " + op + " " + r + ph(++n) + ")";
}

// SQLite does not seek on a row-value comparison of expressions, so a step past a position is
// asked as branches: the first k key parts equal and part k beyond, for k from the deepest up.
// Each branch is an index seek; together, in that order, they give the rows in index order.
// SQLite also leaves out the link fields, which the filter holds equal: it sees that an index
// gives the order only when no ORDER BY term stands for an expression held equal (with such a
// term it sorts every read's rows in a temporary b-tree).
std::string TableSql::orderFrom(size_t k, bool forward) const {
  const char* dir = forward ? "" : " DESC";
  std::string order = " ORDER BY ";
  if (!pg_) k = std::max(k, std::min(linkFields_, keyExprs_.size()));
  for (size_t i = k; i < keyExprs_.size(); ++i) order += keyExprs_[i] + dir + ",";
  if (!keyUnique_) return order + shape_->rowIdQuoted + dir;
  // The key parts before k are held equal: with none after them at most one row matches.
  if (k >= keyExprs_.size()) return {};
  order.pop_back();
  return order;
}

const std::string& TableSql::branch(bool forward, size_t k) {
  std::string& s = (forward ? afterK_ : beforeK_)[k];
  if (s.empty()) {
    int n = 0;
    const std::string f = filter(n);
    std::string conds;
    for (size_t i = 0; i < k; ++i) conds += keyExprs_[i] + " = " + ph(++n) + " AND ";
    const std::string& e = k < keyExprs_.size() ? keyExprs_[k] : shape_->rowIdQuoted;
    conds += e + (forward ? " > " : " < ") + ph(++n);
    s = limited(selectPart_ + where(f, conds) + orderFrom(k, forward), n + 1, s);
  }
  return s;
}

const std::string& TableSql::findKey(size_t j) {
  std::string& s = findKey_[j];
  if (s.empty()) {
    int n = 0;
    const std::string f = filter(n);
    std::string conds;
    for (size_t i = 0; i < j; ++i) conds += (i ? " AND " : "") + keyExprs_[i] + " = " + ph(++n);
    // The leading fields are all equal: only the rest orders the matches.
    s = selectPart_ + where(f, conds) + orderFrom(j) + " LIMIT 1";
  }
  return s;
}

const std::string& TableSql::nearest(size_t j) {
  std::string& s = nearest_[j];
  if (s.empty()) {
    int n = 0;
    const std::string f = filter(n);
    s = selectPart_ + where(f, leadingCmp(j, ">=", n)) + orderAsc_ + " LIMIT 1";
  }
  return s;
}

const std::string& TableSql::ahead(size_t j) {
  std::string& s = ahead_[j];
  if (s.empty()) {
    int n = 0;
    const std::string f = filter(n);
    const std::string cmp = leadingCmp(j, ">=", n);
    s = limited(selectPart_ + where(f, cmp) + orderAsc_, n + 1, s);
  }
  return s;
}

const std::string& TableSql::behind(size_t j) {
  std::string& s = behind_[j];
  if (s.empty()) {
    int n = 0;
    const std::string f = filter(n);
    const std::string cmp = leadingCmp(j, "<", n);
    s = limited(selectPart_ + where(f, cmp) + orderDesc_, n + 1, s);
  }
  return s;
}

const std::string& TableSql::nearestBranch(size_t k, bool inclusive) {
  std::string& s = nearestK_[k * 2 + (inclusive ? 1 : 0)];
  if (s.empty()) {
    int n = 0;
    const std::string f = filter(n);
    std::string conds;
    for (size_t i = 0; i < k; ++i) conds += keyExprs_[i] + " = " + ph(++n) + " AND ";
    conds += keyExprs_[k] + (inclusive ? " >= " : " > ") + ph(++n);
    s = selectPart_ + where(f, conds) + orderFrom(k) + " LIMIT 1";
  }
  return s;
}

const std::string& TableSql::seekAhead(size_t j) {
  std::string& s = seekAhead_[j];
  if (s.empty()) {
    int n = 0;
    const std::string f = filter(n);
    std::string conds;
    for (size_t i = 0; i + 1 < j; ++i) conds += keyExprs_[i] + " = " + ph(++n) + " AND ";
    conds += keyExprs_[j - 1] + " >= " + ph(++n);
    s = limited(selectPart_ + where(f, conds) + orderFrom(j - 1), n + 1, s);
  }
  return s;
}

const std::string& TableSql::locate(const std::string& cacheKey, const std::vector<int>& columns,
                                    bool caseInsensitive) {
  std::string& s = locate_[cacheKey];
  if (s.empty()) {
    int n = 0;
    const std::string f = filter(n);
    std::string conds;
    for (size_t i = 0; i < columns.size(); ++i) {
      const ColumnInfo& c = shape_->columns[static_cast<size_t>(columns[i])];
      const std::string e = keyExpr(c, pg_ ? Dialect::Postgres : Dialect::Sqlite);
      const bool text = c.type == ColumnType::String || c.type == ColumnType::Memo;
      conds += i ? " AND " : "";
      conds += (caseInsensitive && text) ? "UPPER(" + e + ") = UPPER(" + ph(++n) + ")"
                                         : e + " = " + ph(++n);
    }
    s = selectPart_ + where(f, conds) + orderAsc_ + " LIMIT 1";
  }
  return s;
}

namespace {

std::string maskOf(const std::vector<bool>& changed) {
  std::string mask(changed.size(), '0');
  for (size_t i = 0; i < changed.size(); ++i) mask[i] = changed[i] ? '1' : '0';
  return mask;
}

}  // namespace

std::string TableSql::limited(const std::string& text, int n, const std::string& place) {
  std::string out = text + " LIMIT ";
  limits_[&place] = ReadShape{n - 1, out.size()};
  return out + ph(n);
}

ReadShape TableSql::readShape(const std::string& text) const {
  auto it = limits_.find(&text);
  return it == limits_.end() ? ReadShape{} : it->second;
}

const std::string& TableSql::update(const std::vector<bool>& changed) {
  std::string& s = update_[maskOf(changed)];
  if (s.empty()) {
    int n = 0;
    s = "UPDATE " + shape_->quoted + " SET ";
    for (size_t i = 0; i < changed.size(); ++i) {
      if (!changed[i]) continue;
      s += (n ? "," : "") + shape_->columns[i].quoted + " = " + ph(n + 1);
      ++n;
    }
    s += " WHERE " + shape_->rowIdQuoted + " = " + ph(n + 1);
  }
  return s;
}

const std::string& TableSql::insert(const std::vector<bool>& changed) {
  std::string& s = insert_[maskOf(changed)];
  if (s.empty()) {
    std::string cols, vals;
    int n = 0;
    for (size_t i = 0; i < changed.size(); ++i) {
      if (!changed[i]) continue;
      cols += (n ? "," : "") + shape_->columns[i].quoted;
      vals += (n ? "," : "") + ph(n + 1);
      ++n;
    }
    std::string all;
    for (const auto& c : shape_->columns) all += c.quoted + ",";
    s = "INSERT INTO " + shape_->quoted +
        (n ? " (" + cols + ") VALUES (" + vals + ")" : std::string(" DEFAULT VALUES")) +
        " RETURNING " + all + shape_->rowIdQuoted;
  }
  return s;
}

std::string TableSql::setToRowId(size_t column) const {
  return "UPDATE " + shape_->quoted + " SET " + shape_->columns[column].quoted + " = " + ph(1) +
         " WHERE " + shape_->rowIdQuoted + " = " + ph(1);
}

}  // namespace kalvo::db
