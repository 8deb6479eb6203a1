#pragma once

#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/fwd.h>

// The diagnostic log: a rotating file "app.log" in the logs folder (app.log.1 …
// app.log.5 the older ones), named loggers, the capture of printed lines, and
// records for errors that escape.
namespace tallyrook::core::applog {

inline constexpr std::size_t MAX_BYTES = 2000000;
inline constexpr int BACKUP_COUNT = 5;

struct SetupOptions {
    // Mirror every record to the standard error stream as it was before setup.
    // The command-line program turns it off: its terminal shows its own output.
    bool console_mirror = true;
    // Replace std::cout and std::cerr by adapters that turn each printed line
    // into a record of logger "console".
    bool capture_stdio = true;
    // Install handlers for std::terminate and fatal signals.
    bool install_handlers = true;
    // Write the start-up banner.
    bool banner = true;
};

// Called once, first thing in main(). Never throws; a log file that cannot be
// opened leaves the program without one.
void setup(const SetupOptions& options = {});

// Restores the standard streams and drops every sink (for tests and orderly exit).
void shutdown();

// A named logger writing to the shared sinks ("tallyrook", "console",
// "database.db_manager", …). Usable before setup (records then go nowhere).
std::shared_ptr<spdlog::logger> get(const std::string& name);

// Levels with the names they carry in the file.
enum class Level { Debug, Info, Warning, Error, Critical };
void log(const std::string& logger, Level level, std::string_view message);
inline void info(const std::string& logger, std::string_view m) { log(logger, Level::Info, m); }
inline void warning(const std::string& logger, std::string_view m) { log(logger, Level::Warning, m); }
inline void error(const std::string& logger, std::string_view m) { log(logger, Level::Error, m); }
inline void critical(const std::string& logger, std::string_view m) { log(logger, Level::Critical, m); }

// The streams that were standard output and error before setup replaced them:
// the command-line program prints its results here.
std::ostream& original_stdout();
std::ostream& original_stderr();

// "{type}: {message}" of an exception, with the type name demangled.
std::string describe_exception(const std::exception_ptr& error);

// The current call stack, one frame a line, for the lines that follow a record.
std::string stack_trace(int skip_frames = 1);

// Logs an error that escaped, with its type, message and the stack, at `level`:
// "{headline}" then the details on the following lines.
void log_exception(const std::string& logger, Level level, std::string_view headline,
                   const std::exception_ptr& error);

// Logs an exception that escaped the thread named `thread_name` at ERROR as
// "Unhandled exception in thread '{name}'" with its details. Setup hands it to
// the platform layer, which reports its background failures through it.
void log_thread_failure(std::string_view thread_name, const std::exception_ptr& error);

// Runs fn; an exception escaping it is logged at ERROR as
// "Unhandled exception in thread '{name}'" instead of ending the process.
// For work on threads other than the UI thread.
void run_thread_guarded(const std::string& thread_name, const std::function<void()>& fn);

// Hook the window program sets to show the crash dialog after a fatal record.
using CrashDialogHook = void (*)();
void set_crash_dialog_hook(CrashDialogHook hook);

// Formats one record the way the file holds it (exposed for tests).
std::string format_line(std::string_view local_time_with_ms, Level level, std::string_view logger,
                        std::string_view message);

} // namespace tallyrook::core::applog
