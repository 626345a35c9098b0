// TempFolder: a fresh folder under the system's temporary directory, removed with what it holds
// when the object goes away.
#pragma once

#include <string>

namespace kalvo::test {

class TempFolder {
 public:
  // Makes <temp>/<prefix>-XXXXXX; throws std::runtime_error when it cannot.
  explicit TempFolder(const std::string& prefix = "kalvo");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a trailing '/'.
  const std::string& path() const { return path_; }
  // `name` inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace kalvo::test
