// The mode of the embedded database files this system makes.
#pragma once

#include <string>

namespace kalvo::db {

// Makes the embedded database file `path` when it does not exist yet, readable and writable by
// its owner and group only (0660, whatever the umask): SQLite would make it 0644 less the umask,
// readable to every local user. SQLite gives its log files the database file's mode. Does nothing
// for an existing file, an in-memory database or an empty path; a failure is left to the open
// that follows, which reports it.
void createDatabaseFile(const std::string& path);

}  // namespace kalvo::db
