#pragma once
// A small RAII layer over libsqlite3: a connection, prepared statements with bound parameters, a transaction.
// Every failure is an Sqlite::Error carrying SQLite's result code, so callers can tell damage from contention.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Sqlite {

class Error : public std::runtime_error {
public:
    Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // The primary result code (SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_BUSY …).
    int code() const { return code_ & 0xff; }
    // The file is not a database or is damaged inside.
    bool isDamage() const { return code() == SQLITE_CORRUPT || code() == SQLITE_NOTADB; }

private:
    int code_;
};

class Database {
public:
    // flags: SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, or SQLITE_OPEN_READONLY.
    Database(const std::string& path, int flags);

    sqlite3* handle() const { return db_.get(); }
    // Runs statements without parameters (schema, pragmas).
    void execute(const char* sql);
    // The first column of the first row of a statement without parameters.
    std::int64_t queryInteger(const char* sql);
    std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_.get()); }

    // Throws for a result code other than the accepted ones.
    void check(int result, int acceptA = SQLITE_OK, int acceptB = SQLITE_OK) const;

private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

class Statement {
public:
    Statement(Database& db, std::string_view sql);

    // Parameters count from 1, as in SQLite. Text is copied by SQLite, so temporaries may be passed.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    // Next row: true while there is one.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    std::string text(int column) const;
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

private:
    struct Finalize {
        void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
    };
    Database& db_;
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// BEGIN IMMEDIATE, so a writer waits for the other writer at the start (busy timeout) instead of failing at
// its first write; rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& db_;
    bool done_ = false;
};

}
