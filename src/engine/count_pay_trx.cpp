// TCountPayTrxObject: creation, the error log, the rate format, the run start and conversions.
#include "engine/count_pay_trx.h"

#include "engine/round_util.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// SDF values that the levy rules fix from October 2008 on, whatever the company row holds.
const Amount kSdfCeiling2008 = Amount::fromUnits(4500);
const Amount kSdfRate2008 = Amount::fromRaw(2500);  // 0.25 percent
const Amount kSdfMinimum2008 = Amount::fromUnits(2);

bool inWindow(const std::string& period, const char* from, const char* to) {
  return period >= from && period <= to;
}

}  // namespace

TCountPayTrxObject::TCountPayTrxObject(Ui& ui, const LoginValues& login) : ui_(ui), login_(login) {}

void TCountPayTrxObject::WriteErrorLog(const std::string& message) {
  if (AdsQueryLog == nullptr) {
    ui_.message(message);
    return;
  }
  AdsQueryLog->append();
  AdsQueryLog->field("USERID").setString(login_.loginUserId);
  AdsQueryLog->field("MSG").setString(message);
  AdsQueryLog->post();
}

db::Table& TCountPayTrxObject::companySetup() {
  if (TableCompanySetup == nullptr) {
    throw Error("The company parameters (PAYPARA1) are not open.");
  }
  return *TableCompanySetup;
}

void TCountPayTrxObject::SetRateFormat() {
  RateDecimals = 2;
  RateFormat = "0.00";
  if (companySetup().field("CODE5").asString() == "6") {
    RateDecimals = 6;
    RateFormat = "0.000000";
  }
}

void TCountPayTrxObject::loadSdfRow() {
  db::Table& setup = companySetup();
  SdfWageCeiling = setup.field("SDF_MAX").asAmount();
  SdfRate = Amount::fromDouble(setup.field("SDF").asDouble());
  SdfMinimum = setup.field("SDF_MIN").asAmount();
}

bool TCountPayTrxObject::checkDatabaseYear(const std::string& message) {
  if (companySetup().field("YEAR").asString() == login_.payYear) return true;
  ui_.message(message);
  return false;
}

void TCountPayTrxObject::LoadSdfParameters() {
  db::Table& setup = companySetup();
  const std::string& period = PayPeriod;
  if (period >= "200810") {
    loadSdfRow();
    if (setup.field("SDF").asDouble() > 0) {
      SdfWageCeiling = kSdfCeiling2008;
      SdfRate = kSdfRate2008;
      SdfMinimum = kSdfMinimum2008;
    }
    return;
  }
  const bool late2005 = inWindow(period, "200509", "200512");
  if (late2005 || inWindow(period, "200407", "200412")) {
    // The rate of the following year's row decides whether its ceiling was set up.
    const Amount ceiling = Amount::fromUnits(late2005 ? 2000 : 1800);
    const db::Bookmark mark = setup.bookmark();
    setup.next();
    if (setup.eof()) setup.gotoBookmark(mark);  // no following row: the row itself stays
    loadSdfRow();
    if (SdfRate == Amount::fromUnits(1) && SdfWageCeiling != ceiling) {
      ui_.message(late2005 ? "SDF Ceiling must set to 2000 !" : "SDF Ceiling must set to 1800 !");
    }
    setup.gotoBookmark(mark);
    checkDatabaseYear("Invalid Database Year !");
    return;
  }
  if (inWindow(period, "200001", "200006")) {
    const db::Bookmark mark = setup.bookmark();
    setup.prior();
    if (setup.bof()) setup.gotoBookmark(mark);  // no earlier row: the row itself stays
    loadSdfRow();
    setup.gotoBookmark(mark);
    checkDatabaseYear("Invalid Database Year !");
    return;
  }
  if (checkDatabaseYear("Error Code : 100 Invalid Database year found ! " + login_.payYear)) {
    loadSdfRow();
  }
}

void TCountPayTrxObject::ToggleTrxControls(const std::string& mode) {
  db::Table* const tables[] = {TablePayTrxOT,      TablePayTrxAllowance, TablePayTrxNPLday,
                               TablePayTrxNPLhour, TablePayTrxAbsent,    TablePayTrxShf,
                               TablePayTrxRD};
  for (db::Table* table : tables) {
    if (table == nullptr) continue;
    if (mode == "DISABLE") {
      table->disableControls();
    } else {
      if (table->isOpen()) table->first();
      table->enableControls();
    }
  }
}

Amount TCountPayTrxObject::SalaryByType(Amount amount) {
  if (TabletrxPros == nullptr) throw Error("The salary history (EMP_PROS) is not open.");
  const db::Field& percentField = TabletrxPros->field("PERCENT");
  // A salary record without a percentage pays the whole salary.
  const double percent = percentField.isNull() ? 100.0 : percentField.asAmount().toDouble();
  const double value = amount.toDouble();
  if (TabletrxPros->field("SALTYPE").asString() == "Y") {
    return Amount::fromDouble(RoundDec(2, value / 12 * percent / 100));
  }
  if (percent < 100) return Amount::fromDouble(RoundDec(2, value * percent / 100));
  return amount;
}

Amount TCountPayTrxObject::LocalToEmployeeCurrency(Amount amount) {
  return Amount::fromDouble(RoundDec(2, amount.toDouble() / ExchangeRate));
}

}  // namespace kalvo::engine
