// Import benchmark: the demo company with 10,000 employees, one import of its workbooks with the
// engine as it stands, against a raw loop that reads the same workbooks and writes the same rows
// with prepared SQLite statements (one transaction per row in both). Prints rows per second,
// statements and round trips per row, peak memory of each (each runs in its own child process)
// and their ratio. With --pg the same demo is also written to a PostgreSQL server (the one named,
// else a throwaway server as scripts/pg starts) and imported there; the PostgreSQL figures are
// printed beside the SQLite run's, with the ratio of their rates.
// With --clerks N (4,000 employees unless told), N clerks import one team's worksheet each, as
// users of their own, into one company: all at once against the same imports one after another
// (each on a fresh copy of the demo company, on the server with --pg), printing both rates, their
// ratio, one clerk's rate alone, whether both left the same pay, and on a server the lock waits
// of the active statements sampled every tenth of a second. With --companies each clerk imports
// into a company of its own, a fresh copy of the demo company in a database of its own on the
// same server (a file of its own on SQLite), and the pay left in each company by the two phases
// is compared.
// Usage: bench_import [employees] [--import-only] [--pg[=CONNINFO]] [--clerks N [--companies]]
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/company_location.h"
#include "app/import_run.h"
#include "bench_support.h"
#include "demo_company.h"
#include "engine/ui.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/xls/workbook.h"
#include "platform/xls/workbook_writer.h"

namespace {

namespace fs = std::filesystem;
using kalvo::Amount;
using kalvo::bench::cpuNow;
using kalvo::bench::peakKb;
using kalvo::bench::QuietUi;
using kalvo::bench::secondsSince;

// What the import's results are compared by.
constexpr size_t kSums = 5;
const char* const kSumQueries[kSums] = {
    "SELECT SUM(GROSS_WAGE) + SUM(NETT_WAGE) + SUM(TOTAL_CPF) AS S FROM P_HTRX",
    "SELECT SUM(AMOUNT) AS S FROM P_DTRXAW",
    "SELECT SUM(OTAMT) AS S FROM P_DTRXOT",
    "SELECT SUM(SHIFTAMT) AS S FROM P_DTRXSF",
    "SELECT SUM(CPFOWWAGE) + SUM(EMPLOYEECPF) + SUM(EMPLOYERCPF) AS S FROM YTDEMPL",
};

// Sums of what an import wrote (pay headers, pay lines, year-to-date rows), in ten-thousandths:
// the same data imported on both engines, or into two copies of a company, gives the same sums.
using Sums = std::array<int64_t, kSums>;

struct Figures {
  long rows = 0;
  double seconds = 0;
  double cpuSeconds = 0;         // user + system time of the phase
  double systemSeconds = 0;      // of which system time
  double serverCpuSeconds = -1;  // of the server process serving the import (-1: not known)
  long peakKb = 0;
  uint64_t statements = 0;  // sent by the import's connection during the run
  uint64_t roundTrips = 0;
  Sums sums{};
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

// The sums of the import's results on the connection.
Sums sumResults(kalvo::db::Connection& conn) {
  Sums sums{};
  for (size_t i = 0; i < kSums; ++i) {
    kalvo::db::Query q(conn, kSumQueries[i]);
    q.open();
    // An embedded database keeps amounts as whole ten-thousandths, a server as decimals.
    const bool raw = conn.dialect() == kalvo::db::Dialect::Sqlite;
    sums[i] = q.eof() ? 0 : raw ? q.field("S").asInt() : q.field("S").asAmount().raw();
  }
  return sums;
}

// Whether two runs left the same sums; when not, prints `differ` and each sum of both.
bool sameSums(const Sums& a, const Sums& b, const std::string& differ) {
  if (a == b) return true;
  std::printf("%s:\n", differ.c_str());
  for (size_t i = 0; i < kSums; ++i) {
    std::printf("  %s: %s / %s\n", kSumQueries[i], Amount::fromRaw(a[i]).toString(4).c_str(),
                Amount::fromRaw(b[i]).toString(4).c_str());
  }
  return false;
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

// One import of the workbooks of `folder` into the company database `target` by `user`.
Figures runImport(const std::string& target, const std::string& folder,
                  const std::string& user = "ADMIN") {
  auto conn = kalvo::db::Connection::open(target);
  QuietUi ui;
  kalvo::engine::LoginValues login{user, "201503", "2015", "E", "201503", "E"};
  kalvo::app::ImportRun run(*conn, ui, login);
  kalvo::app::ImportSettings settings;
  settings.folder = folder;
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
  f.sums = sumResults(*conn);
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

// A phase running in a child process of its own, so that its peak memory is its own; its
// figures come back through a pipe.
struct ChildRun {
  pid_t pid = -1;
  int figures = -1;  // read end of the pipe
};

// Starts `phase` in a child process, which first waits for one byte on `gate` when it is given.
template <typename Phase>
ChildRun startChild(Phase phase, int gate = -1) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    char go = 0;
    if (gate >= 0 && read(gate, &go, 1) != 1) _exit(1);
    Figures f = phase();
    f.peakKb = peakKb();
    if (write(fds[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  return ChildRun{pid, fds[0]};
}

// The figures of a child started by startChild, once it has ended.
Figures finishChild(const ChildRun& child) {
  Figures f;
  if (read(child.figures, &f, sizeof f) != static_cast<ssize_t>(sizeof f)) {
    std::fprintf(stderr, "the child process failed\n");
  }
  close(child.figures);
  int status = 0;
  waitpid(child.pid, &status, 0);
  return f;
}

template <typename Phase>
Figures inChild(Phase phase) {
  return finishChild(startChild(phase));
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

// --clerks N: N clerks, each importing one team's workbook as a user of their own, all at once
// against the same N imports one after another, each on a fresh copy of the demo company (with
// --companies, a fresh copy for each clerk).

// Writes the first `clerks` team worksheets of the demo's workbooks each into a workbook of its
// own (a cover sheet, then the team's sheet) in a folder of its own under `dir`; returns the
// folders, with a trailing '/'.
std::vector<std::string> writeTeamFolders(const kalvo::demo::DemoSummary& demo, int clerks,
                                          const std::string& dir) {
  static const char* const kColumns[] = {"A",  "D",  "AZ", "BA", "BB", "BD",
                                         "BE", "BF", "BG", "BH", "BM"};
  std::vector<std::string> names = demo.workbooks;
  std::sort(names.begin(), names.end());
  std::vector<std::string> folders;
  for (const std::string& name : names) {
    const kalvo::xls::Workbook book = kalvo::xls::Workbook::open(demo.importFolder + name);
    for (std::size_t sheet = 1; sheet < book.sheetCount(); ++sheet) {
      if (static_cast<int>(folders.size()) == clerks) return folders;
      kalvo::xls::WorkbookWriter team;
      team.addSheet("Cover").setText("A1", "One team's attendance");
      kalvo::xls::WorksheetWriter& out = team.addSheet(book.sheetName(sheet));
      for (int row = 1; row <= 500; ++row) {
        for (const char* column : kColumns) {
          const std::string address = column + std::to_string(row);
          const kalvo::xls::CellValue cell = book.cell(sheet, address);
          if (cell.kind() == kalvo::xls::CellKind::Number) {
            out.setNumber(address, cell.numberValue());
          } else if (!cell.isEmpty()) {
            out.setText(address, cell.text());
          }
        }
      }
      const std::string folder = dir + "team" + std::to_string(folders.size() + 1) + "/";
      fs::create_directories(folder);
      team.save(folder + "TEAM.xls");
      folders.push_back(folder);
    }
  }
  return folders;
}

std::string clerkUser(int n) { return "CLERK" + std::to_string(n); }

// Gives each clerk a user of their own who sees the administrator's employees.
void addClerkUsers(const std::string& target, int clerks) {
  auto conn = kalvo::db::Connection::open(target);
  kalvo::db::Transaction tx(*conn);
  for (int n = 1; n <= clerks; ++n) {
    kalvo::db::Query copy(
        *conn,
        "INSERT INTO EMPSERV (EMP_NO,USERID,COST_CENTRE,EMP_STATUS,OLD_SALARY,INCREMENT_SALARY,"
        "NEW_SALARY,GRADE,LEN_OF_SVS_MTH,LEN_OF_SVS_YRS) SELECT EMP_NO,:USERID,COST_CENTRE,"
        "EMP_STATUS,OLD_SALARY,INCREMENT_SALARY,NEW_SALARY,GRADE,LEN_OF_SVS_MTH,LEN_OF_SVS_YRS "
        "FROM EMPSERV WHERE USERID = 'ADMIN'");
    copy.setParam("USERID", clerkUser(n));
    copy.execute();
  }
  tx.commit();
}

// A fresh copy of the demo company for one phase: a copy of the SQLite file, or a server
// database made from the demo's as a template. Dropped (or removed) with the object.
class CompanyCopy {
 public:
  CompanyCopy(const kalvo::demo::DemoSummary& demo, const std::string& server,
              const std::string& name, const std::string& dir)
      : server_(server) {
    if (server.empty()) {
      const std::string original = demo.companyTarget.substr(std::string("sqlite:").size());
      file_ = dir + name + ".db";
      fs::copy_file(original, file_, fs::copy_options::overwrite_existing);
      target_ = "sqlite:" + file_;
    } else {
      database_ = kalvo::app::serverDatabaseName("DEMO") + "_" + name;
      auto admin = kalvo::db::Connection::open(server);
      admin->executeDdl("DROP DATABASE IF EXISTS " + database_);
      admin->executeDdl("CREATE DATABASE " + database_ + " TEMPLATE " +
                        kalvo::app::serverDatabaseName("DEMO"));
      target_ = kalvo::app::withDatabase(server, database_);
    }
  }
  ~CompanyCopy() {
    if (!database_.empty()) {
      try {
        kalvo::db::Connection::open(server_)->executeDdl("DROP DATABASE IF EXISTS " + database_);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "the copy %s was not dropped: %s\n", database_.c_str(), e.what());
      }
    }
  }
  CompanyCopy(const CompanyCopy&) = delete;
  CompanyCopy& operator=(const CompanyCopy&) = delete;
  const std::string& target() const { return target_; }
  // The server database ("" on SQLite).
  const std::string& database() const { return database_; }

 private:
  std::string server_;
  std::string database_;
  std::string file_;
  std::string target_;
};

// What a statement that waits works on: its verb and the table it writes or reads ("UPDATE
// P_DTRXOT"), taken from the statement's text (a row lock's "FOR UPDATE OF" is passed over).
std::string statementLabel(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto nameAt = [&](size_t from) {
    while (from < upper.size() && (upper[from] == ' ' || upper[from] == '"')) ++from;
    size_t to = from;
    while (to < upper.size() &&
           (std::isalnum(static_cast<unsigned char>(upper[to])) || upper[to] == '_')) {
      ++to;
    }
    return upper.substr(from, to - from);
  };
  const std::pair<const char*, const char*> verbs[] = {
      {"UPDATE ", "UPDATE"}, {"INSERT INTO ", "INSERT"}, {"DELETE FROM ", "DELETE"}};
  for (const auto& [verb, kind] : verbs) {
    for (size_t at = upper.find(verb); at != std::string::npos; at = upper.find(verb, at + 1)) {
      const std::string name = nameAt(at + std::strlen(verb));
      if (name != "OF" && !name.empty()) return std::string(kind) + " " + name;
    }
  }
  const size_t from = upper.find(" FROM ");
  return from == std::string::npos ? upper.substr(0, 30) : "SELECT " + nameAt(from + 6);
}

// Samples the server's active statements on the company databases every tenth of a second: how
// many wait, on what, and in which statements.
class LockSampler {
 public:
  // Connects to `target`, one of the company databases `databases` (by name) of the server.
  LockSampler(const std::string& target, const std::vector<std::string>& databases) {
    kalvo::db::OpenOptions plain;
    plain.cached = false;
    conn_ = kalvo::db::Connection::open(target, false, plain);
    for (const std::string& name : databases) databases_ += (databases_.empty() ? "" : ",") + name;
  }

  void sample() {
    kalvo::db::Query q(*conn_,
                       "SELECT COALESCE(wait_event_type,'') AS T, COALESCE(wait_event,'') AS E, "
                       "LEFT(query, 4000) AS Q FROM pg_stat_activity WHERE state = 'active' AND "
                       "datname = ANY(string_to_array(:DATABASES, ',')) AND "
                       "pid <> pg_backend_pid()");
    q.setParam("DATABASES", databases_);
    q.open();
    ++samples_;
    for (q.first(); !q.eof(); q.next()) {
      ++active_;
      const std::string type = q.field("T").asString();
      if (type.empty()) continue;
      ++byEvent_[type + ":" + q.field("E").asString()];
      if (type == "Lock") {
        ++lockWaits_;
        ++byStatement_[statementLabel(q.field("Q").asString())];
      }
    }
  }

  void print() const {
    std::printf("%-8s lock waits: %ld of %ld active statements sampled (%ld samples)\n", "",
                lockWaits_, active_, samples_);
    auto largest = [](const std::map<std::string, long>& counts) {
      std::vector<std::pair<long, std::string>> v;
      for (const auto& [name, n] : counts) v.emplace_back(n, name);
      std::sort(v.rbegin(), v.rend());
      if (v.size() > 6) v.resize(6);
      return v;
    };
    for (const auto& [n, name] : largest(byEvent_)) {
      std::printf("%-8s   %-28s %6ld\n", "", name.c_str(), n);
    }
    for (const auto& [n, name] : largest(byStatement_)) {
      std::printf("%-8s   waiting in %-17s %6ld\n", "", name.c_str(), n);
    }
  }

 private:
  std::unique_ptr<kalvo::db::Connection> conn_;
  std::string databases_;  // the names, joined with ','
  long samples_ = 0;
  long active_ = 0;
  long lockWaits_ = 0;
  std::map<std::string, long> byEvent_;      // wait type:event -> samples
  std::map<std::string, long> byStatement_;  // statement waiting on a lock -> samples
};

struct ClerksPhase {
  std::vector<Figures> clerks;
  double seconds = 0;  // from the first import's start to the last one's end
  long rows = 0;
  std::vector<Sums> sums;  // of each company, after the phase
};

// The companies of one phase, each a fresh copy of the demo company: one that every clerk imports
// into, or one for each clerk (--companies).
using PhaseCompanies = std::vector<std::unique_ptr<CompanyCopy>>;

// Makes `count` fresh copies of the demo company for the phase `name`.
PhaseCompanies copyCompanies(const kalvo::demo::DemoSummary& demo, const std::string& server,
                             const std::string& name, const std::string& dir, int count) {
  PhaseCompanies companies;
  for (int k = 1; k <= count; ++k) {
    const std::string copy = count == 1 ? name : name + "_" + std::to_string(k);
    companies.push_back(std::make_unique<CompanyCopy>(demo, server, copy, dir));
  }
  return companies;
}

// Runs the clerks' imports into `companies` (clerk i into the i-th when each has one of its own),
// all at once or one after another, sampling the server's lock waits meanwhile.
ClerksPhase runClerks(const PhaseCompanies& companies, const std::vector<std::string>& folders,
                      bool atOnce, bool server) {
  const int n = static_cast<int>(folders.size());
  auto companyOf = [&](int i) -> const std::string& {
    return companies[companies.size() == 1 ? 0 : static_cast<size_t>(i)]->target();
  };
  std::unique_ptr<LockSampler> sampler;
  if (server) {
    std::vector<std::string> databases;
    for (const auto& company : companies) databases.push_back(company->database());
    sampler = std::make_unique<LockSampler>(companyOf(0), databases);
  }
  ClerksPhase phase;
  auto wait = [&](const std::vector<ChildRun>& running) {
    std::vector<bool> done(running.size(), false);
    size_t left = running.size();
    while (left > 0) {
      if (sampler) sampler->sample();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (size_t i = 0; i < running.size(); ++i) {
        int status = 0;
        if (!done[i] && waitpid(running[i].pid, &status, WNOHANG) == running[i].pid) {
          done[i] = true;
          --left;
        }
      }
    }
    for (const ChildRun& child : running) {
      Figures f;
      if (read(child.figures, &f, sizeof f) != static_cast<ssize_t>(sizeof f)) {
        std::fprintf(stderr, "a clerk's import failed\n");
      }
      close(child.figures);
      phase.clerks.push_back(f);
    }
  };
  auto clerk = [&](int i) {
    return [&, i] {
      return runImport(companyOf(i), folders[static_cast<size_t>(i)], clerkUser(i + 1));
    };
  };
  if (atOnce) {
    int gate[2];
    if (pipe(gate) != 0) std::exit(1);
    std::vector<ChildRun> running;
    for (int i = 0; i < n; ++i) running.push_back(startChild(clerk(i), gate[0]));
    const std::string go(static_cast<size_t>(n), 'g');
    if (write(gate[1], go.data(), go.size()) != static_cast<ssize_t>(go.size())) std::exit(1);
    close(gate[0]);
    close(gate[1]);
    wait(running);
    for (const Figures& f : phase.clerks) phase.seconds = std::max(phase.seconds, f.seconds);
  } else {
    for (int i = 0; i < n; ++i) {
      wait({startChild(clerk(i))});
      phase.seconds += phase.clerks.back().seconds;
    }
  }
  for (const Figures& f : phase.clerks) phase.rows += f.rows;
  for (const auto& company : companies) {
    phase.sums.push_back(sumResults(*kalvo::db::Connection::open(company->target())));
  }
  double rows = 0, statements = 0, roundTrips = 0, cpu = 0, serverCpu = 0;
  for (const Figures& f : phase.clerks) {
    rows += static_cast<double>(f.rows);
    statements += static_cast<double>(f.statements);
    roundTrips += static_cast<double>(f.roundTrips);
    cpu += f.cpuSeconds;
    serverCpu += std::max(0.0, f.serverCpuSeconds);
  }
  if (rows > 0) {
    // Other users' commits drop what a connection keeps: more statements per row at once.
    std::printf("%-8s %.1f statements, %.1f round trips per row; CPU %.2f s clerks", "",
                statements / rows, roundTrips / rows, cpu);
    if (server) std::printf(", %.2f s their server processes", serverCpu);
    std::printf("\n");
  }
  if (sampler) sampler->print();
  return phase;
}

double phaseRate(const ClerksPhase& p) {
  return p.seconds > 0 ? static_cast<double>(p.rows) / p.seconds : 0.0;
}

// The --clerks run on the demo (`server`: the server's connection string, empty on SQLite),
// into one company or (`ownCompanies`) each clerk into a company of its own.
void benchClerks(const kalvo::demo::DemoSummary& demo, const std::string& server, int clerks,
                 bool ownCompanies, const std::string& dir) {
  const std::vector<std::string> folders = writeTeamFolders(demo, clerks, dir + "teams/");
  if (static_cast<int>(folders.size()) < clerks) {
    std::printf("the demo has only %zu team worksheets\n", folders.size());
    return;
  }
  addClerkUsers(demo.companyTarget, clerks);
  std::printf("%d clerks on %s, each importing one team's worksheet%s\n", clerks,
              server.empty() ? "SQLite" : "PostgreSQL",
              ownCompanies ? " into a company of its own" : "");
  const int companies = ownCompanies ? clerks : 1;
  auto phase = [&](const char* name, const char* label, bool atOnce) {
    const auto copyStart = std::chrono::steady_clock::now();
    const PhaseCompanies copies = copyCompanies(demo, server, name, dir, companies);
    if (ownCompanies) {
      std::printf("%s (%d copies of the demo company made in %.2f s):\n", label, companies,
                  secondsSince(copyStart));
    } else {
      std::printf("%s:\n", label);
    }
    return runClerks(copies, folders, atOnce, !server.empty());
  };
  const ClerksPhase sequential = phase("sequential", "one after another", false);
  const ClerksPhase atOnce = phase("at_once", "all at once", true);
  const Figures& alone = sequential.clerks.front();
  std::printf("one clerk alone:   %6ld rows in %7.2f s = %8.1f rows/s\n", alone.rows, alone.seconds,
              rate(alone));
  std::printf("one after another: %6ld rows in %7.2f s = %8.1f rows/s\n", sequential.rows,
              sequential.seconds, phaseRate(sequential));
  std::printf("all at once:       %6ld rows in %7.2f s = %8.1f rows/s\n", atOnce.rows,
              atOnce.seconds, phaseRate(atOnce));
  if (phaseRate(sequential) > 0) {
    std::printf("at once / one after another = %.2f (aim: at least 2)\n",
                phaseRate(atOnce) / phaseRate(sequential));
  }
  if (sequential.rows != atOnce.rows) std::printf("the two phases imported different rows\n");
  bool same = true;
  for (size_t k = 0; k < sequential.sums.size() && k < atOnce.sums.size(); ++k) {
    const std::string company = ownCompanies ? "company " + std::to_string(k + 1) + ": " : "";
    same = sameSums(sequential.sums[k], atOnce.sums[k],
                    company + "the two phases left different pay") &&
           same;
  }
  if (same) {
    std::printf("the two phases left the same pay%s\n", ownCompanies ? " in each company" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int employees = 0;
  int clerks = 0;
  bool ownCompanies = false;  // --companies: each clerk imports into a company of its own
  bool importOnly = false;    // just the import, in this process, for a profiler
  bool pg = false;
  std::string pgTarget;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--import-only") {
      importOnly = true;
    } else if (arg == "--pg") {
      pg = true;
    } else if (arg == "--clerks" && i + 1 < argc) {
      clerks = std::atoi(argv[++i]);
    } else if (arg == "--companies") {
      ownCompanies = true;
    } else if (arg.rfind("--pg=", 0) == 0) {
      pg = true;
      pgTarget = arg.substr(5);
    } else {
      employees = std::atoi(arg.c_str());
    }
  }
  if (employees <= 0) employees = clerks > 0 ? 4000 : 10000;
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

  if (clerks > 0) {
    benchClerks(pg ? pgDemo : demo, pg ? pgTarget : std::string(), clerks, ownCompanies, dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
  }

  if (importOnly) {
    const kalvo::demo::DemoSummary& which = pg ? pgDemo : demo;
    Figures import = runImport(which.companyTarget, which.importFolder);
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
  const Figures import = inChild([&] { return runImport(demo.companyTarget, demo.importFolder); });
  print("raw", raw);
  print("import", import);
  if (raw.seconds > 0 && import.seconds > 0 && raw.rows > 0 && import.rows > 0) {
    const double ratio = (import.seconds / static_cast<double>(import.rows)) /
                         (raw.seconds / static_cast<double>(raw.rows));
    std::printf("import time per row / raw time per row = %.2f (aim: within 5)\n", ratio);
  }
  if (pg) {
    const Figures onServer =
        inChild([&] { return runImport(pgDemo.companyTarget, pgDemo.importFolder); });
    print("pg", onServer);
    if (rate(onServer) > 0) {
      std::printf("SQLite rows/s / PostgreSQL rows/s = %.2f (aim: PostgreSQL >= 300 rows/s)\n",
                  rate(import) / rate(onServer));
    }
    if (onServer.rows != import.rows) {
      std::printf("the two runs imported different numbers of rows\n");
    }
    sameSums(import.sums, onServer.sums, "the two runs wrote different results");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
