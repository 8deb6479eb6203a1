/*
 * Runs the command-line program as a child process and returns its exit status with its two output
 * streams. The child writes into memory files, and the parent reads them only after it has ended.
 */
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <filesystem>

namespace tallyrook::test {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs tallyrook-cli with an argument vector on the given data folder.
inline CliResult run_cli(const std::vector<std::string>& args, const std::filesystem::path& data_dir) {
    // Anonymous in-memory files rather than pipes: no deadlock on large
    // output, and nothing on disk to leave behind.
    auto capture_file = [] { return ::memfd_create("tallyrook-cli-out", MFD_CLOEXEC); };
    int out_fd = capture_file();
    int err_fd = capture_file();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        ::setenv("TALLYROOK_DATA_DIR", data_dir.c_str(), 1);
        std::vector<char*> argv;
        std::string program = TALLYROOK_CLI_PATH;
        argv.push_back(program.data());
        // execv wants writable strings, and argv points into this copy, so it must not change
        // before the call.
        std::vector<std::string> copy = args;
        for (auto& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    CliResult result;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // 127 also stands for a program that could not be started; -1 means that it did not exit
    // normally, as when a signal ended it.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    // The child shares the file offset, which its writing left at the end, hence the rewind before
    // reading.
    auto slurp = [](int fd) {
        std::string text;
        ::lseek(fd, 0, SEEK_SET);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            text.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return text;
    };
    result.out = slurp(out_fd);
    result.err = slurp(err_fd);
    return result;
}

} // namespace tallyrook::test
