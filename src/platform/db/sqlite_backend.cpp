// SQLite backend: one company database file, WAL mode, statements cached by their text.
#include <sqlite3.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/db/connection_internal.h"
#include "platform/db/database_file.h"

namespace kalvo::db {

namespace {

const char* const kBusyText = "The company database is busy; try again.";

// A column's type from its declared type; `width` gets the declared width of a text.
ColumnType typeFromDecl(std::string_view decl, int& width) {
  width = 0;
  const std::string d = upperAscii(decl);
  auto starts = [&](const char* p) { return d.rfind(p, 0) == 0; };
  if (starts("CURRENCY")) return ColumnType::Currency;
  if (starts("DATE")) return ColumnType::Date;
  if (starts("AUTOINC")) return ColumnType::AutoInc;
  if (starts("SMALLINT")) return ColumnType::SmallInt;
  if (starts("LOGICAL") || starts("BOOL")) return ColumnType::Logical;
  if (starts("VARCHAR") || starts("CHAR")) {
    const size_t p = d.find('(');
    if (p != std::string::npos) width = std::atoi(d.c_str() + p + 1);
    return width > 0 ? ColumnType::String : ColumnType::Memo;
  }
  if (d.find("INT") != std::string::npos) return ColumnType::Integer;
  if (d.find("CHAR") != std::string::npos || d.find("CLOB") != std::string::npos ||
      d.find("TEXT") != std::string::npos) {
    return ColumnType::Memo;
  }
  if (d.find("REAL") != std::string::npos || d.find("FLOA") != std::string::npos ||
      d.find("DOUB") != std::string::npos || d.find("NUMERIC") != std::string::npos ||
      d.find("DECIMAL") != std::string::npos) {
    return ColumnType::Float;
  }
  return ColumnType::Memo;
}

class SqliteBackend;

// Copies the write-ahead log back into the database file on a thread of its own, with a connection
// of its own, so that a connection writing many small transactions (an import commits every
// spreadsheet row) does not wait for the copy and its two syncs at every thousandth page.
//
// The connection's commits wake the thread each time the log has grown by kWakeEvery pages. Its
// copy is SQLite's passive checkpoint: it copies only what no reader still needs and never blocks
// a reader or a writer. The log starts again from its beginning only when everything in it has
// been copied as a transaction begins, and a connection that goes on writing seldom gives the
// thread that moment: at kCopyInline pages the committing connection waits for the thread's copy
// to end and copies the rest itself, as SQLite's automatic checkpoint would have. Durability is
// the same: each commit is in the log as before, and a copy is synced before the log is reused.
class LogCopier {
 public:
  static constexpr int kWakeEvery = 1000;   // SQLite's own automatic checkpoint size
  static constexpr int kCopyInline = 4000;  // about 16 MB of log at 4 KiB pages

  explicit LogCopier(std::string path) : path_(std::move(path)) {}
  ~LogCopier() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  LogCopier(const LogCopier&) = delete;
  LogCopier& operator=(const LogCopier&) = delete;

  // After a commit of `db` that left `frames` pages in the log.
  void committed(sqlite3* db, int frames) {
    if (frames < woken_) woken_ = 0;  // the log started again
    if (frames >= kCopyInline) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !copying_; });
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      return;
    }
    if (frames - woken_ < kWakeEvery) return;
    woken_ = frames;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = true;
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
  }

 private:
  void run() {
    sqlite3* db = nullptr;
    // A connection opens the log with its first read: a checkpoint before that copies nothing.
    // Without a connection the committing one copies at kCopyInline pages.
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
      sqlite3_close_v2(db);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_ || stop_; });
      if (stop_) break;
      pending_ = false;
      copying_ = true;
      lock.unlock();
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
      copying_ = false;
      changed_.notify_all();
    }
    lock.unlock();
    sqlite3_close_v2(db);
  }

  const std::string path_;
  int woken_ = 0;  // the log's size at the last wake (the committing connection's own)
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;
  bool copying_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// A column's value (as sqlite3_column_value gives it) read as a value of the column type, made
// by `make` from the arguments of a Value (a Value, or one put in place at the end of a row).
template <class Make>
decltype(auto) readValue(sqlite3_value* v, ColumnType type, Make&& make) {
  const int t = sqlite3_value_type(v);
  if (t == SQLITE_NULL) return make(nullptr);
  // A text is made where it goes, from the bytes SQLite holds.
  auto text = [v, &make]() -> decltype(auto) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return make(p, static_cast<size_t>(sqlite3_value_bytes(v)));
  };
  switch (type) {
    case ColumnType::String:
    case ColumnType::Memo:
      return text();
    case ColumnType::Currency:
      if (t == SQLITE_INTEGER) return make(Amount::fromRaw(sqlite3_value_int64(v)));
      if (t == SQLITE_FLOAT) return make(Amount::fromScaled(sqlite3_value_double(v)));
      return make(Amount::parse(reinterpret_cast<const char*>(sqlite3_value_text(v))));
    case ColumnType::Float:
      return make(sqlite3_value_double(v));
    case ColumnType::Date:
      return make(DateTime(sqlite3_value_double(v)));
    case ColumnType::Integer:
    case ColumnType::SmallInt:
    case ColumnType::AutoInc:
    case ColumnType::Logical:
      if (t == SQLITE_FLOAT) return make(sqlite3_value_double(v));
      if (t == SQLITE_TEXT) return text();
      return make(static_cast<int64_t>(sqlite3_value_int64(v)));
  }
  return make(nullptr);
}

Value valueOf(sqlite3_value* v, ColumnType type) {
  return readValue(v, type, [](auto&&... x) { return Value(std::forward<decltype(x)>(x)...); });
}

class SqliteStatement : public Statement {
 public:
  SqliteStatement(SqliteBackend& owner, sqlite3_stmt* st) : owner_(owner), st_(st) {}
  ~SqliteStatement() override { sqlite3_finalize(st_); }

  void bind(int index, const Value& v) override {
    const int i = index + 1;
    struct B {
      sqlite3_stmt* st;
      int i;
      int operator()(std::monostate) const { return sqlite3_bind_null(st, i); }
      int operator()(const std::string& s) const {
        return sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
      }
      int operator()(int64_t n) const { return sqlite3_bind_int64(st, i, n); }
      int operator()(double d) const { return sqlite3_bind_double(st, i, d); }
      int operator()(Amount a) const { return sqlite3_bind_int64(st, i, a.raw()); }
      int operator()(DateTime d) const {
        return d.isEmpty() ? sqlite3_bind_null(st, i) : sqlite3_bind_double(st, i, d.serial());
      }
    };
    std::visit(B{st_, i}, v.storage());
  }

  bool step() override;

  int columnCount() override { return sqlite3_column_count(st_); }
  std::string columnName(int i) override {
    const char* n = sqlite3_column_name(st_, i);
    return n ? n : "";
  }
  ColumnType columnType(int i) override {
    const char* decl = sqlite3_column_decltype(st_, i);
    int width = 0;
    if (decl) return typeFromDecl(decl, width);
    switch (sqlite3_column_type(st_, i)) {
      case SQLITE_INTEGER:
        return ColumnType::Integer;
      case SQLITE_FLOAT:
        return ColumnType::Float;
      default:
        return ColumnType::Memo;
    }
  }

  Value column(int i, ColumnType type) override {
    return valueOf(sqlite3_column_value(st_, i), type);
  }

  [[gnu::flatten]] void readColumns(const std::vector<int>& columns,
                                    const std::vector<ColumnType>& types,
                                    std::vector<Value>& out) override {
    for (size_t i = 0; i < columns.size(); ++i) {
      readValue(sqlite3_column_value(st_, columns[i]), types[i],
                [&out](auto&&... x) { out.emplace_back(std::forward<decltype(x)>(x)...); });
    }
  }

  // Flattened (here and in readColumns): each value is put in place without a call per column.
  [[gnu::flatten]] void readRow(const std::vector<ColumnInfo>& columns, TableRow& out) override {
    const size_t n = columns.size();
    out.values.reserve(n);
    // Each value is made in its place in the row, not made and then moved there.
    for (size_t i = 0; i < n; ++i) {
      readValue(sqlite3_column_value(st_, static_cast<int>(i)), columns[i].type,
                [&out](auto&&... x) { out.values.emplace_back(std::forward<decltype(x)>(x)...); });
    }
    out.rowId = sqlite3_column_int64(st_, static_cast<int>(n));
  }

  void reset() override {
    sqlite3_reset(st_);
    running_ = false;
  }
  int64_t changes() override { return changes_; }

 private:
  SqliteBackend& owner_;
  sqlite3_stmt* st_;
  bool running_ = false;
  int64_t changes_ = 0;
};

class SqliteBackend : public Backend {
 public:
  SqliteBackend(sqlite3* db, std::string display) : db_(db), display_(std::move(display)) {}
  ~SqliteBackend() override {
    copier_.reset();
    cache_.clear();
    sqlite3_close_v2(db_);
  }

  // The log of a file database in WAL mode is copied back by a LogCopier instead of inside the
  // commit that fills it.
  void copyLogAside(const std::string& path) {
    copier_ = std::make_unique<LogCopier>(path);
    sqlite3_wal_hook(db_, &SqliteBackend::committed, this);
  }

  Dialect dialect() const override { return Dialect::Sqlite; }
  const std::string& displayName() const override { return display_; }
  bool isLocalServer() const override { return true; }

  Statement& prepare(const std::string& sql) override {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return *it->second;
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) fail(rc, "The company database could not run a request.", sql);
    auto stmt = std::make_unique<SqliteStatement>(*this, st);
    Statement& ref = *stmt;
    cache_.emplace(sql, std::move(stmt));
    return ref;
  }

  void exec(const std::string& sql) override {
    ++traffic.statements;
    ++traffic.roundTrips;
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
    if (msg) sqlite3_free(msg);
    if (rc != SQLITE_OK) fail(rc, "The company database could not run a request.", sql);
  }

  void begin() override { exec("BEGIN IMMEDIATE"); }
  // A read transaction in WAL mode reads one snapshot from its first read on, without the lock.
  void beginReading() override { exec("BEGIN DEFERRED"); }

  int64_t dataVersion() override {
    Statement& st = prepare("PRAGMA data_version");
    StatementReset guard(st);
    return st.step() ? st.column(0, ColumnType::Integer).toInt() : -1;
  }

  [[noreturn]] void fail(int rc, const std::string& message, const std::string& sql) {
    std::string detail = sqlite3_errmsg(db_);
    detail += " [" + std::to_string(rc) + "] in: " + sql;
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw DbError(kBusyText, detail);
    throw DbError(message, detail);
  }

  sqlite3* db() { return db_; }

 protected:
  TableShape loadShape(const std::string& canonical) override {
    TableShape s;
    s.name = canonical;
    Statement& find = prepare(
        "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND upper(name) = ?1");
    std::string real;
    {
      StatementReset guard(find);
      const Value name(canonical);  // bound without a copy: it stays until the reset
      find.bind(0, name);
      if (find.step()) real = find.column(0, ColumnType::Memo).toString();
    }
    if (real.empty()) return s;
    s.exists = true;
    s.real = real;
    s.quoted = quoteIdent(real);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "PRAGMA table_info(" + s.quoted + ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      fail(sqlite3_errcode(db_), "The company database could not run a request.", sql);
    }
    bool hasRowId = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
      const std::string upper = upperAscii(name);
      if (upper == "KALVO_ROWID") {
        hasRowId = true;
        s.rowIdReal = name;
        s.rowIdQuoted = quoteIdent(name);
        continue;
      }
      ColumnInfo c;
      c.name = upper;
      c.real = name;
      c.quoted = quoteIdent(name);
      c.type = typeFromDecl(decl ? decl : "", c.width);
      s.byName.emplace(upper, s.columns.size());
      s.columnNames.push_back(upper);
      s.columns.push_back(std::move(c));
    }
    sqlite3_finalize(st);
    if (!hasRowId) s.rowIdQuoted = "rowid";
    return s;
  }

 private:
  sqlite3* db_;
  std::string display_;
  std::unordered_map<std::string, std::unique_ptr<SqliteStatement>, TextHash> cache_;
  std::unique_ptr<LogCopier> copier_;

  static int committed(void* self, sqlite3* db, const char*, int frames) {
    static_cast<SqliteBackend*>(self)->copier_->committed(db, frames);
    return SQLITE_OK;
  }
};

bool SqliteStatement::step() {
  if (!running_) {
    running_ = true;
    ++owner_.traffic.statements;
    ++owner_.traffic.roundTrips;
  }
  const int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    changes_ = sqlite3_changes64(owner_.db());
    return false;
  }
  const char* sql = sqlite3_sql(st_);
  sqlite3_reset(st_);
  owner_.fail(rc, "The company database could not run a request.", sql ? sql : "");
}

}  // namespace

std::unique_ptr<Backend> openSqliteBackend(const std::string& path, bool create) {
  // No memory statistics: they take a global lock on every allocation. This works only before
  // the library is first used in the process; later it is refused and changes nothing.
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  if (create) createDatabaseFile(path);
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw DbError("The company database " + path + " could not be opened.", detail);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 10000);
  auto backend = std::make_unique<SqliteBackend>(db, "sqlite:" + path);
  try {
    backend->exec("PRAGMA journal_mode=WAL");
    backend->exec("PRAGMA synchronous=NORMAL");
    backend->exec("PRAGMA foreign_keys=OFF");
    // Reading the schema proves that the file is a database.
    backend->exec("SELECT count(*) FROM sqlite_master");
    // SQLite calls the hook only on commits to a write-ahead log, so a database that did not take
    // one never wakes the copier; a database in memory has no file to copy into.
    const char* file = sqlite3_db_filename(db, "main");
    if (file != nullptr && *file != '\0') backend->copyLogAside(file);
  } catch (const DbError& e) {
    if (std::strcmp(e.what(), kBusyText) == 0) throw;
    throw DbError("The company database " + path + " could not be opened.", e.detail());
  }
  return backend;
}

void setSqliteBusyTimeout(Backend& backend, int milliseconds) {
  if (backend.dialect() != Dialect::Sqlite) return;
  sqlite3_busy_timeout(static_cast<SqliteBackend&>(backend).db(), milliseconds);
}

}  // namespace kalvo::db
