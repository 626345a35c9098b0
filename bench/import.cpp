// Import benchmark: the demo company with 10,000 employees, one import of its workbooks with the
// engine as it stands, against a raw loop that reads the same workbooks and writes the same rows
// with prepared SQLite statements (one transaction per row in both). Prints rows per second,
// statements and round trips per row, peak memory of each (each runs in its own child process)
// and their ratio. With --pg the same demo is also written to a PostgreSQL server (the one named,
// else a throwaway server as scripts/pg starts) and imported there; the PostgreSQL figures are
// printed beside the SQLite run's, with the ratio of their rates.
// Usage: bench_import [employees] [--import-only] [--pg[=CONNINFO]]
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/import_run.h"
#include "bench_support.h"
#include "demo_company.h"
#include "engine/ui.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/xls/workbook.h"

namespace {

namespace fs = std::filesystem;
using kalvo::Amount;
using kalvo::bench::cpuNow;
using kalvo::bench::peakKb;
using kalvo::bench::QuietUi;
using kalvo::bench::secondsSince;

// What the import's results are compared by.
constexpr int kSums = 5;
const char* const kSumQueries[kSums] = {
    "SELECT SUM(GROSS_WAGE) + SUM(NETT_WAGE) + SUM(TOTAL_CPF) AS S FROM P_HTRX",
    "SELECT SUM(AMOUNT) AS S FROM P_DTRXAW",
    "SELECT SUM(OTAMT) AS S FROM P_DTRXOT",
    "SELECT SUM(SHIFTAMT) AS S FROM P_DTRXSF",
    "SELECT SUM(CPFOWWAGE) + SUM(EMPLOYEECPF) + SUM(EMPLOYERCPF) AS S FROM YTDEMPL",
};

struct Figures {
  long rows = 0;
  double seconds = 0;
  double cpuSeconds = 0;         // user + system time of the phase
  double systemSeconds = 0;      // of which system time
  double serverCpuSeconds = -1;  // of the server process serving the import (-1: not known)
  long peakKb = 0;
  uint64_t statements = 0;  // sent by the import's connection during the run
  uint64_t roundTrips = 0;
  // Sums of what the import wrote (pay headers, pay lines, year-to-date rows), in ten-thousandths:
  // the same data imported on both engines gives the same sums.
  int64_t sums[kSums] = {};
};

// System CPU time of this process so far, in seconds.
double systemCpuNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds the local server process `pid` has used so far; -1 when it cannot be read.
double processCpu(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (pid <= 0 || !std::getline(in, stat)) return -1;
  // The fields after the command name (in parentheses): utime and stime are the 12th and 13th.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The id of the server process of a PostgreSQL connection (0 on SQLite).
long serverPid(kalvo::db::Connection& conn) {
  if (conn.dialect() != kalvo::db::Dialect::Postgres) return 0;
  kalvo::db::Query q(conn, "SELECT pg_backend_pid() AS P");
  q.open();
  return q.eof() ? 0 : static_cast<long>(q.field("P").asInt());
}

// Sums the import's results on the connection into `f.sums`.
void sumResults(kalvo::db::Connection& conn, Figures& f) {
  for (int i = 0; i < kSums; ++i) {
    kalvo::db::Query q(conn, kSumQueries[i]);
    q.open();
    // An embedded database keeps amounts as whole ten-thousandths, a server as decimals.
    const bool raw = conn.dialect() == kalvo::db::Dialect::Sqlite;
    f.sums[i] = q.eof() ? 0 : raw ? q.field("S").asInt() : q.field("S").asAmount().raw();
  }
}

class CountingLog : public kalvo::app::ImportLog {
 public:
  void addLine(const std::string& text) override {
    if (text.size() > 1 && text.back() == ' ' && text.find("] processed") != std::string::npos) {
      ++processed;
    }
  }
  void setFileLabel(const std::string&) override {}
  void setSheetLabel(const std::string&) override {}
  long processed = 0;
};

Figures runImport(const kalvo::demo::DemoSummary& demo) {
  auto conn = kalvo::db::Connection::open(demo.companyTarget);
  QuietUi ui;
  kalvo::engine::LoginValues login{"ADMIN", "201503", "2015", "E", "201503", "E"};
  kalvo::app::ImportRun run(*conn, ui, login);
  kalvo::app::ImportSettings settings;
  settings.folder = demo.importFolder;
  CountingLog log;
  const long pid = serverPid(*conn);
  const double serverStart = processCpu(pid);
  const double systemStart = systemCpuNow();
  const double cpuStart = cpuNow();
  const auto start = std::chrono::steady_clock::now();
  const kalvo::db::DbTraffic before = conn->traffic();
  run.run(settings, log);
  Figures f;
  f.seconds = secondsSince(start);
  f.cpuSeconds = cpuNow() - cpuStart;
  f.systemSeconds = systemCpuNow() - systemStart;
  const double serverEnd = processCpu(pid);
  if (serverStart >= 0 && serverEnd >= 0) f.serverCpuSeconds = serverEnd - serverStart;
  f.rows = log.processed;
  f.statements = conn->traffic().statements - before.statements;
  f.roundTrips = conn->traffic().roundTrips - before.roundTrips;
  sumResults(*conn, f);
  return f;
}

// The pay key as the tables' indexes hold it (expressions over the key columns).
#define KEY "COALESCE(PERIOD,'')='201503' AND COALESCE(CYCLE,'')='E' AND COALESCE(EMPCODE,'')=?"
#define LOW "-9223372036854775807"

// Prepared statements of the raw loop.
class Raw {
 public:
  explicit Raw(const std::string& file) {
    check(sqlite3_open(file.c_str(), &db_));
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");  // as the database layer runs it
    employee_ = prepare("SELECT 1 FROM EMPLOYEE WHERE COALESCE(EMP_NO,'') = ?");
    header_ = prepare("SELECT 1 FROM P_HTRX WHERE " KEY);
    shift_ = prepare("UPDATE P_DTRXSF SET SHIFT_NO=? WHERE " KEY " AND COALESCE(SHIFT_STATUS," LOW
                     ")=?");
    ot_ = prepare("UPDATE P_DTRXOT SET OTHRS=? WHERE " KEY " AND COALESCE(OTTYPE,'')=?");
    rate_ = prepare("SELECT RATE FROM P_DTRXNH WHERE " KEY
                    " AND COALESCE(NPL_HOUR_TYPE,'')='NPL Hr-C'");
    ut_ = prepare("UPDATE P_DTRXAW SET FREQUENCY=?, RATE=?, AMOUNT=? WHERE " KEY
                  " AND COALESCE(ALLW_DED_CODE,'')='UT'");
    utNew_ = prepare(
        "INSERT INTO P_DTRXAW (PERIOD,CYCLE,EMPCODE,ALLW_DED_CODE,FREQUENCY,RATE,AMOUNT) VALUES "
        "('201503','E',?,'UT',?,?,?)");
    audit_ = prepare(
        "INSERT INTO P_HIST3 (EMP_CODE,EMP_NAME,COL_DESC13,COL_VAL1,COL_VAL2,COL_VAL3,COL_VAL4,"
        "COL_VAL9,COL_VAL5,COL_VAL6,COL_VAL8,COL_VAL10) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
  }
  ~Raw() {
    for (sqlite3_stmt* s : {employee_, header_, shift_, ot_, rate_, ut_, utNew_, audit_}) {
      sqlite3_finalize(s);
    }
    sqlite3_close(db_);
  }

  bool knownEmployee(const std::string& code) { return exists(employee_, code); }

  // Writes one row as the import does (without the engine's recomputation).
  bool post(const std::vector<std::string>& v, const std::string& sheet) {
    // v: empNo, payDay, day, night, perm, other, ot15, ot20, name, deduction, holiday
    if (!exists(header_, v[0])) return false;
    exec("BEGIN IMMEDIATE");
    const int statuses[] = {1, 2, 4, 5};
    const int texts[] = {2, 3, 4, 5};
    for (int i = 0; i < 4; ++i) {
      sqlite3_bind_double(shift_, 1, number(v[static_cast<size_t>(texts[i])]));
      sqlite3_bind_text(shift_, 2, v[0].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(shift_, 3, statuses[i]);
      step(shift_);
    }
    const char* types[] = {"1", "2", "3"};
    const size_t otTexts[] = {10, 6, 7};
    for (int i = 0; i < 3; ++i) {
      sqlite3_bind_double(ot_, 1, number(v[otTexts[i]]));
      sqlite3_bind_text(ot_, 2, v[0].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ot_, 3, types[i], -1, SQLITE_STATIC);
      step(ot_);
    }
    int64_t rate = 0;
    sqlite3_bind_text(rate_, 1, v[0].c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(rate_) == SQLITE_ROW) rate = sqlite3_column_int64(rate_, 0);
    sqlite3_reset(rate_);
    const int64_t frequency = Amount::parse(v[9].empty() ? "0" : v[9]).raw();
    const int64_t amount = rate * frequency / 10000 / 100 * 100;
    sqlite3_bind_int64(ut_, 1, frequency);
    sqlite3_bind_int64(ut_, 2, rate);
    sqlite3_bind_int64(ut_, 3, amount);
    sqlite3_bind_text(ut_, 4, v[0].c_str(), -1, SQLITE_TRANSIENT);
    step(ut_);
    if (sqlite3_changes(db_) == 0) {
      sqlite3_bind_text(utNew_, 1, v[0].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(utNew_, 2, frequency);
      sqlite3_bind_int64(utNew_, 3, rate);
      sqlite3_bind_int64(utNew_, 4, amount);
      step(utNew_);
    }
    sqlite3_bind_text(audit_, 1, v[0].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(audit_, 2, v[8].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(audit_, 3, sheet.c_str(), -1, SQLITE_TRANSIENT);
    const size_t auditTexts[] = {1, 2, 3, 4, 5, 6, 7, 10, 9};
    for (int i = 0; i < 9; ++i) {
      const std::string& t = v[auditTexts[i]];
      sqlite3_bind_int64(audit_, 4 + i, Amount::parse(t.empty() ? "0" : t).raw());
    }
    step(audit_);
    exec("COMMIT");
    return true;
  }

 private:
  static double number(const std::string& t) { return t.empty() ? 0 : std::stod(t); }
  void check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
      std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
      std::exit(1);
    }
  }
  void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr));
    return s;
  }
  void step(sqlite3_stmt* s) {
    check(sqlite3_step(s));
    sqlite3_reset(s);
  }
  bool exists(sqlite3_stmt* s, const std::string& code) {
    sqlite3_bind_text(s, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_reset(s);
    return found;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt *employee_, *header_, *shift_, *ot_, *rate_, *ut_, *utNew_, *audit_;
};

Figures runRaw(const kalvo::demo::DemoSummary& demo, const std::string& dbFile) {
  Raw raw(dbFile);
  const char* columns[] = {"D", "AZ", "BD", "BE", "BF", "BH", "BA", "BB", "A", "BM", "BG"};
  Figures f;
  const double cpuStart = cpuNow();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> names = demo.workbooks;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const kalvo::xls::Workbook book = kalvo::xls::Workbook::open(demo.importFolder + name);
    for (std::size_t sheet = 1; sheet < book.sheetCount(); ++sheet) {
      for (int row = 1; row <= 500; ++row) {
        const std::string n = std::to_string(row);
        std::vector<std::string> v;
        v.push_back(book.cell(sheet, columns[0] + n).text());
        if (v[0].empty() || !raw.knownEmployee(v[0])) continue;
        for (int c = 1; c < 11; ++c) v.push_back(book.cell(sheet, columns[c] + n).text());
        if (raw.post(v, book.sheetName(sheet))) ++f.rows;
      }
    }
  }
  f.seconds = secondsSince(start);
  f.cpuSeconds = cpuNow() - cpuStart;
  return f;
}

// Runs `phase` in a child process so that its peak memory is its own.
template <typename Phase>
Figures inChild(Phase phase) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Figures f = phase();
    f.peakKb = peakKb();
    if (write(fds[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Figures f;
  if (read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) {
    std::fprintf(stderr, "the child process failed\n");
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return f;
}

double rate(const Figures& f) {
  return f.seconds > 0 ? static_cast<double>(f.rows) / f.seconds : 0.0;
}

void print(const char* what, const Figures& f) {
  std::printf("%-8s %7ld rows in %8.2f s = %9.1f rows/s (CPU %.2f s), peak memory %ld KiB\n", what,
              f.rows, f.seconds, rate(f), f.cpuSeconds, f.peakKb);
  if (f.rows > 0 && f.statements > 0) {
    const double rows = static_cast<double>(f.rows);
    std::printf("%-8s %.1f statements, %.1f round trips per row\n", "",
                static_cast<double>(f.statements) / rows, static_cast<double>(f.roundTrips) / rows);
    std::printf("%-8s CPU %.2f s user, %.2f s system", "", f.cpuSeconds - f.systemSeconds,
                f.systemSeconds);
    if (f.serverCpuSeconds >= 0) std::printf("; server process CPU %.2f s", f.serverCpuSeconds);
    std::printf("\n");
  }
}

// A throwaway PostgreSQL server started by scripts/pg for the run, stopped at the end.
class ThrowawayServer {
 public:
  explicit ThrowawayServer(const std::string& dir) : dir_(dir) {
    const std::string command = std::string(KALVO_SOURCE_DIR) + "/scripts/pg start " + dir_;
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return;
    char line[512];
    if (std::fgets(line, sizeof line, out) != nullptr) conninfo_ = line;
    if (pclose(out) != 0) conninfo_.clear();
    while (!conninfo_.empty() && (conninfo_.back() == '\n' || conninfo_.back() == '\r')) {
      conninfo_.pop_back();
    }
  }
  ~ThrowawayServer() {
    const std::string command = std::string(KALVO_SOURCE_DIR) + "/scripts/pg stop " + dir_;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the server did not stop\n");
  }
  ThrowawayServer(const ThrowawayServer&) = delete;
  ThrowawayServer& operator=(const ThrowawayServer&) = delete;
  const std::string& conninfo() const { return conninfo_; }

 private:
  std::string dir_;
  std::string conninfo_;
};

}  // namespace

int main(int argc, char** argv) {
  int employees = 10000;
  bool importOnly = false;  // just the import, in this process, for a profiler
  bool pg = false;
  std::string pgTarget;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--import-only") {
      importOnly = true;
    } else if (arg == "--pg") {
      pg = true;
    } else if (arg.rfind("--pg=", 0) == 0) {
      pg = true;
      pgTarget = arg.substr(5);
    } else {
      employees = std::atoi(arg.c_str());
    }
  }
  std::string pattern = (fs::temp_directory_path() / "kalvo-bench-import-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern + "/";

  kalvo::demo::DemoOptions options;
  options.base = dir + "base/";
  options.employees = employees;
  const auto seedStart = std::chrono::steady_clock::now();
  const kalvo::demo::DemoSummary demo = kalvo::demo::writeDemoBase(options);
  std::printf("demo base with %d employees written in %.2f s\n", employees,
              secondsSince(seedStart));

  // The PostgreSQL copy of the same demo: the same seeded rows and workbooks on the server.
  std::unique_ptr<ThrowawayServer> server;
  kalvo::demo::DemoSummary pgDemo;
  if (pg) {
    if (pgTarget.empty()) {
      std::string serverDir = (fs::temp_directory_path() / "kalvo-bench-pg-XXXXXX").string();
      if (mkdtemp(serverDir.data()) == nullptr) return 1;
      server = std::make_unique<ThrowawayServer>(serverDir);
      pgTarget = server->conninfo();
      if (pgTarget.empty()) {
        std::fprintf(stderr, "no PostgreSQL server could be started (scripts/pg)\n");
        return 1;
      }
    }
    kalvo::demo::DemoOptions pgOptions = options;
    pgOptions.base = dir + "pgbase/";
    pgOptions.server = pgTarget;
    pgOptions.force = true;
    const auto pgSeedStart = std::chrono::steady_clock::now();
    pgDemo = kalvo::demo::writeDemoBase(pgOptions);
    std::printf("the same demo on PostgreSQL written in %.2f s\n", secondsSince(pgSeedStart));
  }

  if (importOnly) {
    Figures import = runImport(pg ? pgDemo : demo);
    import.peakKb = peakKb();
    print(pg ? "pg" : "import", import);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
  }

  // The raw loop writes into a copy of the company database, the import into the original.
  const std::string original = demo.companyTarget.substr(std::string("sqlite:").size());
  const std::string copy = dir + "raw.db";
  fs::copy_file(original, copy);
  const Figures raw = inChild([&] { return runRaw(demo, copy); });
  const Figures import = inChild([&] { return runImport(demo); });
  print("raw", raw);
  print("import", import);
  if (raw.seconds > 0 && import.seconds > 0 && raw.rows > 0 && import.rows > 0) {
    const double ratio = (import.seconds / static_cast<double>(import.rows)) /
                         (raw.seconds / static_cast<double>(raw.rows));
    std::printf("import time per row / raw time per row = %.2f (aim: within 5)\n", ratio);
  }
  if (pg) {
    const Figures onServer = inChild([&] { return runImport(pgDemo); });
    print("pg", onServer);
    if (rate(onServer) > 0) {
      std::printf("SQLite rows/s / PostgreSQL rows/s = %.2f (aim: PostgreSQL >= 300 rows/s)\n",
                  rate(import) / rate(onServer));
    }
    if (onServer.rows != import.rows) {
      std::printf("the two runs imported different numbers of rows\n");
    }
    if (!std::equal(std::begin(import.sums), std::end(import.sums), std::begin(onServer.sums))) {
      std::printf("the two runs wrote different results:\n");
      for (int i = 0; i < kSums; ++i) {
        std::printf("  %s: %s / %s\n", kSumQueries[i],
                    Amount::fromRaw(import.sums[i]).toString(4).c_str(),
                    Amount::fromRaw(onServer.sums[i]).toString(4).c_str());
      }
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
