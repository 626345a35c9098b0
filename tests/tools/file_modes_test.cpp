// The modes of the files that hold pay data and settings: made without access for others
// whatever the umask, and a super-user hash that others could have written is not trusted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app_settings.h"
#include "app/company_location.h"
#include "app/login_lock.h"
#include "demo_company.h"
#include "password_setting.h"
#include "platform/db/connection.h"
#include "support/temp_folder.h"

namespace kalvo {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// A demo base folder written under umask 000, the most open a careless setup gives.
class FileModesTest : public ::testing::Test {
 protected:
  FileModesTest() : oldMask_(::umask(0)) {}
  ~FileModesTest() override { ::umask(oldMask_); }
  mode_t oldMask_;
  test::TempFolder tmp_{"kalvo-modes"};
  std::string dir_ = tmp_.path(), base_ = dir_ + "/base/";
};

TEST_F(FileModesTest, DatabasesLocksAndSettingsGiveOthersNoAccess) {
  demo::DemoOptions options;
  options.base = base_;
  options.employees = 2;
  demo::writeDemoBase(options);
  const struct {
    std::string path;
    mode_t mode;
  } files[] = {
      {base_ + "mcompany.db", 0660},
      {base_ + "COMPANY/DEMO/payroll.db", 0660},
      {base_ + "KALVO.ini", 0640},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(modeOf(f.path), f.mode);
  }
  const app::BaseSettings settings = app::readBaseSettings(base_);
  auto company = db::Connection::open(app::companyTarget(settings, "DEMO").target);
  auto lock = app::openLoginLock(*company, "CLERK");
  ASSERT_TRUE(lock->tryTake());
  EXPECT_EQ(modeOf(base_ + "COMPANY/DEMO/LOGIN_CLERK.LCK"), 0660u);
  // An existing database keeps the mode its site gave it.
  ::chmod((base_ + "mcompany.db").c_str(), 0600);
  db::Connection::open("sqlite:" + base_ + "mcompany.db", true);
  EXPECT_EQ(modeOf(base_ + "mcompany.db"), 0600u);
}

TEST_F(FileModesTest, SuperUserHashIsTrustedOnlyWhenOnlyItsOwnerMayWriteTheFile) {
  fs::create_directories(base_);
  const std::string ini = base_ + "KALVO.ini";
  passwd::setSuperUserPassword(ini, "s3cret");
  EXPECT_EQ(modeOf(ini), 0640u);
  const app::BaseSettings base = app::readBaseSettings(base_);
  const std::string hash = app::readAppSettings(base_, base).superUserPasswordHash;
  EXPECT_FALSE(hash.empty());
  for (mode_t mode : {0660, 0646, 0666}) {
    SCOPED_TRACE(mode);
    ::chmod(ini.c_str(), mode);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app::readAppSettings(base_, base).superUserPasswordHash, "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("super-user password is ignored"),
              std::string::npos);
  }
  // Setting the password again keeps a stricter mode and takes away write access from others.
  ::chmod(ini.c_str(), 0600);
  passwd::setSuperUserPassword(ini, "s3cret");
  EXPECT_EQ(modeOf(ini), 0600u);
  ::chmod(ini.c_str(), 0666);
  passwd::setSuperUserPassword(ini, "s3cret");
  EXPECT_EQ(modeOf(ini), 0640u);
  EXPECT_FALSE(app::readAppSettings(base_, base).superUserPasswordHash.empty());
}

}  // namespace
}  // namespace kalvo
