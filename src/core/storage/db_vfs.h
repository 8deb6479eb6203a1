#pragma once

namespace tallyrook::core::db {

// Makes the program's file layer SQLite's default, once per process; every
// database opened afterwards goes through it. Call it before opening one.
//
// The layer hands each database file's writes to the system layer beneath
// unchanged, except that a run of writes to consecutive pages goes down as
// one: a commit writes its pages in file order one page at a time, and on a
// large import that was several thousand system calls. The run is held only
// until the next call that is not such a write (a read, a sync, a lock
// change, a size query), so every read, lock and sync sees the file as SQLite
// wrote it, and a write that fails makes that call fail.
void install_file_layer();

} // namespace tallyrook::core::db
