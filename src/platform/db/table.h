// Table: a live cursor over one database table in the order of an index.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/dataset.h"

namespace kalvo::db {

class Connection;
class Table;

// How a seek reads: hints that change nothing the cursor shows.
struct SeekOptions {
  // The caller walks on about this many rows (next()) from the row found: the seek may read
  // them with it.
  int64_t walk = 0;
  // Inside a transaction on a server: the id of that table's next new row is taken with the
  // seek's round trip, and its row appended next in the transaction inside a write batch then
  // goes without waiting for its answer. Ids taken so keep, among all users, the order in which
  // they were taken, as ids taken by the inserts themselves keep theirs; the table's rows never
  // take ids held ahead in blocks. Nothing elsewhere.
  Table* takeRowIdOf = nullptr;
};

// Where the cursor stood: the row id and its index key.
struct Bookmark {
  int64_t rowId = 0;
  std::vector<Value> key;
  bool valid() const { return rowId != 0; }
};

// A cursor over one table. Walks are keyset seeks over the index fields plus the hidden row id,
// so rows appended or removed during a walk are seen, and a large table costs no more than the
// rows visited. Text keys compare by bytes; an empty key value sorts first.
class Table : public Dataset {
 public:
  explicit Table(Connection& conn, std::string_view tableName = {});
  ~Table() override;

  Connection& connection() { return conn_; }

  // The table's name, in any letter case, with or without ".ADT". Changing it closes the cursor.
  void setTableName(std::string_view name);
  const std::string& tableName() const { return name_; }

  // Opens the table (kalvo::DbError "Table X not found." when it does not exist) and moves to
  // the first row. open() on an open table does nothing.
  void open();
  void close() override;
  bool isOpen() const override { return open_; }

  // The index order: a field list "EMPCODE;PERIOD;CYCLE" or the name of an index of the schema
  // catalogue ("HTRX1"). Empty means row-id order. Repositions to the first row when open.
  void setIndex(std::string_view fieldsOrIndexName);
  const std::vector<std::string>& indexFields() const { return indexFields_; }

  // Exact lookup on all or the leading index fields. Returns whether a row was found; a miss
  // leaves the cursor where it was.
  [[nodiscard]] bool findKey(const std::vector<Value>& key, const SeekOptions& options = {});
  // Moves to the first row whose key is >= the given (leading) key and returns true; when there
  // is none the cursor is at the end (eof) and it returns false.
  [[nodiscard]] bool findNearest(const std::vector<Value>& key, const SeekOptions& options = {});

  // Limits the cursor to rows whose leading index fields lie between `from` and `to` (inclusive).
  void setRange(const std::vector<Value>& from, const std::vector<Value>& to);
  void cancelRange();

  // Detail link: the cursor shows only the rows whose `linkFields` (the leading fields of this
  // table's index, named as in the master) equal the master's current row; when the master moves
  // the detail goes back to its first row. Appends take the link fields from the master.
  void setMaster(Table* master, std::string_view linkFields);

  void first() override;
  void last() override;
  void next() override;
  void prior() override;
  [[nodiscard]] bool locate(const std::vector<std::string>& columns,
                            const std::vector<Value>& values,
                            bool caseInsensitive = false) override;

  Bookmark bookmark() const;
  // Returns false (cursor unchanged) when the bookmarked row no longer exists.
  [[nodiscard]] bool gotoBookmark(const Bookmark& b);

  // Reads the current row again from the database; inside a transaction, from what the
  // connection's reads keep of it while that is still the row (as a read would find it).
  void refresh();
  // Hidden row id of the current row (0 when none).
  int64_t rowId() const { return rowId_; }
  // Number of rows the cursor shows (within range and link).
  int64_t recordCount();

  void edit() override;
  void append() override;
  void post() override;
  void cancel() override;
  // Deletes the current row; the cursor moves to the next row (or the last when none follows).
  void remove() override;

  // Change notification switch (suspend/resume counted); resuming moves to the first row.
  void disableControls();
  void enableControls();

 protected:
  void settle() override;

 private:
  // The id of the table's next new row, taken with the connection's next round trip (see
  // SeekOptions::takeRowIdOf).
  void takeRowIdAhead();

  struct Impl;
  friend struct Impl;
  Connection& conn_;
  std::string name_;
  std::vector<std::string> indexFields_;
  bool open_ = false;
  int64_t rowId_ = 0;
  int controlsDisabled_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kalvo::db
