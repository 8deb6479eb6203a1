// tallyrook-cli: the shop's engine from the command line, on the same data
// folder as the window program (TALLYROOK_DATA_DIR moves it).
#include <functional>
#include <map>

#include "cli.h"
#include "storage/applog.h"

namespace {

using tallyrook::cli::err;
using tallyrook::cli::out;

const char* USAGE = R"(Usage: tallyrook-cli COMMAND [ARGS]

Commands:
  info [--json]      data folder, database, settings file, logs folder, resources, version,
                     schema level and the row count of each table
  help               this text

Exit status: 0 success, 1 refused operation, 2 bad usage.
)";

int run(const std::vector<std::string>& argv) {
    using Command = std::function<int(const std::vector<std::string>&)>;
    const std::map<std::string, Command> commands = {
        {"info", tallyrook::cli::cmd_info},
    };
    if (argv.empty() || argv[0] == "help" || argv[0] == "--help" || argv[0] == "-h") {
        (argv.empty() ? err() : out()) << USAGE;
        return argv.empty() ? 2 : 0;
    }
    auto it = commands.find(argv[0]);
    if (it == commands.end()) {
        err() << "tallyrook-cli: unknown command '" << argv[0] << "'\n" << USAGE;
        return 2;
    }
    tallyrook::core::applog::info("cli", "[CLI] " + argv[0]);
    return it->second(std::vector<std::string>(argv.begin() + 1, argv.end()));
}

} // namespace

int main(int argc, char** argv) {
    namespace applog = tallyrook::core::applog;
    // The same diagnostic log as the window program, without the console
    // mirror: the terminal shows the command's own output.
    applog::SetupOptions options;
    options.console_mirror = false;
    applog::setup(options);

    int status = 0;
    try {
        status = run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const tallyrook::cli::UsageError& e) {
        err() << "tallyrook-cli: " << e.what() << "\n";
        status = 2;
    } catch (const std::exception& e) {
        err() << e.what() << "\n";
        applog::error("cli", std::string("[CLI] ") + e.what());
        status = 1;
    }
    out().flush();
    applog::shutdown();
    return status;
}
