// Table: a live keyset cursor over one table in index order, with ranges, detail links and edits.
#include "platform/db/table.h"

#include <algorithm>
#include <utility>

#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/schema.h"
#include "platform/db/table_internal.h"

namespace kalvo::db {

namespace {

// A seek gives at least one key value and no more than the index has fields.
void checkKeySize(const std::string& table, size_t values, size_t fields) {
  if (values == 0 || values > fields) {
    throw Error("The key for table " + table + " has " + std::to_string(values) +
                " values but its index has " + std::to_string(fields) + " fields.");
  }
}

}  // namespace

// ---- position ----

void Table::Impl::setCurrent(TableRow&& r) {
  t.row() = std::move(r.values);
  shown(r.rowId);
}

void Table::Impl::setCurrent(const TableRow& r) {
  // Assigned value by value: the row's storage (and its texts') is used again.
  t.row() = r.values;
  shown(r.rowId);
}

void Table::Impl::shown(int64_t rowId) {
  freshFirst = false;
  t.rowId_ = rowId;
  t.clearChanged();
  rowStamp = stamp();
}

void Table::Impl::showReadAgain(TableRow&& r) {
  // A row whose key another user changed stands somewhere else in the index: what was read
  // ahead of it (or known to lie beyond it) belongs to its old place.
  for (int c : keyCols) {
    const size_t i = static_cast<size_t>(c);
    if (!(r.values[i] == t.row()[i])) {
      invalidate();
      aheadEndRowId = 0;
      break;
    }
  }
  setCurrent(std::move(r));
}

void Table::Impl::setNoRow() {
  freshFirst = false;
  for (auto& v : t.row()) v = Value();
  t.clearChanged();
  t.rowId_ = 0;
  t.setEof(true);
  t.setBof(true);
}

void Table::Impl::notifyDetails() {
  for (Table* d : details) {
    d->impl_->masterDirty = true;
    d->requestSettle();
  }
}

void Table::Impl::requireOpen() const {
  if (!t.open_) throw Error("Table " + t.name_ + " is not open.");
}

void Table::Impl::ready() {
  if (t.settlePending()) t.settle();
  requireOpen();
}

// Before an operation that puts the cursor on a row of its own finding (first, last, findKey,
// locate, ...): a detail whose master moved takes the master's new link values but does not
// read its first row, which the operation would replace at once. Returns whether that first
// row is still owed: it is shown when the operation finds nothing (a miss keeps the position,
// and the position is the first row of the new link).
bool Table::Impl::readyToSeek() {
  if (!t.settlePending()) {
    requireOpen();
    return false;
  }
  t.settled();
  if (!t.open_ || !masterDirty) {
    requireOpen();
    return false;
  }
  try {
    checkBrowse();
    // With this one's own first rows, which a seek within the link may find among.
    if (master != nullptr) master->impl_->readDetailsAhead();
    masterDirty = false;
    readLink();
  } catch (...) {
    owe();
    throw;
  }
  return true;
}

// Asks again for the first row after a master move (the seek that was to replace it failed).
void Table::Impl::owe() {
  masterDirty = true;
  t.requestSettle();
}

// Posts a pending edit or append before the cursor moves.
void Table::Impl::checkBrowse() {
  if (t.isEditing()) t.post();
}

// ---- shape ----

void Table::Impl::resolveIndex() {
  keyCols.clear();
  keyExprs.clear();
  std::vector<std::string> fields;
  if (!indexSpec.empty()) {
    const std::string named = indexFieldsByName(t.name_, indexSpec);
    fields = splitFieldList(named.empty() ? indexSpec : named);
  }
  for (const auto& f : fields) {
    const int c = shape.find(f);
    if (c < 0) {
      throw DbError("The index field " + f + " was not found in table " + t.name_ + ".");
    }
    keyCols.push_back(c);
    keyExprs.push_back(keyExpr(shape.columns[static_cast<size_t>(c)], conn.dialect()));
  }
  exactKeys = pg || std::all_of(keyCols.begin(), keyCols.end(), [&](int c) {
                switch (shape.columns[static_cast<size_t>(c)].type) {
                  case ColumnType::String:
                  case ColumnType::Integer:
                  case ColumnType::SmallInt:
                  case ColumnType::AutoInc:
                  case ColumnType::Logical:
                    return true;
                  default:
                    return false;
                }
              });
  t.indexFields_ = fields;
  if (linkNames.size() > keyCols.size()) {
    throw DbError("The index of table " + t.name_ + " does not start with the link fields " +
                  "of its master table.");
  }
}

void Table::Impl::readLink() {
  aheadEndRowId = 0;
  // The rows shown stay those of the link when the master's link values did not change.
  // (The two lists swap places, so that reading the values again allocates nothing.)
  previousLink.swap(linkValues);
  const bool oldEmpty = linkEmpty;
  readLinkValues();
  if (linkEmpty != oldEmpty || linkValues != previousLink) freshFirst = false;
}

void Table::Impl::readLinkValues() {
  linkValues.clear();
  linkRaw.clear();
  linkEmpty = false;
  if (!master) return;
  if (!linkFromMaster(linkValues, linkRaw)) {
    linkEmpty = true;
    linkValues.assign(linkNames.size(), Value());
    linkRaw.assign(linkNames.size(), Value());
  }
}

bool Table::Impl::linkFromMaster(std::vector<Value>& keys, std::vector<Value>& raw) const {
  if (!master->isOpen() || master->rowId() == 0 || master->eof()) return false;
  for (size_t i = 0; i < linkNames.size(); ++i) {
    const ColumnInfo& c = shape.columns[static_cast<size_t>(keyCols[i])];
    raw.push_back(coerceValue(master->field(linkNames[i]).value(), c.type, c.width));
    keys.push_back(storedKeyValue(raw.back(), c));
  }
  return true;
}

void Table::Impl::buildSql() {
  sql.build(keyExprs, linkNames.size(), rangeFrom.size(), rangeTo.size());
  textNumbers.clear();
  statements.clear();
  updateTexts.clear();
  insertTexts.clear();
  aheadEndRowId = 0;
  invalidate();
}

std::vector<Value> Table::Impl::keyValues(const std::vector<Value>& key) const {
  std::vector<Value> k;
  k.reserve(key.size());
  for (size_t i = 0; i < key.size(); ++i) {
    k.push_back(keyValue(key[i], shape.columns[static_cast<size_t>(keyCols[i])]));
  }
  return k;
}

Table::Table(Connection& conn, std::string_view tableName)
    : conn_(conn), impl_(std::make_unique<Impl>(*this, conn)) {
  name_ = canonicalTableName(tableName);
}

Table::~Table() {
  if (impl_->master) {
    auto& d = impl_->master->impl_->details;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
  }
  for (Table* d : impl_->details) {
    d->impl_->master = nullptr;
    d->impl_->masterDirty = true;
    d->requestSettle();
  }
}

void Table::setTableName(std::string_view name) {
  close();
  name_ = canonicalTableName(name);
}

void Table::open() {
  if (open_) return;
  const TableShape& s = impl_->be.shape(name_);
  if (!s.exists) throw DbError("Table " + name_ + " not found.");
  if (s.rowIdQuoted.empty()) {
    throw DbError("Table " + name_ + " cannot be opened: it has no row id column.");
  }
  impl_->shape = s;
  impl_->sql.setShape(impl_->shape);
  impl_->rowGoneText =
      "The row of table " + name_ + " could not be saved: another user deleted it.";
  impl_->autoIncColumns.clear();
  for (size_t i = 0; i < s.columns.size(); ++i) {
    if (s.columns[i].type == ColumnType::AutoInc) impl_->autoIncColumns.push_back(i);
  }
  impl_->writes = &impl_->cs.tableWriteCounter(s.name);
  impl_->outside = &impl_->cs.tableOutsideCounter(s.name);
  impl_->resolveIndex();
  std::vector<std::unique_ptr<Field>> fields;
  for (size_t i = 0; i < s.columns.size(); ++i) {
    fields.push_back(std::make_unique<Field>(*this, i, s.columns[i].name, s.columns[i].type,
                                             s.columns[i].width));
  }
  setFields(std::move(fields));
  impl_->readLink();
  impl_->buildSql();
  open_ = true;
  setState(DatasetState::Browse);
  settled();
  impl_->masterDirty = false;
  impl_->firstOrLast(true);
}

void Table::close() {
  if (!open_) return;
  if (isEditing()) cancel();
  open_ = false;
  rowId_ = 0;
  setEof(true);
  setBof(true);
  setState(DatasetState::Inactive);
  clearFields();
  impl_->invalidate();
  impl_->rangeFrom.clear();
  impl_->rangeTo.clear();
  impl_->notifyDetails();
}

void Table::settle() {
  settled();
  if (!open_ || !impl_->masterDirty) return;
  impl_->checkBrowse();
  if (impl_->master != nullptr) impl_->master->impl_->readDetailsAhead();
  impl_->masterDirty = false;
  impl_->readLink();
  impl_->firstOrLast(true);
}

void Table::setIndex(std::string_view fieldsOrIndexName) {
  if (open_ && settlePending()) settle();
  if (open_) impl_->checkBrowse();
  impl_->indexSpec = std::string(fieldsOrIndexName);
  if (!open_) {
    const std::string named = indexFieldsByName(name_, impl_->indexSpec);
    indexFields_ = splitFieldList(named.empty() ? impl_->indexSpec : named);
    return;
  }
  impl_->rangeFrom.clear();
  impl_->rangeTo.clear();
  impl_->resolveIndex();
  impl_->readLink();
  impl_->buildSql();
  impl_->firstOrLast(true);
}

bool Table::findKey(const std::vector<Value>& key, const SeekOptions& options) {
  return impl_->checkedSeek("findKey", key, options, &Impl::findKeyNow);
}

bool Table::Impl::findKeyNow(const std::vector<Value>& key, int64_t expected, OwedFirst& owed) {
  if (linkEmpty) {
    owed.pay();
    return false;
  }
  const std::vector<Value> k = keyValues(key);
  if (const int known = seekInLink(k, true); known >= 0) {
    if (known == 1) owed.found();
    if (known == 0) owed.pay();
    return known == 1;
  }
  const std::string& exact = sql.findKey(key.size());
  bool ahead = keeps() && (walksAfterSeek || expected > 0);
  if (pg && keeps()) {
    // On a server one read brings the found row's neighbours too (see seekAhead): inside a
    // transaction, lookups of the other values of the key's last field are answered from it.
    pushFilterParams();
    for (const Value& v : k) params.push_back(v);
    const int known = seekFromMemo(exact);
    if (known >= 0) {
      if (known == 1) owed.found();
      if (known == 0) owed.pay();
      return known == 1;
    }
    ahead = true;
  }
  if (ahead) {
    const int found = seekAhead(k, true, expected);
    if (found == 1) {
      owed.found();
      return true;
    }
    if (found == 0) {
      owed.pay();
      return false;
    }
  }
  pushFilterParams();
  for (const Value& v : k) params.push_back(v);
  if (seekOne(exact)) {
    owed.found();
    return true;
  }
  owed.pay();
  return false;
}

bool Table::findNearest(const std::vector<Value>& key, const SeekOptions& options) {
  // Always repositions: a first row owed after a master move is never shown.
  return impl_->checkedSeek("findNearest", key, options, &Impl::findNearestNow);
}

// The part of findKey and findNearest before the seek itself: the row id taken ahead, the
// cursor made ready (a first row owed after a master move), the key's size; then the seek, in
// check mode read again the plain way.
bool Table::Impl::checkedSeek(const char* what, const std::vector<Value>& key,
                              const SeekOptions& options, Seek seek) {
  const int64_t expected = std::max<int64_t>(options.walk, 0);
  if (options.takeRowIdOf != nullptr) options.takeRowIdOf->takeRowIdAhead();
  OwedFirst entry{*this, readyToSeek()};
  checkBrowse();
  checkKeySize(t.name_, key.size(), keyCols.size());
  const bool owes = entry.owed;
  entry.found();
  return checked(what, &key, [&]() -> bool {
    OwedFirst owed{*this, owes};
    return (this->*seek)(key, expected, owed);
  });
}

bool Table::Impl::findNearestNow(const std::vector<Value>& key, int64_t expected, OwedFirst& owed) {
  if (!linkEmpty) {
    const std::vector<Value> k = keyValues(key);
    const bool ahead = keeps() && (walksAfterSeek || expected > 0 || conn.inTransaction());
    if (pg && ahead) {
      // The rows from the key on, read ahead for the walk that mostly follows.
      if (seekAhead(k, false, expected) == 1) {
        owed.found();
        return true;
      }
    } else if (pg) {
      pushFilterParams();
      for (const Value& v : k) params.push_back(v);
      if (seekOne(sql.nearest(key.size()))) {
        owed.found();
        return true;
      }
    } else {
      // As for walks: the first j-1 parts equal and part j at or beyond, then shorter prefixes.
      size_t j = key.size();
      if (keeps() && (walksAfterSeek || expected > 0)) {
        if (seekAhead(k, false, expected) == 1) {
          owed.found();
          return true;
        }
        --j;  // nothing at or beyond the key within its leading fields
      }
      while (j-- > 0) {
        pushFilterParams();
        for (size_t i = 0; i < j; ++i) params.push_back(k[i]);
        params.push_back(k[j]);
        if (seekOne(sql.nearestBranch(j, j + 1 == key.size()))) {
          owed.found();
          return true;
        }
      }
    }
  }
  // Nothing at or after the key: the cursor is at the end, on the last row (the rows before it
  // are read when a walk back asks for them, not here).
  firstOrLast(false, 1);
  owed.found();
  t.setEof(true);
  return false;
}

void Table::setRange(const std::vector<Value>& from, const std::vector<Value>& to) {
  impl_->ready();
  impl_->checkBrowse();
  if (from.size() > impl_->keyCols.size() || to.size() > impl_->keyCols.size()) {
    throw Error("The range for table " + name_ + " has more values than its index has fields.");
  }
  impl_->rangeFrom.clear();
  impl_->rangeTo.clear();
  for (size_t i = 0; i < from.size(); ++i) {
    impl_->rangeFrom.push_back(
        keyValue(from[i], impl_->shape.columns[static_cast<size_t>(impl_->keyCols[i])]));
  }
  for (size_t i = 0; i < to.size(); ++i) {
    impl_->rangeTo.push_back(
        keyValue(to[i], impl_->shape.columns[static_cast<size_t>(impl_->keyCols[i])]));
  }
  impl_->buildSql();
  impl_->firstOrLast(true);
}

void Table::cancelRange() {
  impl_->ready();
  impl_->checkBrowse();
  impl_->rangeFrom.clear();
  impl_->rangeTo.clear();
  impl_->buildSql();
  impl_->firstOrLast(true);
}

void Table::setMaster(Table* master, std::string_view linkFields) {
  // The cursor goes to the first row of the (new) link in any case, read when it is next used,
  // as after a move of the master (the first() that mostly follows would read it again).
  if (open_) impl_->checkBrowse();
  if (impl_->master) {
    auto& d = impl_->master->impl_->details;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
  }
  for (Table* m = master; m; m = m->impl_->master) {
    if (m == this) throw Error("Table " + name_ + " cannot be its own master.");
  }
  std::vector<std::string> names = master ? splitFieldList(linkFields) : std::vector<std::string>{};
  // Linking again to the same master by the same fields keeps the index and the SQL built.
  const bool sameLink = master == impl_->master && names == impl_->linkNames;
  impl_->master = master;
  impl_->linkNames = std::move(names);
  if (master) master->impl_->details.push_back(this);
  if (open_) {
    if (!sameLink) impl_->resolveIndex();
    if (!sameLink) impl_->buildSql();
    impl_->owe();
  }
}

void Table::first() {
  Impl::OwedFirst owed{*impl_, impl_->readyToSeek()};
  impl_->checkBrowse();
  impl_->firstOrLast(true);
  owed.found();
}

void Table::last() {
  Impl::OwedFirst owed{*impl_, impl_->readyToSeek()};
  impl_->checkBrowse();
  impl_->firstOrLast(false);
  owed.found();
}

void Table::next() {
  impl_->ready();
  impl_->checkBrowse();
  impl_->step(true);
}

void Table::prior() {
  impl_->ready();
  impl_->checkBrowse();
  impl_->step(false);
}

bool Table::locate(const std::vector<std::string>& columns, const std::vector<Value>& values,
                   bool caseInsensitive) {
  Impl::OwedFirst owed{*impl_, impl_->readyToSeek()};
  impl_->checkBrowse();
  if (columns.size() != values.size() || columns.empty()) {
    throw Error("A search in table " + name_ + " needs one value for each column.");
  }
  if (impl_->linkEmpty) {
    owed.pay();
    return false;
  }
  std::string cacheKey = caseInsensitive ? "i" : "s";
  std::vector<int> cols;
  for (const auto& c : columns) {
    const std::string u = upperAscii(c);
    const int i = impl_->shape.find(u);
    if (i < 0) throw Error("Field '" + c + "' not found");
    cols.push_back(i);
    cacheKey += ";" + u;
  }
  const std::string& sql = impl_->sql.locate(cacheKey, cols, caseInsensitive);
  const bool owes = owed.owed;
  owed.found();
  return impl_->checked("locate", &values, [&]() -> bool {
    Impl::OwedFirst found{*impl_, owes};
    impl_->pushFilterParams();
    for (size_t i = 0; i < cols.size(); ++i) {
      impl_->params.push_back(
          keyValue(values[i], impl_->shape.columns[static_cast<size_t>(cols[i])]));
    }
    if (impl_->seekOne(sql, &cols)) {
      found.found();
      return true;
    }
    found.pay();
    return false;
  });
}

Bookmark Table::bookmark() const {
  Bookmark b;
  b.rowId = rowId_;
  if (rowId_ != 0) {
    for (int c : impl_->keyCols) b.key.push_back(currentValue(static_cast<size_t>(c)));
  }
  return b;
}

bool Table::gotoBookmark(const Bookmark& b) {
  impl_->ready();
  impl_->checkBrowse();
  if (!b.valid()) return false;
  return impl_->checked("gotoBookmark", &b.key, [&] {
    TableRow r;
    if (!impl_->readByRowId(b.rowId, r)) return false;
    impl_->invalidate();
    impl_->setCurrent(std::move(r));
    setEof(false);
    setBof(false);
    impl_->notifyDetails();
    return true;
  });
}

void Table::refresh() {
  impl_->ready();
  if (state() != DatasetState::Browse || rowId_ == 0) return;
  impl_->checked("refresh", nullptr, [&] {
    TableRow r;
    // Inside a transaction the row as this connection's reads keep it is the row now: they are
    // kept only while no other user committed since the transaction looked (see outsideEpoch).
    if (impl_->readByRowId(rowId_, r, !impl_->keeps())) {
      impl_->showReadAgain(std::move(r));
    } else {
      // The row is gone: stand on the one that follows it.
      impl_->invalidate();
      impl_->stepNow(true);
      return 0;
    }
    impl_->notifyDetails();
    return 0;
  });
}

int64_t Table::recordCount() {
  impl_->ready();
  if (impl_->linkEmpty) return 0;
  impl_->pushFilterParams();
  return impl_->run(impl_->sql.count());
}

void Table::disableControls() { ++controlsDisabled_; }

void Table::enableControls() {
  if (controlsDisabled_ > 0 && --controlsDisabled_ == 0 && open_) first();
}

}  // namespace kalvo::db
