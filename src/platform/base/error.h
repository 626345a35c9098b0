// The one error type of the system: what() is the user's message, detail() the driver text.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvo {

// An error whose what() is the system's own message text, shown to the user as it stands.
// detail() carries technical text (driver messages, SQL state) for logs and tests only.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::string detail = {})
      : std::runtime_error(message), detail_(std::move(detail)) {}

  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string detail_;
};

// Characters of a text that a message quotes at most: a message names a text, it does not repeat
// it (a formula may hold or give a text of megabytes).
inline constexpr size_t kMaxQuoted = 200;

// `text` as a message quotes it: at most kMaxQuoted characters, "..." marking a cut.
inline std::string quotedPart(std::string_view text) {
  if (text.size() <= kMaxQuoted) return std::string(text);
  return std::string(text.substr(0, kMaxQuoted)) + "...";
}

}  // namespace kalvo
