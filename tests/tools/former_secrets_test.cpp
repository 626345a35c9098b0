// No built program holds a secret that the program once had built in: the list is read from
// the fixture, so this test's own binary holds none of them either.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> formerSecrets() {
  std::ifstream in(std::string(KALVO_FIXTURES) + "/secrets/former_defaults.txt");
  std::vector<std::string> secrets;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line[0] != '#') secrets.push_back(line);
  }
  return secrets;
}

std::vector<std::string> programs() {
  std::vector<std::string> paths;
  std::stringstream list(KALVO_PROGRAMS);
  for (std::string path; std::getline(list, path, '|');) paths.push_back(path);
  return paths;
}

TEST(FormerSecrets, NoBuiltProgramContainsOne) {
  const std::vector<std::string> secrets = formerSecrets();
  ASSERT_EQ(secrets.size(), 4u) << "the fixture could not be read";
  for (const std::string& path : programs()) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "the program has not been built";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string image = bytes.str();
    ASSERT_GT(image.size(), 1000u);
    // The scan finds what is there: the program's own name is in it.
    EXPECT_NE(image.find(path.substr(path.rfind('/') + 1)), std::string::npos);
    for (const std::string& secret : secrets) {
      EXPECT_EQ(image.find(secret), std::string::npos) << secret;
    }
  }
}

}  // namespace
