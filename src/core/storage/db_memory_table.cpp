/*
 * Serves rows held in the program's memory to SQLite through its virtual-table callbacks.
 * Registering the module hands SQLite a pointer to the MemoryTable; connecting copies that pointer
 * into the table, and opening copies it on into each cursor. A scan then filters, tests for the
 * end, reads cells and steps on, asking the MemoryTable for its current rows each time, so
 * set_rows needs no new registration. Rows must therefore not be swapped during a scan.
 */
#include "storage/db_memory_table.h"

#include <new>

#include <sqlite3.h>

#include "storage/db_connection.h"
#include "storage/text.h"

namespace tallyrook::core::db {

namespace {

struct Table : sqlite3_vtab {
    const MemoryTable* source = nullptr;
};

struct Cursor : sqlite3_vtab_cursor {
    const MemoryTable* source = nullptr;
    std::size_t row = 0;
};

int table_connect(sqlite3* connection, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    const auto* source = static_cast<const MemoryTable*>(aux);
    const int rc = sqlite3_declare_vtab(connection, source->declaration());
    if (rc != SQLITE_OK) {
        return rc;
    }
    // SQLite is C code that no exception may cross, so a failed allocation becomes a return code.
    auto* table = new (std::nothrow) Table();
    if (table == nullptr) {
        return SQLITE_NOMEM;
    }
    table->source = source;
    *out = table;
    return SQLITE_OK;
}

int table_disconnect(sqlite3_vtab* table) {
    delete static_cast<Table*>(table);
    return SQLITE_OK;
}

// No constraint is claimed here, so SQLite tests WHERE terms itself on a full scan; 500 rows are
// reported as cost 500.
int table_best_index(sqlite3_vtab* table, sqlite3_index_info* info) {
    const auto rows = static_cast<sqlite3_int64>(static_cast<Table*>(table)->source->count());
    info->estimatedCost = static_cast<double>(rows);
    info->estimatedRows = rows;
    return SQLITE_OK;
}

int cursor_open(sqlite3_vtab* table, sqlite3_vtab_cursor** out) {
    auto* cursor = new (std::nothrow) Cursor();
    if (cursor == nullptr) {
        return SQLITE_NOMEM;
    }
    cursor->source = static_cast<Table*>(table)->source;
    *out = cursor;
    return SQLITE_OK;
}

int cursor_close(sqlite3_vtab_cursor* cursor) {
    delete static_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

// SQLite may filter one cursor repeatedly, as in the inner loop of a join, so each call rewinds.
int cursor_filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
    static_cast<Cursor*>(cursor)->row = 0;
    return SQLITE_OK;
}

int cursor_next(sqlite3_vtab_cursor* cursor) {
    ++static_cast<Cursor*>(cursor)->row;
    return SQLITE_OK;
}

// With 3 rows, positions 0 to 2 are read and 3 ends the scan; with none, it ends right after the
// filter.
int cursor_eof(sqlite3_vtab_cursor* cursor) {
    const auto* c = static_cast<Cursor*>(cursor);
    return c->row >= c->source->count() ? 1 : 0;
}

int cursor_column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
    const auto* c = static_cast<Cursor*>(cursor);
    c->source->cell()(c->source->rows(), c->row, column, context);
    return SQLITE_OK;
}

int cursor_rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<Cursor*>(cursor)->row);
    return SQLITE_OK;
}

sqlite3_module make_module() {
    sqlite3_module module{};
    // No xCreate: the table exists only under the module's own name.
    module.xConnect = table_connect;
    module.xBestIndex = table_best_index;
    module.xDisconnect = table_disconnect;
    module.xOpen = cursor_open;
    module.xClose = cursor_close;
    module.xFilter = cursor_filter;
    module.xNext = cursor_next;
    module.xEof = cursor_eof;
    module.xColumn = cursor_column;
    module.xRowid = cursor_rowid;
    return module;
}

const sqlite3_module MODULE = make_module();

} // namespace

// Name and declaration are kept as pointers, so both strings must outlive the object, and the
// connection must still be open when it is destroyed.
MemoryTable::MemoryTable(sqlite3* connection, const char* name, const char* declaration, Cell cell)
    : connection_(connection), name_(name), declaration_(declaration), cell_(cell) {
    const int rc = sqlite3_create_module_v2(connection, name, &MODULE, this, nullptr);
    if (rc != SQLITE_OK) {
        throw DbError(sqlite3_errmsg(connection), rc);
    }
}

MemoryTable::~MemoryTable() {
    // Dropping the module also disconnects the table that points back here.
    sqlite3_create_module_v2(connection_, name_, nullptr, nullptr, nullptr);
}

void result_text(sqlite3_context* result, std::string_view text) {
    // A null pointer would give NULL, not an empty text.
    sqlite3_result_text64(result, text.data() != nullptr ? text.data() : "", text.size(), SQLITE_STATIC,
                          SQLITE_UTF8);
}

std::string_view StoredTexts::stored(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the comparison
        // without the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return held_.emplace_back(text::nfc(text));
        }
    }
    // Plain ASCII is still the caller's memory, which must stay put as long as the view is used.
    return text;
}

} // namespace tallyrook::core::db
