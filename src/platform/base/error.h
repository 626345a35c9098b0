// The one error type of the system: what() is the user's message, detail() the driver text.
#pragma once

#include <stdexcept>
#include <string>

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

}  // namespace kalvo
