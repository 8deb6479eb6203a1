#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <string_view>

// Desktop services of the operating system: opening a file with its default
// program, printing it, temporary files and their deletion later.
namespace tallyrook::core::platform {

// Asks the system to open the file (or folder) with its default program and
// returns at once, without waiting for the program; where no such service
// exists, the file's URI goes to the default web browser. True when the
// request was handed over. Never throws.
bool open_with_default_program(const std::filesystem::path& file);

// Sends the file to the default printer; true when the request was handed over.
// Never throws.
bool print_file(const std::filesystem::path& file);

// Replaces what open_with_default_program (and print_file) do, so tests and
// headless runs can see the request instead of starting a program; an empty
// function restores the system's service.
using FileActionHook = std::function<bool(const std::filesystem::path&)>;
void set_open_hook(FileActionHook hook);
void set_print_hook(FileActionHook hook);

// A new, empty, uniquely named file in the system's temporary folder,
// "{prefix}{unique part}{suffix}", which stays until someone deletes it.
// Throws std::runtime_error with the system's reason on failure.
std::filesystem::path create_temp_file(std::string_view prefix, std::string_view suffix);

// Writes `data` as the whole content of `file` in place, with no temporary file
// and no flush to disk: for a file only we know of yet, such as a fresh
// temporary file. Throws std::runtime_error with the system's reason on failure.
void overwrite_file(const std::filesystem::path& file, std::string_view data);

// Where the platform reports a failure that has no caller to go back to (an
// exception escaping its background thread), with the thread's name. The
// diagnostic log installs one when it is set up; without one such a failure
// is dropped. Keeps this floor free of the log above it.
using FailureHook = void (*)(std::string_view thread_name, const std::exception_ptr& error);
void set_failure_hook(FailureHook hook);

// Deletes the file after `delay` on a background thread and returns at once.
// A file already gone is no error; a file that cannot be deleted (a viewer still
// holds it) stays. The thread does not keep the program alive. Never throws.
void delete_file_later(const std::filesystem::path& file, std::chrono::milliseconds delay);

} // namespace tallyrook::core::platform
