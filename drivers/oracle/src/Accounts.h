// Database files and their accounts. A database is an SQLite file holding the library's
// catalogue tables; an account is a user name with a password kept only as a salted
// PBKDF2-HMAC-SHA256 hash (never in clear).
#pragma once

#include <string>

struct sqlite3;

namespace oracle {

constexpr int kDefaultHashIterations = 100000;

// Makes the database file (or completes an existing one) with the catalogue tables, in
// write-ahead-log mode so that readers of one connection do not hold up writers of another.
bool CreateDatabase(const std::string& path, std::string* error);
// Adds the account or sets its password. The name is an Oracle identifier (kept upper case).
bool SetAccount(sqlite3* db, const std::string& user, const std::string& password, int iterations,
                std::string* error);
bool SetAccount(const std::string& path, const std::string& user, const std::string& password,
                int iterations, std::string* error);
// True when the account exists and the password is its password.
bool CheckAccount(sqlite3* db, const std::string& user, const char* password);

}  // namespace oracle
