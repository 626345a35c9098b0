// Cursor benchmark: findKey + edit + post over 200,000 pay lines through Table, against a loop
// of raw prepared SQLite statements doing the same work. Prints rates; asserts nothing.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/db/connection.h"
#include "platform/db/schema.h"
#include "platform/db/table.h"

namespace {

using kalvo::Amount;
using namespace kalvo::db;

// 20,000 employees with 10 pay codes each gives kRows = 200,000, and every timed pass below covers
// all of them.
constexpr int kEmployees = 20000;
constexpr int kCodesPerEmployee = 10;
constexpr int kRows = kEmployees * kCodesPerEmployee;

// Pads the number to six digits, e.g. e = 42 gives "E000042", so the codes sort in the same order
// as their numbers.
std::string empCode(int e) {
  char b[16];
  std::snprintf(b, sizeof b, "E%06d", e);
  return b;
}
std::string payCode(int c) { return "CODE" + std::to_string(c); }

}  // namespace

int main() {
  // The directory name carries the process id, so runs at the same time never share a database
  // file.
  const std::string dir = "/tmp/kalvo-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/bench.db";
  {
    auto conn = Connection::open("sqlite:" + file, true);
    createTable(*conn, *findTableDef("P_DTRXAW"));
    // The whole load runs in one transaction, committed after the last post, so the append rate is
    // not bound by a commit per row.
    Transaction tx(*conn);
    Table t(*conn, "P_DTRXAW");
    t.open();
    const auto start = std::chrono::steady_clock::now();
    for (int e = 0; e < kEmployees; ++e) {
      for (int c = 0; c < kCodesPerEmployee; ++c) {
        t.append();
        t.field("PERIOD").setString("201501");
        t.field("CYCLE").setString("1");
        t.field("EMPCODE").setString(empCode(e));
        t.field("ALLW_DED_CODE").setString(payCode(c));
        t.field("NO").setInt(c);
        t.field("AMOUNT").setAmount(Amount::fromUnits(c));
        t.post();
      }
    }
    tx.commit();
    std::printf("append through Table: %d rows in %.2f s (%.0f rows/s)\n", kRows,
                kalvo::bench::secondsSince(start), kRows / kalvo::bench::secondsSince(start));
  }

  // Kept outside the block so the final ratio can compare it with the raw loop's rate.
  double layerRate = 0;
  {
    auto conn = Connection::open("sqlite:" + file);
    Table t(*conn, "P_DTRXAW");
    // The index's four columns match the four values findKey is given, in the same order.
    t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
    t.open();
    Transaction tx(*conn);
    const auto start = std::chrono::steady_clock::now();
    int missed = 0;
    for (int e = 0; e < kEmployees; ++e) {
      const std::string emp = empCode(e);
      for (int c = 0; c < kCodesPerEmployee; ++c) {
        // Every key was appended by the first block, so missed counts lookups that found nothing.
        if (!t.findKey({"201501", "1", emp, payCode(c)})) {
          ++missed;
          continue;
        }
        t.edit();
        // For example, e = 3 and c = 4 writes raw 34, the same value the raw loop binds below, so
        // both passes do identical updates.
        t.field("AMOUNT").setAmount(Amount::fromRaw(e * 10 + c));
        t.post();
      }
    }
    tx.commit();
    const double s = kalvo::bench::secondsSince(start);
    layerRate = kRows / s;
    std::printf("Table findKey+edit+post: %d rows in %.2f s (%.0f rows/s), %d missed\n", kRows, s,
                layerRate, missed);
  }

  {
    auto conn = Connection::open("sqlite:" + file);
    Table t(*conn, "P_DTRXAW");
    t.setIndex("PRIMARY");
    t.open();
    const auto start = std::chrono::steady_clock::now();
    int64_t rows = 0;
    // Only counts rows and reads no fields, so this measures cursor movement alone.
    for (t.first(); !t.eof(); t.next()) ++rows;
    std::printf("Table walk in PRIMARY order: %lld rows in %.2f s (%.0f rows/s)\n",
                static_cast<long long>(rows), kalvo::bench::secondsSince(start),
                rows / kalvo::bench::secondsSince(start));
  }

  double rawRate = 0;
  {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* sel = nullptr;
    sqlite3_stmt* upd = nullptr;
    // Fetches the whole row as a cursor would, though only column 0, the rowid, is used
    // afterwards.
    sqlite3_prepare_v2(
        db,
        "SELECT KALVO_ROWID, PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, NO, AMOUNT, RATE, "
        "FREQUENCY, FAMOUNT FROM P_DTRXAW WHERE PERIOD = ?1 AND CYCLE = ?2 AND "
        "EMPCODE = ?3 AND ALLW_DED_CODE = ?4 LIMIT 1",
        -1, &sel, nullptr);
    sqlite3_prepare_v2(db, "UPDATE P_DTRXAW SET AMOUNT = ?1 WHERE KALVO_ROWID = ?2", -1, &upd,
                       nullptr);
    // Built before the timer starts, so the raw lookups get a four-column index like the Table
    // pass without paying for it in the timing.
    sqlite3_exec(db,
                 "CREATE INDEX IF NOT EXISTS RAW_KEY ON P_DTRXAW(PERIOD, CYCLE, EMPCODE, "
                 "ALLW_DED_CODE)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    int missed = 0;
    for (int e = 0; e < kEmployees; ++e) {
      const std::string emp = empCode(e);
      for (int c = 0; c < kCodesPerEmployee; ++c) {
        const std::string code = payCode(c);
        // The literals live for the whole program and can stay SQLITE_STATIC; emp and code are
        // locals, so SQLITE_TRANSIENT has SQLite copy them.
        sqlite3_bind_text(sel, 1, "201501", -1, SQLITE_STATIC);
        sqlite3_bind_text(sel, 2, "1", -1, SQLITE_STATIC);
        sqlite3_bind_text(sel, 3, emp.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(sel, 4, code.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(sel) != SQLITE_ROW) {
          ++missed;
          // Resetting before continue lets the next iteration bind and step the statement again.
          sqlite3_reset(sel);
          continue;
        }
        const sqlite3_int64 rowid = sqlite3_column_int64(sel, 0);
        // The select is reset before the update runs, so it is no longer in progress while the
        // same table is written.
        sqlite3_reset(sel);
        sqlite3_bind_int64(upd, 1, e * 10 + c);
        sqlite3_bind_int64(upd, 2, rowid);
        sqlite3_step(upd);
        sqlite3_reset(upd);
      }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double s = kalvo::bench::secondsSince(start);
    rawRate = kRows / s;
    std::printf("raw sqlite3 SELECT+UPDATE:  %d rows in %.2f s (%.0f rows/s), %d missed\n", kRows,
                s, rawRate, missed);
    sqlite3_finalize(sel);
    sqlite3_finalize(upd);
    sqlite3_close(db);
  }
  // Raw rate over layer rate is layer time over raw time: raw 100,000 rows/s against layer 50,000
  // rows/s prints 2.00.
  std::printf("raw / layer time ratio: %.2f (aim: at most 2)\n", rawRate / layerRate);
  // Removes the whole directory, including any side files SQLite left beside bench.db.
  std::filesystem::remove_all(dir);
  return 0;
}
