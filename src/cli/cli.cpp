/*
 * Turns a command's words into positional arguments and options, checks them, and holds the
 * command's printed text back until it is released. Text written to out() collects in one static
 * buffer shared by the whole program; flush_output sends it to the original standard output and
 * empties the buffer, while discard_output drops it. Text for err() does not pass through that
 * buffer. Wrong usage is reported by throwing UsageError.
 */
#include "cli.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include <nlohmann/json.hpp>

#include "storage/applog.h"

namespace tallyrook::cli {

// For a repeated option the standard leaves open which value find returns; all() gives each value
// in the order typed.
std::optional<std::string> Args::option(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<std::string> Args::all(const std::string& name) const {
    std::vector<std::string> values;
    auto [begin, end] = options.equal_range(name);
    for (auto it = begin; it != end; ++it) {
        values.push_back(it->second);
    }
    return values;
}

Args parse_args(const std::vector<std::string>& words, const std::vector<std::string>& valued) {
    Args args;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // A bare "--" and words with a single dash, such as "-5", fail this test and become
        // positional arguments.
        if (w.size() > 2 && w.rfind("--", 0) == 0) {
            std::string name = w;
            std::string value;
            // The split is at the first '=', so "--name=A=B" gives the name "--name" and the value
            // "A=B".
            auto eq = w.find('=');
            bool has_inline = eq != std::string::npos;
            if (has_inline) {
                name = w.substr(0, eq);
                value = w.substr(eq + 1);
            }
            bool takes_value = std::find(valued.begin(), valued.end(), name) != valued.end();
            if (takes_value && !has_inline) {
                if (i + 1 >= words.size()) {
                    throw UsageError("option " + name + " needs a value");
                }
                // The next word is taken whatever it looks like: "--name --json" stores "--json"
                // as the name.
                value = words[++i];
            } else if (!takes_value && has_inline) {
                throw UsageError("option " + name + " takes no value");
            }
            args.options.emplace(name, value);
        } else {
            args.positional.push_back(w);
        }
    }
    return args;
}

void require_known_options(const Args& args, const std::vector<std::string>& known) {
    for (const auto& [name, value] : args.options) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            throw UsageError("unknown option " + name);
        }
    }
}

long long parse_positive(const std::string& text, const std::string& what) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "12x" reads 12 and is refused
    // by the end check; overflow shows up in ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value <= 0) {
        throw UsageError(what + " must be a whole number above zero, not '" + text + "'");
    }
    return value;
}

std::ostringstream& output_buffer() {
    static std::ostringstream buffer;
    return buffer;
}

std::ostream& out() { return output_buffer(); }

void flush_output() {
    core::applog::original_stdout() << output_buffer().str();
    core::applog::original_stdout().flush();
    discard_output();
}

void discard_output() {
    // str() replaces the text but leaves the stream's error flags, which clear() resets.
    output_buffer().str({});
    output_buffer().clear();
}
std::ostream& err() { return core::applog::original_stderr(); }

std::string json_quote(const std::string& text) {
    // Invalid UTF-8 is replaced instead of making dump throw.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace tallyrook::cli
