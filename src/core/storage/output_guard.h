#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

// Where a program may write a file the user named (an invoice PDF, an error
// report, a template, an export). The shop's own files are never targets: the
// live database with its journal and write-ahead log, and the backups.
namespace tallyrook::core::output_guard {

// A refused output path; the message is shown to the user unchanged.
class OutputRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Empty when `path` may be written (a new file, or an existing regular file
// that is none of the shop's own); otherwise why not. Links are followed, so
// a link to the database is refused as the database.
std::string refusal(const std::filesystem::path& path);

// Throws OutputRefused with refusal(path) when it is not empty.
void require_writable(const std::filesystem::path& path);

} // namespace tallyrook::core::output_guard
