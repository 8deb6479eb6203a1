#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_context;

// Rows the program holds, readable by SQLite as a table: many rows then go
// into the database through one INSERT ... SELECT, which costs about half as
// much per row as a statement run for each.
namespace tallyrook::core::db {

class MemoryTable {
public:
    // Sets one cell's value through sqlite3_result_*. Texts are given with
    // SQLITE_STATIC: they must stay put until the reading statement is done.
    using Cell = void (*)(const void* rows, std::size_t row, int column, sqlite3_context* result);

    // Makes the table `name`, with the columns of `declaration` (a CREATE
    // TABLE statement, "CREATE TABLE x(a, b)"), known to this connection only,
    // for as long as the object lives. Throws DbError.
    MemoryTable(sqlite3* connection, const char* name, const char* declaration, Cell cell);
    ~MemoryTable();
    MemoryTable(const MemoryTable&) = delete;
    MemoryTable& operator=(const MemoryTable&) = delete;

    // The rows the next statement that reads the table sees.
    void set_rows(const void* rows, std::size_t count) {
        rows_ = rows;
        count_ = count;
    }

    // For the table's callbacks.
    const void* rows() const { return rows_; }
    std::size_t count() const { return count_; }
    const char* declaration() const { return declaration_; }
    Cell cell() const { return cell_; }

private:
    sqlite3* connection_;
    const char* name_;
    const char* declaration_;
    Cell cell_;
    const void* rows_ = nullptr;
    std::size_t count_ = 0;
};

// Gives a text cell for a table's callback, held by the caller (SQLITE_STATIC);
// an empty view is an empty text, never NULL.
void result_text(sqlite3_context* result, std::string_view text);

// The texts of a batch as the database stores them: ASCII as given (it is NFC
// already), anything else normalised once and kept here, where it stays put
// while more is added, for as long as the object lives or until clear().
class StoredTexts {
public:
    std::string_view stored(std::string_view text);
    void clear() { held_.clear(); }

private:
    std::deque<std::string> held_;
};

} // namespace tallyrook::core::db
