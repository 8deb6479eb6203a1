#pragma once

#include "storage/db_connection.h"
#include "storage/db_normalize.h"

// The steps that bring a database file of any earlier level up to the
// current one; they run at the first connection of every process.
namespace tallyrook::core::db {

// Migration level recorded in the database's user_version header field.
inline constexpr int SCHEMA_VERSION = 11;

struct MigrationOutcome {
    // What the text normalisation did (empty when it did not run).
    NormalizeReport v11_report;
    bool v11_failed = false;
};

namespace migrations {

// Runs every step in level order on the connection; a failing step is logged
// and never stops the others.
MigrationOutcome run_all(sqlite3* handle);

// The level the file may be stamped with after this run.
int target_version(bool v11_failed);

} // namespace migrations

} // namespace tallyrook::core::db
