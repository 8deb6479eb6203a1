#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "documents/image.h"

extern char** environ;

// Reads PDFs back with poppler's command-line tools, so tests check what a real
// reader sees rather than our own bytes.
namespace tallyrook::test {

struct ProgramResult {
    int status = -1;
    std::string out;
};

// Runs a program from an argument vector (no shell), standard output captured.
inline ProgramResult run_program(const std::vector<std::string>& args) {
    char name[] = "/tmp/tallyrook-pdf-out-XXXXXX";
    const int out_fd = ::mkstemp(name);
    ::unlink(name);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& arg : copy) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ProgramResult result;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::lseek(out_fd, 0, SEEK_SET);
    char buffer[8192];
    ssize_t n = 0;
    while ((n = ::read(out_fd, buffer, sizeof buffer)) > 0) {
        result.out.append(buffer, static_cast<size_t>(n));
    }
    ::close(out_fd);
    return result;
}

// The text of the document; pages are separated by form feeds.
inline std::string pdf_text(const std::filesystem::path& pdf, bool layout = false) {
    std::vector<std::string> args = {"pdftotext"};
    if (layout) {
        args.push_back("-layout");
    }
    args.insert(args.end(), {"-enc", "UTF-8", pdf.string(), "-"});
    return run_program(args).out;
}

inline std::vector<std::string> pdf_pages_text(const std::filesystem::path& pdf, bool layout = false) {
    std::vector<std::string> pages;
    const std::string all = pdf_text(pdf, layout);
    size_t start = 0;
    for (size_t ff = all.find('\f'); ff != std::string::npos; ff = all.find('\f', start)) {
        pages.push_back(all.substr(start, ff - start));
        start = ff + 1;
    }
    return pages;
}

inline std::string pdf_fonts(const std::filesystem::path& pdf) {
    return run_program({"pdffonts", pdf.string()}).out;
}

// A field of pdfinfo ("Pages", "Title", ...), or "" when absent.
inline std::string pdf_info(const std::filesystem::path& pdf, const std::string& field) {
    const std::string out = run_program({"pdfinfo", pdf.string()}).out;
    const std::string key = field + ":";
    for (size_t pos = 0; pos < out.size();) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) {
            end = out.size();
        }
        const std::string line = out.substr(pos, end - pos);
        if (line.rfind(key, 0) == 0) {
            const size_t value = line.find_first_not_of(' ', key.size());
            return value == std::string::npos ? "" : line.substr(value);
        }
        pos = end + 1;
    }
    return "";
}

inline int pdf_page_count(const std::filesystem::path& pdf) {
    const std::string pages = pdf_info(pdf, "Pages");
    return pages.empty() ? -1 : std::atoi(pages.c_str());
}

// One page rendered by poppler at `dpi`.
inline core::image::Image render_page(const std::filesystem::path& pdf, int page, int dpi) {
    const std::filesystem::path prefix = pdf.parent_path() / ("render-" + std::to_string(page));
    const std::string number = std::to_string(page);
    run_program({"pdftoppm", "-png", "-r", std::to_string(dpi), "-f", number, "-l", number, "-singlefile",
                 pdf.string(), prefix.string()});
    std::filesystem::path png = prefix;
    png += ".png";
    core::image::Image image = core::image::decode_file(png);
    std::filesystem::remove(png);
    return image;
}

// Pixels per millimetre at a resolution.
inline double px_per_mm(int dpi) {
    return dpi / 25.4;
}

} // namespace tallyrook::test
