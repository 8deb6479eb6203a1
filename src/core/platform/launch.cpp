#include "platform/launch.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tallyrook::core::platform {

namespace {
std::atomic<FolderOpener> g_folder_opener{nullptr};
} // namespace

void spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        throw std::runtime_error("no program to start");
    }
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (auto& a : copy) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    // Reap the child when it ends so it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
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
