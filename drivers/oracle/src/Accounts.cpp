/*
 * Creates the SQLite database files and keeps account passwords in the ora_users table as salted
 * PBKDF2-HMAC-SHA256 hashes. CreateDatabase makes or completes a file in write-ahead-log mode with
 * the catalogue tables. The path form of SetAccount opens an existing file, makes sure the tables
 * exist and hands over to the connection form, which checks the name, draws a fresh salt, derives
 * the hash and upserts the row. CheckAccount reads that row back and re-derives the hash with the
 * stored salt and iteration count. Names are upper-cased on both paths, so SCOTT and scott are one
 * account.
 */
#include "Accounts.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "Catalog.h"
#include "SqlTranslate.h"

namespace oracle {

namespace {

// Each stored password gets 16 random salt bytes; 32 bytes is the SHA-256 output length, so the
// whole PBKDF2 result is kept.
constexpr int kSaltSize = 16;
constexpr int kHashSize = 32;

bool derive(const char* password, const unsigned char* salt, int saltSize, int iterations,
            unsigned char out[kHashSize])
{
    return PKCS5_PBKDF2_HMAC(password, static_cast<int>(std::strlen(password)), salt, saltSize,
                             iterations, EVP_sha256(), kHashSize, out) == 1;
}

std::string upper(std::string s)
{
    // The unsigned char cast keeps bytes above 127 from reaching toupper as negative values.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool CreateDatabase(const std::string& path, std::string* error)
{
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
              CreateCatalogTables(db, error);
    sqlite3_close(db);
    return ok;
}

bool SetAccount(sqlite3* db, const std::string& user, const std::string& password, int iterations,
                std::string* error)
{
    if (!IsPlainIdentifier(user)) {
        *error = "ORA-00922: invalid user name";
        return false;
    }
    if (password.empty()) {
        *error = "ORA-00988: missing or invalid password(s)";
        return false;
    }
    // A count below 1 takes the default, so 0 or -5 hash with 100000 iterations, and that count is
    // what gets stored with the row.
    if (iterations < 1)
        iterations = kDefaultHashIterations;
    unsigned char salt[kSaltSize], hash[kHashSize];
    // A fresh salt on each call means that setting the same password twice stores two different
    // hashes.
    if (RAND_bytes(salt, kSaltSize) != 1 ||
        !derive(password.c_str(), salt, kSaltSize, iterations, hash)) {
        *error = "password hashing failed";
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    // The upsert keeps one row per name: an existing user keeps its row and gets the new salt,
    // hash and count.
    const char* sql =
        "INSERT INTO ora_users(username, salt, hash, iterations) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(username) DO UPDATE SET salt = excluded.salt, hash = excluded.hash, "
        "iterations = excluded.iterations";
    bool ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK;
    if (ok) {
        std::string name = upper(user);
        sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 2, salt, kSaltSize, SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 3, hash, kHashSize, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 4, iterations);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
    }
    if (!ok)
        *error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    OPENSSL_cleanse(hash, sizeof hash);
    return ok;
}

bool SetAccount(const std::string& path, const std::string& user, const std::string& password,
                int iterations, std::string* error)
{
    sqlite3* db = nullptr;
    // The file is opened without SQLITE_OPEN_CREATE, so a missing file fails here; the busy
    // timeout waits up to 5000 ms for another connection's lock.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    bool ok = CreateCatalogTables(db, error) && SetAccount(db, user, password, iterations, error);
    sqlite3_close(db);
    return ok;
}

bool CheckAccount(sqlite3* db, const std::string& user, const char* password)
{
    // Every failure, from a null or empty password to a missing row, gives false with no reason
    // attached.
    if (!password || !*password || !IsPlainIdentifier(user))
        return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT salt, hash, iterations FROM ora_users WHERE username = ?1",
                           -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    std::string name = upper(user);
    sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    bool ok = false;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const void* salt = sqlite3_column_blob(stmt, 0);
        int saltSize = sqlite3_column_bytes(stmt, 0);
        std::vector<unsigned char> stored(
            static_cast<const unsigned char*>(sqlite3_column_blob(stmt, 1)),
            static_cast<const unsigned char*>(sqlite3_column_blob(stmt, 1)) +
                sqlite3_column_bytes(stmt, 1));
        int iterations = sqlite3_column_int(stmt, 2);
        unsigned char hash[kHashSize];
        // The row's own iteration count is used, so accounts hashed with different counts all
        // verify; a stored hash of any length other than 32 bytes fails.
        if (salt && saltSize > 0 && iterations > 0 && stored.size() == kHashSize &&
            derive(password, static_cast<const unsigned char*>(salt), saltSize, iterations, hash))
            ok = CRYPTO_memcmp(hash, stored.data(), kHashSize) == 0;
        OPENSSL_cleanse(hash, sizeof hash);
    }
    sqlite3_finalize(stmt);
    return ok;
}

}  // namespace oracle
