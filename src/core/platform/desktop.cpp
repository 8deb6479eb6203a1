/*
 * Hands files to the desktop's viewer or printer and manages the temporary files such hand-offs
 * need. Opening and printing share one path: an installed hook replaces the system command, and a
 * failure along the way, thrown or returned, ends as false. The temporary-file functions instead
 * throw when a file can't be created or written, while delayed deletion reports nothing to its
 * caller. The open and print hooks share one mutex; the failure hook is a separate atomic, since
 * cleanup threads read it.
 */
#include "platform/desktop.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/launch.h"

namespace tallyrook::core::platform {

namespace fs = std::filesystem;

namespace {

std::atomic<FailureHook> g_failure_hook{nullptr};

// Function-local statics are built on first use, so a setter called during another file's static
// initialization still finds the mutex and hooks constructed.
std::mutex& hook_mutex() {
    static std::mutex mutex;
    return mutex;
}

FileActionHook& open_hook() {
    static FileActionHook hook;
    return hook;
}

FileActionHook& print_hook() {
    static FileActionHook hook;
    return hook;
}

// The viewer or printer may be missing; that is a "no", not an error.
bool try_spawn(const std::vector<std::string>& args) {
    try {
        spawn_detached(args);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string file_uri(const fs::path& file) {
    std::error_code ec;
    const std::string path = fs::absolute(file, ec).string();
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 0x0F];
        }
    }
    return uri;
}

// True means a program was launched, not that it showed the file. The browsers are tried in order
// only when launching xdg-open throws, and they get a URI instead of a path.
bool system_open(const fs::path& file) {
    if (try_spawn({"xdg-open", file.string()})) {
        return true;
    }
    const std::string uri = file_uri(file);
    for (const char* browser : {"x-www-browser", "sensible-browser"}) {
        if (try_spawn({browser, uri})) {
            return true;
        }
    }
    return false;
}

bool run_hook_or(FileActionHook& hook, const fs::path& file, bool (*system_action)(const fs::path&)) {
    FileActionHook copy;
    {
        // The hook is copied under the lock but called after its release, so it may itself call a
        // setter without deadlocking.
        std::lock_guard lock(hook_mutex());
        copy = hook;
    }
    try {
        return copy ? copy(file) : system_action(file);
    } catch (...) {
        return false;
    }
}

bool system_print(const fs::path& file) {
    // "--" ends the options, so a file name starting with a dash is still taken as a file.
    return try_spawn({"lp", "--", file.string()});
}

} // namespace

bool open_with_default_program(const fs::path& file) {
    return run_hook_or(open_hook(), file, system_open);
}

bool print_file(const fs::path& file) {
    return run_hook_or(print_hook(), file, system_print);
}

void set_open_hook(FileActionHook hook) {
    std::lock_guard lock(hook_mutex());
    open_hook() = std::move(hook);
}

void set_print_hook(FileActionHook hook) {
    std::lock_guard lock(hook_mutex());
    print_hook() = std::move(hook);
}

fs::path create_temp_file(std::string_view prefix, std::string_view suffix) {
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec) {
        folder = "/tmp";
    }
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX" + std::string(suffix))).string();
    // Replaces the six X's in place, so `pattern` then names the new, empty file. The suffix
    // length tells where they end: 4 for ".pdf". The caller must delete the file.
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        throw std::runtime_error("Cannot create a temporary file in '" + folder.string() +
                                 "': " + std::strerror(errno));
    }
    ::close(fd);
    return fs::path(pattern);
}

void overwrite_file(const fs::path& file, std::string_view data) {
    // No O_TRUNC: ext4 takes a truncation to zero for a file being replaced and
    // pushes it to disk on close, a wait this file does not need. The size is
    // set once the data is in.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("Cannot open '" + file.string() + "': " + std::strerror(errno));
    }
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // close may change errno, so the write's error is kept first.
            const int saved = errno;
            ::close(fd);
            throw std::runtime_error("Cannot write '" + file.string() + "': " + std::strerror(saved));
        }
        // A write may take fewer bytes than asked; the loop goes on with the rest.
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Cuts off what remains of a longer old file: 4 bytes written over 10 leave 4. Empty data
    // skips the loop and leaves an empty file.
    if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0) {
        const int saved = errno;
        ::close(fd);
        throw std::runtime_error("Cannot write '" + file.string() + "': " + std::strerror(saved));
    }
    if (::close(fd) != 0) {
        throw std::runtime_error("Cannot write '" + file.string() + "': " + std::strerror(errno));
    }
}

void set_failure_hook(FailureHook hook) {
    g_failure_hook = hook;
}

void delete_file_later(const fs::path& file, std::chrono::milliseconds delay) {
    try {
        // The thread owns copies of the path and delay, as it outlives this call.
        std::thread([file, delay] {
            try {
                std::this_thread::sleep_for(delay);
                std::error_code ec;
                // With `ec`, a failed removal doesn't throw, so it never reaches the failure hook.
                fs::remove(file, ec);
            } catch (...) {
                // An exception leaving the thread would end the process.
                if (FailureHook hook = g_failure_hook.load()) {
                    hook("temp-file-cleanup", std::current_exception());
                }
            }
        }).detach();
    } catch (...) {
        // No thread could be started: the file stays in the temporary folder.
    }
}

} // namespace tallyrook::core::platform
