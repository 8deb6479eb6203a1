#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Printing a file on the default printer through CUPS' "lp", run with an
// argument vector (never a shell), waited for, and its answer sorted into
// the cases a page explains differently.
namespace tallyrook::core::platform {

enum class PrintOutcome {
    Sent,             // lp accepted the job
    NoPrintCommand,   // no lp on this system (CUPS' client is not installed)
    NoDefaultPrinter, // CUPS has no default destination
    Failed,           // anything else; `message` holds lp's own words
};

struct PrintResult {
    PrintOutcome outcome = PrintOutcome::Failed;
    std::string message; // lp's output (or the system's reason) for Failed and NoDefaultPrinter
};

// What running a command gave: absent when the program could not be found,
// else its exit status and what it wrote to standard output and error.
struct CommandRun {
    int exit_status = 0;
    std::string output;
};
using CommandRunner = std::function<std::optional<CommandRun>(const std::vector<std::string>& argv)>;

// The argument vector that prints `file`: lp, the end of options, the file.
std::vector<std::string> print_command(const std::filesystem::path& file);

// Sends the file to the default printer and waits for lp's answer. Never throws.
PrintResult print_pdf(const std::filesystem::path& file);

// Test seam: runs instead of the real program (an empty function restores it).
void set_command_runner(CommandRunner runner);

// Runs argv[0] (searched in PATH) and waits at most `timeout_ms` for it;
// absent when it cannot be found. A program still running then is killed
// and reported with exit status -1. Throws std::runtime_error when the
// system refuses to start it for another reason.
std::optional<CommandRun> run_command(const std::vector<std::string>& argv, int timeout_ms);

} // namespace tallyrook::core::platform
