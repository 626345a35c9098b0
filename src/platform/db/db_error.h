// DbError: a database failure, with the driver's text in detail().
#pragma once

#include "platform/base/error.h"

namespace kalvo::db {

class DbError : public kalvo::Error {
 public:
  using kalvo::Error::Error;
};

}  // namespace kalvo::db
