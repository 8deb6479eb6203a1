#pragma once

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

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
    // An anonymous in-memory file: nothing on disk to leave behind.
    const int out_fd = ::memfd_create("tallyrook-pdf-out", MFD_CLOEXEC);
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

// A line with its ends trimmed and every run of blanks closed up to one space.
// poppler's -layout mode pads columns with spaces, and how many depends on the
// widths of the glyphs: a test compares the words and their order on a line,
// never the padding between them.
inline std::string squeeze_spaces(const std::string& line) {
    std::string out;
    for (char c : line) {
        const bool blank = c == ' ' || c == '\t' || c == '\f' || c == '\r';
        if (!blank) {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// The non-empty lines of extracted text, squeezed.
inline std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (std::string squeezed = squeeze_spaces(line); !squeezed.empty()) {
            lines.push_back(std::move(squeezed));
        }
    }
    return lines;
}

// The squeezed lines of extracted text that contain `needle`.
inline std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
    std::vector<std::string> out;
    for (auto& line : text_lines(text)) {
        if (line.find(needle) != std::string::npos) {
            out.push_back(std::move(line));
        }
    }
    return out;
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

// One line of pdffonts per font of the document, the table's header left out.
inline std::vector<std::string> pdf_font_rows(const std::filesystem::path& pdf) {
    std::vector<std::string> rows;
    std::istringstream in(pdf_fonts(pdf));
    for (std::string line; std::getline(in, line);) {
        if (line.size() >= 6 && line.rfind("name", 0) != 0 && line[0] != '-') {
            rows.push_back(line);
        }
    }
    return rows;
}

// Every font the document draws with travels inside it as a subset with a
// Unicode map (pdffonts' emb, sub and uni all "yes"): any reader shows the
// same letters and copies the same text, whatever fonts its machine has.
inline void expect_fonts_embedded(const std::filesystem::path& pdf) {
    const auto rows = pdf_font_rows(pdf);
    EXPECT_FALSE(rows.empty()) << pdf_fonts(pdf);
    for (const auto& row : rows) {
        EXPECT_NE(row.find("yes yes yes"), std::string::npos) << row;
    }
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

// A word of the document with its left and right edge, as poppler places it
// (in points from the top-left corner).
struct Word {
    std::string text;
    double x_min;
    double x_max;
    double y_min;
};

inline std::vector<Word> pdf_words(const std::filesystem::path& pdf) {
    const std::string html = run_program({"pdftotext", "-bbox", "-enc", "UTF-8", pdf.string(), "-"}).out;
    std::vector<Word> words;
    const auto attribute = [&](std::size_t from, const char* name) {
        const std::size_t at = html.find(std::string(name) + "=\"", from);
        return std::stod(html.substr(at + std::strlen(name) + 2));
    };
    for (std::size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        const std::size_t open = html.find('>', at) + 1;
        const std::size_t close = html.find("</word>", open);
        std::string text = html.substr(open, close - open);
        for (const auto& [entity, letter] : {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}) {
            for (std::size_t e = text.find(entity); e != std::string::npos; e = text.find(entity, e + 1)) {
                text.replace(e, std::strlen(entity), letter);
            }
        }
        words.push_back({text, attribute(at, "xMin"), attribute(at, "xMax"), attribute(at, "yMin")});
    }
    return words;
}

// Pixels per millimetre at a resolution.
inline double px_per_mm(int dpi) {
    return dpi / 25.4;
}

} // namespace tallyrook::test
