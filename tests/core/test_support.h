#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "storage/paths.h"

namespace tallyrook::test {

// Sets an environment variable for one scope, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallyrook-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Everything one test writes, in one folder removed afterwards: a fresh data
// folder, which the core's data-folder override points at, and beside it the
// system temporary folder (TMPDIR) for the test's life, so temporary invoices,
// exports and whatever a child program writes go with the test too.
class TempDataDir {
public:
    TempDataDir() {
        std::filesystem::create_directory(path_);
        std::filesystem::create_directory(temp_);
        core::paths::set_data_dir(path_);
    }
    ~TempDataDir() { core::paths::set_data_dir(std::nullopt); }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    // The data folder.
    const std::filesystem::path& path() const { return path_; }
    // The system temporary folder while the object lives.
    const std::filesystem::path& temp() const { return temp_; }

private:
    // Members end in reverse order: TMPDIR is restored before the folder goes.
    TempDir root_;
    std::filesystem::path path_ = root_.path() / "data";
    std::filesystem::path temp_ = root_.path() / "tmp";
    ScopedEnv tmpdir_{"TMPDIR", temp_.string()};
};

// Whether the C library can put the process in `zone`. A named zone
// ("Asia/Dhaka") needs its file from tzdata; POSIX zone texts ("UTC-6",
// "<+06>-6") carry their offset and need none.
inline bool zone_installed(const std::string& zone) {
    std::string name = zone.starts_with(':') ? zone.substr(1) : zone;
    if (name.find_first_of("0123456789<") != std::string::npos) {
        return true;
    }
    const char* dir = std::getenv("TZDIR");
    return std::filesystem::is_regular_file(std::filesystem::path(dir != nullptr ? dir : "/usr/share/zoneinfo") / name);
}

// Puts the process in a time zone for one scope, then restores the previous
// zone. Without the zone's data the C library silently falls back to UTC,
// which would show up as a wrong hour far from the cause: a zone that is not
// installed throws instead, naming the package that brings it.
class ScopedZone {
public:
    explicit ScopedZone(const std::string& zone) : env_("TZ", check(zone)) { ::tzset(); }

private:
    static std::string check(const std::string& zone) {
        if (!zone_installed(zone)) {
            throw std::runtime_error("time zone " + zone + " is not installed (package tzdata)");
        }
        return zone;
    }
    struct Retzset {
        ~Retzset() { ::tzset(); }
    };
    // Members end in reverse order: env_ restores TZ, then the zone is re-read.
    Retzset retzset_;
    ScopedEnv env_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& data) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace tallyrook::test
