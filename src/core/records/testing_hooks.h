#pragma once

#include <string_view>

// Seams for tests that must stop a multi-statement write at its most fragile
// moment. Null in the programs; nothing but a test sets them.
namespace tallyrook::core::testing_hooks {

// Called with the operation's name ("db_complete_sale", "void_invoice") after
// every statement of its transaction has run and just before the commit.
using BeforeCommit = void (*)(std::string_view operation);
inline BeforeCommit before_commit = nullptr;

// Runs the hook when one is set.
inline void run_before_commit(std::string_view operation) {
    if (before_commit != nullptr) {
        before_commit(operation);
    }
}

} // namespace tallyrook::core::testing_hooks
