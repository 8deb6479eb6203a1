/*
 * Turns log calls, printed text and escaped errors into time-stamped lines in a rotating file and,
 * if asked, on standard error. Loggers handed out by get share one dist sink, so setup can attach
 * the file and mirror sinks to loggers that already exist, and shutdown can detach them. Text
 * captured from std::cout, std::cerr and std::clog is cut into lines and enters through log, as do
 * escaped exceptions. Fatal signals bypass spdlog and write straight to the descriptors reached
 * through the shared State. setup attaches the sinks before it installs the handlers and writes
 * the banner, because both depend on them.
 */
#include "storage/applog.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <mutex>
#include <pthread.h>
#include <streambuf>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include "platform/desktop.h"
#include "storage/app_info.h"
#include "storage/paths.h"

namespace tallyrook::core::applog {

namespace fs = std::filesystem;

namespace {

// Trace and debug share one name; a level outside the listed ones, such as spdlog's off, falls
// through to NOTSET.
const char* level_name(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug:
        return "DEBUG";
    case spdlog::level::info:
        return "INFO";
    case spdlog::level::warn:
        return "WARNING";
    case spdlog::level::err:
        return "ERROR";
    case spdlog::level::critical:
        return "CRITICAL";
    default:
        return "NOTSET";
    }
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
    case Level::Debug:
        return spdlog::level::debug;
    case Level::Info:
        return spdlog::level::info;
    case Level::Warning:
        return spdlog::level::warn;
    case Level::Error:
        return spdlog::level::err;
    case Level::Critical:
        return spdlog::level::critical;
    }
    // Reached only by a value outside the enumerators, which is then treated as Info.
    return spdlog::level::info;
}

// Seconds east of UTC of the local zone, refreshed by every record's time
// stamp, so the crash line can show local time without localtime_r (which
// takes the zone lock and may read the zone file).
std::atomic<long> g_utc_offset{0};

// Gives text such as "2024-05-06 07:08:09,045". As a side effect it publishes the zone offset that
// add_local_time reads in the signal handler, so install_handlers calls it and discards the text.
std::string local_time_text(std::chrono::system_clock::time_point when) {
    const auto since_epoch = when.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - secs).count();
    std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    localtime_r(&t, &tm);
    // Relaxed order is enough: the offset is a single number and no other data is published with
    // it.
    g_utc_offset.store(tm.tm_gmtoff, std::memory_order_relaxed);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d,%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

// One line of the file, from a spdlog record.
std::string line_of(const spdlog::details::log_msg& msg) {
    std::string out = local_time_text(msg.time);
    out += ' ';
    std::string level = level_name(msg.level);
    // Pads to the width of WARNING, so INFO gets three blanks; CRITICAL has eight letters and
    // pushes the rest one column right. format_line repeats this layout and must change along with
    // it.
    if (level.size() < 7) {
        level.append(7 - level.size(), ' ');
    }
    out += level;
    out += ' ';
    out.append(msg.logger_name.data(), msg.logger_name.size());
    out += ": ";
    out.append(msg.payload.data(), msg.payload.size());
    out += '\n';
    return out;
}

// The rotating file with numbered names: app.log, app.log.1 (newest) … app.log.5.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // A failed open throws out of the constructor; setup catches it and goes on without a file
    // sink.
    explicit RotatingFileSink(fs::path path) : path_(std::move(path)) { open(); }
    ~RotatingFileSink() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int fd() const { return fd_.load(); }

protected:
    // base_sink calls this with its mutex held, which is what protects size_ and the rotation. The
    // line is built here, so a spdlog pattern has no effect on the file.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string line = line_of(msg);
        // With 1,999,950 bytes in the file, a 100-byte line would reach 2,000,050 and rotates
        // first; landing exactly on 2,000,000 does not. The size_ > 0 test lets a line larger than
        // the limit go whole into an empty file instead of rotating an empty one.
        if (size_ > 0 && size_ + line.size() > MAX_BYTES) {
            rotate();
        }
        // No file is open when the reopening after a rotation failed; the record is then dropped
        // here, while the mirror sink still gets it.
        if (fd_ < 0) {
            return;
        }
        write_all(line);
    }
    // Nothing is held back in the process: write_all hands the bytes to the kernel at once, so the
    // flush that get requests after records has no work here.
    void flush_() override {}

private:
    void open() {
        // O_APPEND keeps the lines of earlier runs and puts writes at the end; O_CLOEXEC keeps the
        // descriptor out of programs this process executes.
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            throw std::runtime_error(std::string("cannot open log file: ") + std::strerror(errno));
        }
        fd_ = fd;
        // Content left by an earlier run counts towards the limit, so size_ starts from the
        // present end of the file and not from zero.
        off_t end = ::lseek(fd, 0, SEEK_END);
        size_ = end > 0 ? static_cast<std::size_t>(end) : 0;
    }
    void rotate() {
        ::close(fd_);
        // Until open succeeds, fd() reports -1, which on_fatal_signal takes as "no file" instead
        // of writing to a closed descriptor number.
        fd_ = -1;
        std::error_code ec;
        auto numbered = [&](int n) { return fs::path(path_.string() + "." + std::to_string(n)); };
        fs::remove(numbered(BACKUP_COUNT), ec);
        // Goes from the oldest down: .4 becomes .5, then .3 becomes .4, until .1 becomes .2 and
        // app.log can take .1. Ascending order would overwrite files not yet moved. The error_code
        // forms let a gap in the numbers or a failed rename pass without an exception.
        for (int n = BACKUP_COUNT - 1; n >= 1; --n) {
            if (fs::exists(numbered(n), ec)) {
                fs::rename(numbered(n), numbered(n + 1), ec);
            }
        }
        fs::rename(path_, numbered(1), ec);
        try {
            // If the rename of app.log failed, this opens the same file again and goes on
            // appending to it.
            open();
        } catch (...) {
            fd_ = -1;
        }
    }
    void write_all(const std::string& line) {
        const char* p = line.data();
        std::size_t left = line.size();
        // write may accept only part of the line, so the loop goes on from where it stopped. An
        // interrupted call is repeated; another error gives up the rest of the line, without
        // counting it in size_.
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        size_ += line.size();
    }

    fs::path path_;
    // Atomic because on_fatal_signal reads it through fd() without taking the sink's mutex, which
    // the interrupted thread might hold.
    std::atomic<int> fd_{-1};
    std::size_t size_ = 0;
};

// Writes the same lines to the standard error stream the process had at setup.
class MirrorSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit MirrorSink(int fd) : fd_(fd) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string line = line_of(msg);
        // Written to the descriptor and not to std::cerr, whose buffer setup may have replaced by
        // a LoggerWriter: going through the stream would turn mirrored lines into new records. The
        // result is ignored, so a failed mirror does not disturb logging.
        [[maybe_unused]] ssize_t n = ::write(fd_, line.data(), line.size());
    }
    void flush_() override {}

private:
    int fd_;
};

// Turns printed text into records, one per non-blank line.
class LoggerWriter final : public std::streambuf {
public:
    LoggerWriter(std::string logger, Level level) : logger_(std::move(logger)), level_(level) {}

    // Emits an unfinished last line as a record. sync calls it on a stream flush and shutdown
    // calls it before the streams are restored.
    void flush_pending() {
        std::lock_guard lock(mutex_);
        if (!blank(buffer_)) {
            emit(buffer_);
        }
        buffer_.clear();
    }

protected:
    // The buffer has no put area, so single characters arrive here and join the same path as
    // strings. An eof argument carries no character and just reports success.
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        char c = traits_type::to_char_type(ch);
        xsputn(&c, 1);
        return ch;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        try {
            std::lock_guard lock(mutex_);
            buffer_.append(s, static_cast<std::size_t>(n));
            std::size_t nl;
            // Emits complete lines and keeps the tail for later calls: "a\nb" gives the record "a"
            // and leaves "b" waiting until a newline or a flush arrives.
            while ((nl = buffer_.find('\n')) != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (!blank(line)) {
                    emit(line);
                }
            }
        } catch (...) {
            // Printing never fails, whatever happens to the log.
        }
        return n;
    }
    // std::endl inserts its newline first, so the line is already out when this runs; a plain
    // std::flush in mid-line ends the record there.
    int sync() override {
        try {
            flush_pending();
        } catch (...) {
        }
        return 0;
    }

private:
    // The carriage return is in the set, so the "\r" left from an empty "\r\n" line does not
    // become a record.
    static bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\f\v") == std::string::npos; }
    void emit(const std::string& line) {
        try {
            log(logger_, level_, line);
        } catch (...) {
        }
    }

    std::string logger_;
    Level level_;
    std::mutex mutex_;
    std::string buffer_;
};

// The one shared state of the log. The mutex guards the loggers map in get; setup and shutdown
// change the other members without it. dist exists from the start, which is why a logger can be
// created before setup.
struct State {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::map<std::string, std::shared_ptr<spdlog::logger>> loggers;
    std::shared_ptr<RotatingFileSink> file;
    std::unique_ptr<LoggerWriter> out_writer;
    std::unique_ptr<LoggerWriter> err_writer;
    std::streambuf* saved_cout = nullptr;
    std::streambuf* saved_cerr = nullptr;
    std::streambuf* saved_clog = nullptr;
    bool cerr_unitbuf = false;
    std::ostream* cerr_tie = nullptr;
    std::unique_ptr<std::ostream> original_out;
    std::unique_ptr<std::ostream> original_err;
    std::thread::id main_thread;
    // Tells on_fatal_signal, which cannot go through the sinks, that standard error is being
    // mirrored.
    bool mirror = false;
};

State& state() {
    // Never destroyed: records may be written from static destructors and handlers.
    static State* s = new State();
    return *s;
}

std::atomic<CrashDialogHook> g_crash_hook{nullptr};
// Shared by on_terminate and on_fatal_signal: whichever comes first claims the fatal record, and a
// later signal adds no second one.
std::atomic<bool> g_fatal_logged{false};
// Stays null while no handler of ours is installed, so shutdown then leaves the terminate handler
// alone.
std::terminate_handler g_previous_terminate = nullptr;

// Returns the name unchanged when it is not a mangled one. __cxa_demangle allocates its result
// with malloc, hence the free; freeing null is harmless.
std::string demangle(const char* name) {
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = (status == 0 && out != nullptr) ? out : name;
    std::free(out);
    return result;
}

std::string thread_name() {
    char buf[32] = {0};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0 || buf[0] == '\0') {
        return "?";
    }
    return buf;
}

void show_crash_dialog() {
    // The hook's exceptions are swallowed so that on_terminate still reaches its abort.
    if (auto hook = g_crash_hook.load()) {
        try {
            hook();
        } catch (...) {
        }
    }
}

[[noreturn]] void on_terminate() {
    // Set before the logging below, so a fault during it goes to on_fatal_signal without producing
    // another record.
    g_fatal_logged = true;
    std::exception_ptr error = std::current_exception();
    const bool main_thread = std::this_thread::get_id() == state().main_thread;
    try {
        // Only the main thread shows the crash dialog. An exception escaping another thread is
        // logged as an error, yet the process still ends below.
        if (!main_thread) {
            log_exception("tallyrook", Level::Error, "Unhandled exception in thread '" + thread_name() + "'", error);
        } else if (error) {
            log_exception("tallyrook", Level::Critical, "Unhandled exception", error);
            show_crash_dialog();
        } else {
            log("tallyrook", Level::Critical, "Unhandled exception: std::terminate called without an active exception\n" +
                                                  stack_trace(2));
            show_crash_dialog();
        }
    } catch (...) {
    }
    // Without this reset, abort would raise SIGABRT into on_fatal_signal when the handlers are
    // installed.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// A fixed-size line built without allocating, for the signal handler.
struct SignalLine {
    // Not null-terminated: users must write exactly length bytes. Text beyond 256 bytes is cut
    // off.
    char text[256];
    std::size_t length = 0;

    void add(const char* part) {
        for (; *part != '\0' && length < sizeof text; ++part) {
            text[length++] = *part;
        }
    }
    // Digits are collected from the last to the first, then copied out in reverse after the zero
    // padding: 7 with width 3 gives "007". The sign is not counted in the width, so -5 with width
    // 2 gives "-05".
    void add_number(long long value, int width) {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also holds for the smallest long long, whose negation
        // would overflow as a signed value.
        unsigned long long magnitude =
            negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0 && count < static_cast<int>(sizeof digits));
        if (negative && length < sizeof text) {
            text[length++] = '-';
        }
        for (int pad = count; pad < width && length < sizeof text; ++pad) {
            text[length++] = '0';
        }
        while (count > 0 && length < sizeof text) {
            text[length++] = digits[--count];
        }
    }
};

// The texts glibc gives these signals, from a table of our own: strsignal may
// translate through the locale and allocate.
const char* signal_description(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "Segmentation fault";
    case SIGBUS:
        return "Bus error";
    case SIGFPE:
        return "Floating point exception";
    case SIGILL:
        return "Illegal instruction";
    case SIGABRT:
        return "Aborted";
    default:
        return "Unknown signal";
    }
}

// "YYYY-MM-DD HH:MM:SS,mmm" of now in local time, by arithmetic alone
// (days to civil date as in Howard Hinnant's algorithm).
void add_local_time(SignalLine& line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + g_utc_offset.load(std::memory_order_relaxed);
    long long days = local / 86400;
    long long second_of_day = local % 86400;
    // Division truncates towards zero, so times before the epoch need a step back: -3600 gives day
    // 0 and -3600 seconds, corrected to day -1 and 82800, which is 23:00 on 1969-12-31.
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    // Moves day 0 from 1970-01-01 to 0000-03-01. Years counted from March put the leap day last,
    // so month lengths follow one formula. For 1970-01-01: 719468 gives era 4, day_of_era 135080,
    // year_of_era 369, day_of_year 306 and shifted_month 10.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long day_of_era = days - era * 146097;
    const long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long shifted_month = (5 * day_of_year + 2) / 153;
    const long long day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const long long month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    // January and February belong to the March-based year before, so they add one: 369 + 1600 + 1
    // = 1970 in the example, with month 1 and day 1.
    const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    line.add_number(year, 4);
    line.add("-");
    line.add_number(month, 2);
    line.add("-");
    line.add_number(day, 2);
    line.add(" ");
    line.add_number(second_of_day / 3600, 2);
    line.add(":");
    line.add_number(second_of_day / 60 % 60, 2);
    line.add(":");
    line.add_number(second_of_day % 60, 2);
    line.add(",");
    line.add_number(now.tv_nsec / 1000000, 3);
}

// Runs in a signal handler, so it keeps to what POSIX allows there: no
// allocation, no locks, no stdio; the line is formatted by hand and written
// with write(2) straight to the log file's descriptor and to the mirror.
// What it still risks:
// - backtrace() is not on POSIX's list. install_handlers calls it once so the
//   unwinder is loaded then, not first here (that load would allocate); a
//   stack broken badly enough to fault the unwinder raises a second signal,
//   which SA_RESETHAND turns into the default action: the process ends with
//   the record cut short, never hangs.
// - The time is shown with the zone offset of the last record written, one
//   hour off when daylight saving changed since then.
// - A rotation of the log file at the same moment on another thread may leave
//   the record in the file just renamed to app.log.1.
void on_fatal_signal(int sig) {
    // The exchange lets a single caller write the record, even if two threads fault together; the
    // others go straight to the default action.
    if (!g_fatal_logged.exchange(true)) {
        SignalLine head;
        add_local_time(head);
        head.add(" CRITICAL tallyrook: Fatal signal ");
        head.add_number(sig, 1);
        head.add(" (");
        head.add(signal_description(sig));
        head.add("), stack:\n");
        void* frames[64];
        const int count = backtrace(frames, 64);
        auto& s = state();
        const int file_fd = s.file ? s.file->fd() : -1;
        if (file_fd >= 0) {
            [[maybe_unused]] ssize_t n = ::write(file_fd, head.text, head.length);
            backtrace_symbols_fd(frames, count, file_fd);
        }
        if (s.mirror) {
            [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, head.text, head.length);
            backtrace_symbols_fd(frames, count, STDERR_FILENO);
        }
    }
    std::signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so the raised one is delivered on return and
    // ends the process with the original signal as its cause.
    std::raise(sig);
}

void install_handlers() {
    g_previous_terminate = std::set_terminate(on_terminate);
    // Loads the unwinder now, so the handler's backtrace does not allocate.
    void* warm_up[1];
    backtrace(warm_up, 1);
    // The zone offset, until the first record refreshes it.
    local_time_text(std::chrono::system_clock::now());
    // A stack overflow leaves no room to run a handler, so SA_ONSTACK moves it to these 65536
    // bytes. The vector is static because the memory must outlive this call. sigaltstack applies
    // to the calling thread, here the one running setup.
    static std::vector<char> alt_stack(1 << 16);
    stack_t ss{};
    ss.ss_sp = alt_stack.data();
    ss.ss_size = alt_stack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        sigaction(sig, &sa, nullptr);
    }
}

std::string banner_runtime_line() {
    struct utsname u {};
    std::string os = "unknown OS";
    if (uname(&u) == 0) {
        os = std::string(u.sysname) + " " + u.release;
    }
    return "Runtime: C++ " + std::to_string(__cplusplus) + " (GCC " + std::to_string(__GNUC__) + "." +
           std::to_string(__GNUC_MINOR__) + "), OS: " + os + ", packaged build: " +
           (paths::is_packaged() ? "yes" : "no");
}

} // namespace

std::string format_line(std::string_view local_time_with_ms, Level level, std::string_view logger,
                        std::string_view message) {
    std::string out(local_time_with_ms);
    out += ' ';
    std::string name = level_name(to_spdlog(level));
    if (name.size() < 7) {
        name.append(7 - name.size(), ' ');
    }
    out += name;
    out += ' ';
    out += logger;
    out += ": ";
    out += message;
    return out;
}

// Lookup and insertion happen under one lock, so two threads asking for a new name get the same
// logger. It starts at info level, which drops Debug records.
std::shared_ptr<spdlog::logger> get(const std::string& name) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.loggers.find(name);
    if (it != s.loggers.end()) {
        return it->second;
    }
    auto logger = std::make_shared<spdlog::logger>(name, s.dist);
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    s.loggers.emplace(name, logger);
    return logger;
}

// The message is passed as an argument to "{}", not as the format string, so braces in it are
// written as they stand. Failures are swallowed, which lets error paths call this freely.
void log(const std::string& logger, Level level, std::string_view message) {
    try {
        get(logger)->log(to_spdlog(level), "{}", message);
    } catch (...) {
    }
}

void setup(const SetupOptions& options) {
    auto& s = state();
    try {
        // on_terminate compares against this to tell the main thread from others, so setup has to
        // run on the main thread.
        s.main_thread = std::this_thread::get_id();
        spdlog::set_level(spdlog::level::info);
        try {
            auto file = std::make_shared<RotatingFileSink>(paths::logs_dir() / "app.log");
            s.file = file;
            s.dist->add_sink(file);
        } catch (...) {
            // No log file: the program goes on without one, silently.
        }
        // The fcntl call checks that descriptor 2 is open at all; a program started without a
        // standard error stream gets no mirror.
        if (options.console_mirror && ::fcntl(STDERR_FILENO, F_GETFD) != -1) {
            s.mirror = true;
            s.dist->add_sink(std::make_shared<MirrorSink>(STDERR_FILENO));
        }
        // Taken before the buffers are swapped below, so original_stdout and original_stderr keep
        // reaching the real output.
        s.original_out = std::make_unique<std::ostream>(std::cout.rdbuf());
        s.original_err = std::make_unique<std::ostream>(std::cerr.rdbuf());
        if (options.capture_stdio) {
            s.out_writer = std::make_unique<LoggerWriter>("console", Level::Info);
            s.err_writer = std::make_unique<LoggerWriter>("console", Level::Error);
            s.saved_cout = std::cout.rdbuf(s.out_writer.get());
            s.saved_cerr = std::cerr.rdbuf(s.err_writer.get());
            s.saved_clog = std::clog.rdbuf(s.err_writer.get());
            // std::cerr flushes after every insertion, which would cut a printed
            // line into several records.
            s.cerr_unitbuf = (std::cerr.flags() & std::ios::unitbuf) != 0;
            std::cerr.unsetf(std::ios::unitbuf);
            // Nor may an error line flush a half-printed output line into a record of its own.
            s.cerr_tie = std::cerr.tie(nullptr);
        }
        platform::set_failure_hook(log_thread_failure);
        if (options.install_handlers) {
            install_handlers();
        }
        if (options.banner) {
            const std::string who = "tallyrook";
            info(who, std::string(60, '='));
            info(who, std::string(APP_NAME) + " " + APP_VERSION + " starting");
            info(who, banner_runtime_line());
            std::string data;
            try {
                data = paths::data_dir().string();
            } catch (const std::exception& exc) {
                // A data folder that cannot be determined is reported in the banner line itself
                // instead of cutting the banner short.
                data = std::string("unavailable (") + exc.what() + ")";
            }
            info(who, "Data dir: " + data);
        }
    } catch (...) {
        // The log must never stop the program from starting.
    }
}

// Pending text is flushed first, while the sinks are still attached; after set_sinks it would go
// nowhere. The signal handlers stay installed, but with file empty and mirror false they write
// nothing and just end the process.
void shutdown() {
    auto& s = state();
    if (s.out_writer) {
        s.out_writer->flush_pending();
    }
    if (s.err_writer) {
        s.err_writer->flush_pending();
    }
    if (s.saved_cout) {
        std::cout.rdbuf(s.saved_cout);
        s.saved_cout = nullptr;
    }
    if (s.saved_cerr) {
        std::cerr.rdbuf(s.saved_cerr);
        s.saved_cerr = nullptr;
        // Undoes the two changes setup made to std::cerr besides its buffer: flushing after
        // insertions and the tie to another stream.
        if (s.cerr_unitbuf) {
            std::cerr.setf(std::ios::unitbuf);
        }
        std::cerr.tie(s.cerr_tie);
    }
    if (s.saved_clog) {
        std::clog.rdbuf(s.saved_clog);
        s.saved_clog = nullptr;
    }
    platform::set_failure_hook(nullptr);
    s.dist->set_sinks({});
    s.file.reset();
    s.mirror = false;
    if (g_previous_terminate) {
        std::set_terminate(g_previous_terminate);
        g_previous_terminate = nullptr;
    }
}

std::ostream& original_stdout() {
    auto& s = state();
    return s.original_out ? *s.original_out : std::cout;
}

std::ostream& original_stderr() {
    auto& s = state();
    return s.original_err ? *s.original_err : std::cerr;
}

std::string describe_exception(const std::exception_ptr& error) {
    if (!error) {
        return "no exception";
    }
    try {
        // Rethrowing is the way to look inside an exception_ptr. A type not derived from
        // std::exception yields its type name alone: a thrown 42 gives "int".
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return demangle(typeid(e).name()) + ": " + e.what();
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? demangle(type->name()) : std::string("unknown exception");
    }
}

std::string stack_trace(int skip_frames) {
    void* frames[64];
    int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    std::string out = "Stack (most recent call first):";
    // Skipping 2 frames drops stack_trace and its direct caller, provided neither was inlined;
    // numbering still starts at #0.
    for (int i = skip_frames; i < count; ++i) {
        std::string line = symbols ? symbols[i] : "?";
        // "binary(mangled+0x1f) [0x...]": demangle the part in the parentheses.
        auto open = line.find('(');
        auto plus = line.find('+', open == std::string::npos ? 0 : open);
        // "app(_Z3foov+0x1f) [0x40]" becomes "app(foo()+0x1f) [0x40]". In "app(+0x1f)" the plus
        // follows the parenthesis directly, there is no name, and the line stays as it is.
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            std::string mangled = line.substr(open + 1, plus - open - 1);
            line = line.substr(0, open + 1) + demangle(mangled.c_str()) + line.substr(plus);
        }
        out += "\n  #" + std::to_string(i - skip_frames) + " " + line;
    }
    std::free(symbols);
    return out;
}

void log_exception(const std::string& logger, Level level, std::string_view headline,
                   const std::exception_ptr& error) {
    std::string message(headline);
    message += "\n";
    message += describe_exception(error);
    message += "\n";
    // This is the stack at the point of logging. For an exception already caught, as in
    // run_thread_guarded, the frames that threw it have been unwound.
    message += stack_trace(2);
    log(logger, level, message);
}

void log_thread_failure(std::string_view thread_name_text, const std::exception_ptr& error) {
    log_exception("tallyrook", Level::Error,
                  "Unhandled exception in thread '" +
                      (thread_name_text.empty() ? std::string("?") : std::string(thread_name_text)) + "'",
                  error);
}

void run_thread_guarded(const std::string& thread_name_text, const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        // Catching here keeps the exception from reaching std::terminate. An empty fn ends up here
        // too, since calling it throws std::bad_function_call.
        log_thread_failure(thread_name_text, std::current_exception());
    }
}

// Passing null turns the dialog off, as show_crash_dialog tests the pointer before calling it.
void set_crash_dialog_hook(CrashDialogHook hook) { g_crash_hook = hook; }

} // namespace tallyrook::core::applog
