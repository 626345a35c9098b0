// What the user sees and what is written for others to read never holds a password or its hash:
// a refused and an accepted login followed by a whole import, every text collected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/login_check.h"
#include "import_run_support.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "support/recording_ui.h"

namespace kalvo::app::importtest {
namespace {

class SecretsInOutputTest : public DemoImportFixture {};

TEST_F(SecretsInOutputTest, NoMessageLogReportOrErrorLogHoldsAPasswordOrHash) {
  // ADMIN's password as an older tool left it, in the clear: the login replaces it by its hash.
  db::Query legacy(*conn_, "UPDATE PASS SET PASSWORD = 'Zq8-secret' WHERE ID = 'ADMIN'");
  legacy.execute();
  db::Table coSetup(*conn_, "PAYPARA1");
  coSetup.setIndex("YEAR");
  coSetup.open();
  LoginCheck login(*conn_, coSetup, ui_, "");
  LoginBoxes boxes;
  login.formShow(boxes, {}, DateTime::fromYmd(2015, 3, 9));
  boxes.user = "ADMIN";
  boxes.period = "201503";
  boxes.password = "Zq8-wrong";
  EXPECT_EQ(login.loginPressed(boxes), LoginPress::Stay);
  LoginFocus focus;
  EXPECT_FALSE(login.closeQuery(boxes, focus));
  boxes.password = "Zq8-secret";
  ASSERT_EQ(login.loginPressed(boxes), LoginPress::Close);
  ASSERT_TRUE(login.closeQuery(boxes, focus));
  db::Table pass(*conn_, "PASS");
  pass.open();
  ASSERT_TRUE(pass.locate({"ID"}, {db::Value("ADMIN")}, false));
  const std::string hash = pass.field("PASSWORD").asString();
  ASSERT_NE(hash, "Zq8-secret");

  ImportSettings settings;
  settings.folder = demo_.importFolder;
  ASSERT_EQ(import(settings), ImportOutcome::Completed);

  std::vector<std::string> seen = log_.lines;
  seen.push_back(log_.fileLabel);
  seen.push_back(log_.sheetLabel);
  for (const test::RecordingUi::Event& e : ui_.events) seen.push_back(e.text);
  seen.insert(seen.end(), ui_.reportTexts.begin(), ui_.reportTexts.end());
  for (const std::string& m : errorLog()) seen.push_back(m);
  ASSERT_FALSE(ui_.reportTexts.empty());
  for (const std::string& text : seen) {
    EXPECT_EQ(text.find("Zq8-"), std::string::npos) << text;
    EXPECT_EQ(text.find(hash.substr(0, 20)), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kalvo::app::importtest
