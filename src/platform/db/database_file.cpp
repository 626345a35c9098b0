// The mode of the embedded database files this system makes.
#include "platform/db/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo::db {

void createDatabaseFile(const std::string& path) {
  if (path.empty() || path[0] == ':' || path.rfind("file:", 0) == 0) return;
  constexpr mode_t kMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kMode);
  if (fd < 0) return;   // it exists, or the open that follows says why not
  ::fchmod(fd, kMode);  // the umask may have taken the group's bits
  ::close(fd);
}

}  // namespace kalvo::db
