/*
 * Runs lp on a file and sorts its answer into a PrintOutcome. print_pdf builds the argument
 * vector, hands it to the installed runner or else to run_command, and judges the exit status and
 * text that come back. run_command starts the program with its output and errors on one pipe,
 * collects what arrives until the pipe closes or the deadline passes, then reaps the child. The
 * replaceable runner is shared by the whole process and guarded by a mutex.
 */
#include "platform/printing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tallyrook::core::platform {

namespace {

// lp talks to the local scheduler; a scheduler that does not answer within
// this long is reported rather than waited for.
constexpr int PRINT_TIMEOUT_MS = 20000;

std::mutex& runner_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Gives a reference to the shared hook, so callers hold runner_mutex for as long as they use it.
CommandRunner& runner() {
    static CommandRunner hook;
    return hook;
}

std::string lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for most negative values,
    // which a plain char outside ASCII can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // For " ok\n" the first kept position is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Closes a descriptor once, whichever path leaves first.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

} // namespace

std::vector<std::string> print_command(const std::filesystem::path& file) {
    // "--" ends lp's options, so a file name starting with "-" stays a file.
    return {"lp", "--", file.string()};
}

std::optional<CommandRun> run_command(const std::vector<std::string>& args, int timeout_ms) {
    if (args.empty()) {
        throw std::runtime_error("no program to run");
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        // These pointers lead into the strings of args, which must stay unchanged until the spawn
        // returns.
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    int pipe_fds[2];
    // Close-on-exec keeps both pipe ends out of programs started meanwhile by other threads. The
    // copies that dup2 makes on descriptors 1 and 2 do not carry the flag, so the child keeps
    // those.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot run ") + args[0] + ": " + std::strerror(errno));
    }
    Fd read_end{pipe_fds[0]};
    Fd write_end{pipe_fds[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    // A child inherits the signal mask of the thread that starts it; the empty mask keeps signals
    // blocked here from being blocked there.
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Our own write end has to close before the loop: while it is open, read would not report the
    // end of the output.
    write_end.reset();
    // posix_spawnp returns the error number instead of setting errno, so rc is what gets compared
    // and put into words.
    if (rc == ENOENT) {
        return std::nullopt;
    }
    if (rc != 0) {
        throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(rc));
    }

    CommandRun run;
    // One deadline covers all the reading, so a program that keeps writing small pieces does not
    // extend its time. The steady clock ignores changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool timed_out = false;
    std::array<char, 4096> buffer{};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // The cast drops fractions, so less than a full millisecond counts as expired. Leaving
        // here also keeps a negative timeout from poll, which would take it as no limit.
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd watch{read_end.fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            timed_out = ready == 0;
            break;
        }
        const ssize_t n = ::read(read_end.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // the program closed its output: it is ending
        }
        run.output.append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (timed_out) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal is reported as 128 plus the signal's number, as shells do:
    // SIGTERM, 15, gives 143.
    run.exit_status = timed_out ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (timed_out) {
        run.output += "\nlp did not answer within " + std::to_string(timeout_ms / 1000) + " seconds.";
    }
    return run;
}

PrintResult print_pdf(const std::filesystem::path& file) {
    // The hook is copied under the lock and called after its release, so a long print does not
    // block set_command_runner, and replacing the hook leaves a running call intact.
    CommandRunner hook;
    {
        std::lock_guard lock(runner_mutex());
        hook = runner();
    }
    std::optional<CommandRun> run;
    try {
        const std::vector<std::string> argv = print_command(file);
        run = hook ? hook(argv) : run_command(argv, PRINT_TIMEOUT_MS);
    } catch (const std::exception& e) {
        // A program that could not be started and a hook that throws both end up here as an
        // ordinary Failed result.
        return {PrintOutcome::Failed, e.what()};
    }
    if (!run) {
        return {PrintOutcome::NoPrintCommand, {}};
    }
    const std::string message = trimmed(run->output);
    if (run->exit_status == 0) {
        return {PrintOutcome::Sent, message};
    }
    // CUPS' words when no printer is marked as the default ("lp: Error -
    // no default destination available.").
    if (lower(message).find("no default destination") != std::string::npos) {
        return {PrintOutcome::NoDefaultPrinter, message};
    }
    return {PrintOutcome::Failed,
            message.empty() ? "lp ended with status " + std::to_string(run->exit_status) + "." : message};
}

void set_command_runner(CommandRunner hook) {
    std::lock_guard lock(runner_mutex());
    runner() = std::move(hook);
}

} // namespace tallyrook::core::platform
