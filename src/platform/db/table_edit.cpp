// Table edits: edit, append, post, cancel and remove through the cursor, by the hidden row id.
#include <algorithm>
#include <utility>

#include "platform/base/error.h"
#include "platform/db/table_internal.h"

namespace kalvo::db {

void Table::edit() {
  impl_->ready();
  if (isEditing()) return;
  if (rowId_ == 0) {
    append();
    return;
  }
  if (!impl_->holds(impl_->rowStamp)) {
    // Someone may have written since the row was read (outside a transaction another user may
    // have committed; a plain cursor does not know): edit what the database holds now.
    TableRow r;
    if (!impl_->readByRowId(rowId_, r, !impl_->keeps())) {
      throw DbError("The row of table " + name_ + " was deleted by another user.");
    }
    impl_->showReadAgain(std::move(r));
  } else {
    impl_->checkEditRow();
  }
  clearChanged();
  setState(DatasetState::Edit);
}

void Table::append() {
  impl_->ready();
  impl_->checkBrowse();
  // The row shown goes aside as it is; the one put aside before is emptied for the new row.
  impl_->saved.values.swap(row());
  impl_->saved.rowId = rowId_;
  impl_->savedEof = eof();
  impl_->savedBof = bof();
  row().resize(impl_->saved.values.size());
  for (auto& v : row()) v = Value();
  clearChanged();
  for (size_t i = 0; i < impl_->linkRaw.size(); ++i) {
    const size_t c = static_cast<size_t>(impl_->keyCols[i]);
    row()[c] = impl_->linkRaw[i];
    markChanged(c);
  }
  setState(DatasetState::Insert);
}

void Table::takeRowIdAhead() {
  impl_->ready();
  if (!conn_.inTransaction() || !impl_->cached) return;
  impl_->be.takeRowIdAhead(impl_->shape);
}

namespace {

// The statement text for the columns written: one kept for those columns by an earlier post,
// else made by `make` and kept (the latest few).
template <class Make>
const std::string& textFor(const std::vector<size_t>& columns, std::vector<PostText>& kept,
                           Make&& make) {
  for (const PostText& k : kept) {
    if (k.columns == columns) return *k.text;
  }
  if (kept.size() >= limits().postTexts) kept.erase(kept.begin());
  kept.push_back(PostText{columns, &make()});
  return *kept.back().text;
}

}  // namespace

void Table::post() {
  if (settlePending()) settle();
  std::vector<size_t>& columns = impl_->postColumns;
  if (state() == DatasetState::Edit) {
    // Only fields whose value differs from the row as edit() found it are written; a row with
    // none is not written at all.
    const std::vector<bool>& ch = changed();
    columns.clear();
    forEachChanged([&](size_t i) {
      if (row()[i] == originals()[i]) {
        unmarkChanged(i);
      } else {
        columns.push_back(i);
      }
    });
    if (columns.empty()) {
      clearChanged();
      setState(DatasetState::Browse);
      return;
    }
    bool keyChanged = false;
    for (int c : impl_->keyCols) keyChanged = keyChanged || ch[static_cast<size_t>(c)];
    const std::string& sql = textFor(columns, impl_->updateTexts,
                                     [&]() -> const std::string& { return impl_->sql.update(ch); });
    impl_->params.clear();
    for (size_t c : columns) impl_->params.push_back(row()[c]);
    impl_->params.emplace_back(rowId_);
    const uint64_t before = impl_->gen();
    const bool bufWasValid = impl_->holds(impl_->bufStamp);
    impl_->cs.rowUpdated(impl_->shape, rowId_, columns);
    impl_->write(impl_->writeStatement(sql, RowWrite::Kind::Update, columns), impl_->rowGoneText);
    impl_->cs.readMemo().rowUpdated(impl_->shape.name, rowId_, columns, row(), before,
                                    impl_->gen());
    // Our own update of a row that keeps its key leaves the read-ahead in order.
    if (bufWasValid && !keyChanged)
      impl_->bufStamp = impl_->stamp();
    else
      impl_->invalidate();
    impl_->rowStamp = impl_->stamp();
    clearChanged();
    setState(DatasetState::Browse);
    setEof(false);
    setBof(false);
    impl_->notifyDetails();
    return;
  }
  if (state() != DatasetState::Insert) return;
  const auto& ch = changed();
  columns.clear();
  forEachChanged([&](size_t i) { columns.push_back(i); });
  impl_->params.clear();
  for (size_t c : columns) impl_->params.push_back(row()[c]);
  // The new row comes back as the database stored it.
  const std::string& sql = textFor(columns, impl_->insertTexts,
                                   [&]() -> const std::string& { return impl_->sql.insert(ch); });
  // Auto-increment columns left empty take the row id: in the insert itself where the engine
  // can, else by an update that, inside a transaction, a server is sent with the next statement
  // (a failure fails the transaction there).
  std::vector<size_t> fill;
  for (size_t i : impl_->autoIncColumns) {
    if (!ch[i]) fill.push_back(i);
  }
  Statement* insert = &impl_->writeStatement(sql, RowWrite::Kind::Insert, columns);
  if (!fill.empty()) {
    std::vector<std::string> names;
    for (size_t i : fill) names.push_back(impl_->shape.columns[i].real);
    if (Statement* taking = impl_->be.insertTakingRowId(*insert, names)) {
      insert = taking;
      fill.clear();
    }
  }
  TableRow r = impl_->insert(*insert);
  const uint64_t before = impl_->gen();
  if (r.rowId == 0) {
    impl_->cs.bumpTableGeneration(impl_->shape.name);
    throw DbError("The new row of table " + name_ + " could not be read back.");
  }
  // The row is told with the values it ends with.
  for (size_t i : fill) r.values[i] = Value(r.rowId);
  impl_->cs.rowInserted(impl_->shape.name, r);
  for (size_t i : fill) {
    impl_->params.clear();
    impl_->params.emplace_back(r.rowId);
    WriteBatch withNext(conn_);
    impl_->write(impl_->be.prepare(impl_->sql.setToRowId(i)), {});
  }
  impl_->stretchesTakeRow(r, true, before);
  impl_->invalidate();
  impl_->setCurrent(std::move(r));
  setState(DatasetState::Browse);
  setEof(false);
  setBof(false);
  impl_->notifyDetails();
}

void Table::cancel() {
  if (state() == DatasetState::Edit) {
    forEachChanged([&](size_t i) { row()[i] = std::move(originals()[i]); });
  } else if (state() == DatasetState::Insert) {
    row().swap(impl_->saved.values);
    rowId_ = impl_->saved.rowId;
    setEof(impl_->savedEof);
    setBof(impl_->savedBof);
  } else {
    return;
  }
  clearChanged();
  setState(DatasetState::Browse);
}

void Table::remove() {
  impl_->ready();
  if (state() == DatasetState::Insert) {
    cancel();
    return;
  }
  if (state() == DatasetState::Edit) cancel();
  if (rowId_ == 0) throw Error("Table " + name_ + " has no current row to delete.");
  impl_->params.clear();
  impl_->params.emplace_back(rowId_);
  const uint64_t before = impl_->gen();
  impl_->cs.rowDeleted(impl_->shape.name, rowId_);
  impl_->write(impl_->statement(impl_->sql.deleteRow()), {});
  TableRow gone;
  gone.rowId = rowId_;
  impl_->stretchesTakeRow(gone, false, before);
  // Stand on the row that followed the deleted one, else on the new last row.
  impl_->invalidate();
  impl_->checked("the row after a deleted one", nullptr, [&] {
    std::vector<TableRow> rows;
    impl_->fetchFrom(true, row(), rowId_, 1, rows);
    if (!rows.empty()) {
      impl_->setCurrent(std::move(rows[0]));
      setEof(false);
      setBof(false);
      impl_->notifyDetails();
    } else {
      impl_->firstOrLastNow(false, firstBatch());
      if (rowId_ != 0) setEof(false);
    }
    return 0;
  });
}

}  // namespace kalvo::db
