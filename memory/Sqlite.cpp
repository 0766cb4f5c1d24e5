#include "memory/Sqlite.h"

namespace Sqlite {

Database::Database(const std::string& path, int flags)
{
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    db_.reset(db);
    if (result != SQLITE_OK)
        throw Error(result, db ? sqlite3_errmsg(db) : sqlite3_errstr(result));
    sqlite3_extended_result_codes(db, 1);
}

void Database::check(int result, int acceptA, int acceptB) const
{
    if (result != SQLITE_OK && result != acceptA && result != acceptB)
        throw Error(result, sqlite3_errmsg(db_.get()));
}

void Database::execute(const char* sql)
{
    check(sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr));
}

std::int64_t Database::queryInteger(const char* sql)
{
    Statement statement(*this, sql);
    return statement.step() ? statement.integer(0) : 0;
}

Statement::Statement(Database& db, std::string_view sql) : db_(db)
{
    sqlite3_stmt* stmt = nullptr;
    const int result = sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    stmt_.reset(stmt);
    db_.check(result);
}

Statement& Statement::bind(int index, std::string_view text)
{
    db_.check(sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    db_.check(sqlite3_bind_int64(stmt_.get(), index, value));
    return *this;
}

bool Statement::step()
{
    const int result = sqlite3_step(stmt_.get());
    db_.check(result, SQLITE_ROW, SQLITE_DONE);
    return result == SQLITE_ROW;
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
}

std::string Statement::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column))) : std::string();
}

Transaction::Transaction(Database& db) : db_(db)
{
    db_.execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (!done_)
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    db_.execute("COMMIT");
    done_ = true;
}

}
