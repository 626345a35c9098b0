// Formula benchmark: the demo company's formulas ("<ALW1>*2", "100-<DED1>" and the advance memo)
// evaluated through the formula host's EvalFormula, on an employee of the demo that holds the
// item, inside one transaction as an import row runs. "cached" evaluates the same text again and
// again (the compiled script comes from the host's cache); "uncached" changes the referenced
// item's amount before each evaluation, so every text is new and compiled afresh, as it is for
// each employee of an import. Also prints the script host alone (compile and call of the same
// texts), where the interpreter's share is not hidden by the database work around it.
// Usage: bench_formula [rounds]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "demo_company.h"
#include "engine/compute_employee_pay.h"
#include "engine/count_pay_trx.h"
#include "engine/load_employee.h"
#include "engine/login_values.h"
#include "engine/pay_mod.h"
#include "engine/ui.h"
#include "formula/form_formula.h"
#include "platform/base/amount.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/script/script_host.h"

namespace {

namespace fs = std::filesystem;
using kalvo::Amount;
using kalvo::bench::Clock;
using kalvo::bench::QuietUi;
using kalvo::bench::seconds;

struct Formula {
  const char* code;  // the pay item evaluated
  const char* kind;  // "ADVANCE" for the advance memo
  const char* ref;   // the pay item its text refers to
};

const Formula kFormulas[] = {
    {"FALW", "", "ALW1"},
    {"FDED", "", "DED1"},
    {"ADVN", "ADVANCE", "ALW1"},
};

// The median of the samples, in microseconds.
double medianUs(std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() / 2] * 1e6;
}

// The run of one import row: data module, run context and formula host on the demo company.
class Bench {
 public:
  explicit Bench(const std::string& target)
      : conn_(kalvo::db::Connection::open(target)),
        login_{"ADMIN", "201503", "2015", "E", "201503", "E"},
        run_(ui_, login_),
        host_(*conn_, run_, ui_, login_),
        mod_(*conn_, ui_, login_) {
    mod_.AssignRunDatasets(run_);
    run_.FormulaHost = &host_;
    run_.PayPeriod = "201503";
    run_.PayCycle = "E";
    run_.DbYear = 2015;
    (void)mod_.TableCompanySetup.findKey({login_.payYear});
    mod_.TableEmployee.close();
    mod_.TableEmployee.clearSql();
    kalvo::engine::BuildEmployeeQuery(mod_.TableEmployee, login_.loginUserId);
    mod_.TableEmployee.addLine("order by employee.emp_no ");
    mod_.TableEmployee.open();
    conn_->begin();
  }
  ~Bench() {
    conn_->rollback();
    run_.FormulaHost = nullptr;
  }

  // The first employee with a pay item of `code`; empty when none.
  std::string employeeWith(const std::string& code) {
    kalvo::db::Table t(*conn_, "P_DTRXAW");
    t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
    t.open();
    for (t.first(); !t.eof(); t.next()) {
      if (t.field("PERIOD").asString() == "201503" && t.field("CYCLE").asString() == "E" &&
          t.field("ALLW_DED_CODE").asString() == code) {
        return t.field("EMPCODE").asString();
      }
    }
    return {};
  }

  // Loads the employee and fills the formula variables, as the recompute pass does first.
  bool standOn(const std::string& emp) {
    if (!mod_.TableEmployee.locate({"EMP_NO"}, {emp})) return false;
    run_.emp.EmpCode = emp;
    kalvo::engine::LoadEmployee(run_);
    if (!mod_.TableEmployeeHTRX.findKey({run_.PayPeriod, run_.PayCycle, emp})) return false;
    host_.FillFormulaVariables();
    return true;
  }

  // Sets the item's amount, or appends the item when the employee has none.
  void setItem(const std::string& code, Amount amount) {
    kalvo::db::Table& items = *run_.TablePayTrxAllowance;
    if (items.findKey({run_.PayPeriod, run_.PayCycle, run_.emp.EmpCode, code})) {
      items.edit();
    } else {
      items.append();
      items.field("PERIOD").setString(run_.PayPeriod);
      items.field("CYCLE").setString(run_.PayCycle);
      items.field("EMPCODE").setString(run_.emp.EmpCode);
      items.field("ALLW_DED_CODE").setString(code);
    }
    items.field("AMOUNT").setAmount(amount);
    items.post();
  }

  // One EvalFormula on the item, timed; the text it ran is left in lastText.
  double evalOnce(const Formula& f) {
    kalvo::db::Table& items = *run_.TablePayTrxAllowance;
    (void)items.findKey({run_.PayPeriod, run_.PayCycle, run_.emp.EmpCode, f.code});
    const auto start = Clock::now();
    const std::string result = host_.EvalFormula(f.code, f.kind);
    const auto end = Clock::now();
    if (result == "0.00" && ui_.shown > 0) failed = true;
    lastText = host_.ScriptText();
    return seconds(start, end);
  }

  std::string lastText;
  bool failed = false;

 private:
  std::unique_ptr<kalvo::db::Connection> conn_;
  QuietUi ui_;
  kalvo::engine::LoginValues login_;
  kalvo::engine::TCountPayTrxObject run_;
  kalvo::formula::TFormFormula host_;
  kalvo::engine::TPayMod mod_;
};

// The script host alone: compile (or take from the cache) and call GetValue.
double scriptOnce(kalvo::script::ScriptHost& host, const std::string& text) {
  const auto start = Clock::now();
  host.clearScript();
  host.setScript(text);
  const kalvo::script::Value v = host.call("GetValue");
  const auto end = Clock::now();
  if (v.isEmpty()) std::fprintf(stderr, "no result\n");
  return seconds(start, end);
}

// `text` with the first number after `at` replaced by `n` (a different text for each n).
std::string varied(const std::string& text, const std::string& at, int n) {
  const size_t p = text.find(at);
  if (p == std::string::npos) return text;
  const size_t b = text.find_first_of("0123456789", p + at.size());
  const size_t e = text.find_first_not_of("0123456789.", b);
  return text.substr(0, b) + std::to_string(100 + n) + ".25" + text.substr(e);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
  std::string pattern = (fs::temp_directory_path() / "kalvo-bench-formula-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  int status = 0;
  try {
    kalvo::demo::DemoOptions options;
    options.base = pattern + "/";
    options.employees = 30;
    options.force = true;
    const kalvo::demo::DemoSummary demo = kalvo::demo::writeDemoBase(options);
    Bench bench(demo.companyTarget);
    std::printf("formula benchmark: %d rounds each, median microseconds per evaluation\n", rounds);
    std::printf("%-6s %-34s %12s %12s %12s %12s\n", "item", "formula", "eval cached",
                "eval uncach.", "host cached", "host uncach.");
    for (const Formula& f : kFormulas) {
      const std::string emp = bench.employeeWith(f.code);
      if (emp.empty() || !bench.standOn(emp)) {
        std::printf("%-6s no employee of the demo holds it\n", f.code);
        continue;
      }
      bench.setItem(f.ref, Amount::parse("120.50"));
      std::vector<double> cached, uncached, hostCached, hostUncached;
      for (int i = 0; i < rounds; ++i) cached.push_back(bench.evalOnce(f));
      const std::string text = bench.lastText;
      for (int i = 0; i < rounds; ++i) {
        bench.setItem(f.ref, Amount::fromRaw(1000000 + 100 * i));
        uncached.push_back(bench.evalOnce(f));
      }
      kalvo::script::ScriptHost host;
      for (int i = 0; i < rounds; ++i) hostCached.push_back(scriptOnce(host, text));
      const std::string mark = f.kind[0] ? "if " : "result := ";
      for (int i = 0; i < rounds; ++i) {
        hostUncached.push_back(scriptOnce(host, varied(text, mark, i)));
      }
      std::string shown = text.substr(text.find("begin"));
      for (char& c : shown) {
        if (c == '\r' || c == '\n') c = ' ';
      }
      if (shown.size() > 34) shown = shown.substr(0, 31) + "...";
      std::printf("%-6s %-34s %12.2f %12.2f %12.2f %12.2f\n", f.code, shown.c_str(),
                  medianUs(cached), medianUs(uncached), medianUs(hostCached),
                  medianUs(hostUncached));
    }
    if (bench.failed) {
      std::fprintf(stderr, "a formula failed\n");
      status = 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_formula: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  fs::remove_all(pattern, ec);
  return status;
}
