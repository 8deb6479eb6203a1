/*
 * Replaces a file's content in one step: the data goes into a new, randomly named file beside the
 * target, is flushed, and is then renamed over it. When a step fails, an exception carries the
 * system's reason, and the target keeps its old content until the rename succeeds.
 */
#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyrook::core::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_errno(const std::string& what, const fs::path& path) {
    throw std::runtime_error(what + " '" + path.string() + "': " + std::strerror(errno));
}

std::string random_suffix() {
    // One generator per thread, seeded at that thread's first call, so no lock is needed.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    for (int i = 0; i < 8; ++i) {
        // The minus one leaves out the array's terminating null, giving indexes 0 to 35.
        out += ALPHABET[rng() % (sizeof(ALPHABET) - 1)];
    }
    return out;
}

} // namespace

void write_file_atomic(const fs::path& target, std::string_view data) {
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    fs::path tmp = dir / ("." + target.filename().string() + "." + random_suffix() + ".tmp");
    // O_EXCL turns a name already in use into an error instead of writing into that file.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw_errno("Cannot create", tmp);
    }
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // close and unlink can change errno, which throw_errno reads for its message.
            int saved = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            errno = saved;
            throw_errno("Cannot write", tmp);
        }
        // write may take less than asked: if 4096 of 10000 bytes went out, 5904 remain for the
        // next round.
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must be on disk before the rename makes it the file's content.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        throw_errno("Cannot write", tmp);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        throw_errno("Cannot replace", target);
    }
}

} // namespace tallyrook::core::platform
