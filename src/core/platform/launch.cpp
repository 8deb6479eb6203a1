#include "platform/launch.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tallyrook::core::platform {

namespace {
std::atomic<FolderOpener> g_folder_opener{nullptr};
} // namespace

void spawn_detached(const std::vector<std::string>& args) {
    if (args.empty()) {
        throw std::runtime_error("no program to start");
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        throw std::runtime_error("cannot start " + args[0] + ": out of memory");
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        throw std::runtime_error("cannot start " + args[0] + ": out of memory");
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child must not inherit signals blocked by our threads, nor die with
    // our process group when the terminal that started us closes.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
    // Reap the child when it ends so it never lingers as a zombie.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a reaper the child stays a zombie until we exit; harmless.
    }
}

void open_folder(const std::filesystem::path& folder) {
    if (auto opener = g_folder_opener.load()) {
        opener(folder);
        return;
    }
#if defined(__APPLE__)
    spawn_detached({"open", folder.string()});
#else
    spawn_detached({"xdg-open", folder.string()});
#endif
}

void set_folder_opener_for_testing(FolderOpener opener) { g_folder_opener = opener; }

} // namespace tallyrook::core::platform
