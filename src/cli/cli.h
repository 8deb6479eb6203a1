#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// The command line of tallyrook-cli: a verb, positional arguments and options.
namespace tallyrook::cli {

// Bad usage: exit status 2, message on stderr.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A refused operation: exit status 1, message on stderr.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Args {
    std::vector<std::string> positional;
    std::multimap<std::string, std::string> options; // "--name" -> value ("" for flags)

    bool flag(const std::string& name) const { return options.count(name) > 0; }
    std::optional<std::string> option(const std::string& name) const;
    std::vector<std::string> all(const std::string& name) const;
};

// Splits argv after the verb; `valued` lists the options that take a value.
Args parse_args(const std::vector<std::string>& words, const std::vector<std::string>& valued);

// Bad usage unless every option given is one of `known`.
void require_known_options(const Args& args, const std::vector<std::string>& known);

// A whole number above zero typed on the command line (an id, a limit);
// anything else is bad usage naming `what`.
long long parse_positive(const std::string& text, const std::string& what);

// Where results go. Standard output is held until the command has finished,
// so that a command whose data could not be read prints the reason instead
// of an answer that looks like an empty shop (the diagnostic log has taken
// std::cout; err() is the terminal's standard error).
std::ostream& out();
std::ostream& err();
void flush_output();
void discard_output();

// JSON string literal of a UTF-8 text.
std::string json_quote(const std::string& text);

int cmd_info(const std::vector<std::string>& words);
int cmd_product(const std::vector<std::string>& words);
int cmd_sell(const std::vector<std::string>& words);
int cmd_void(const std::vector<std::string>& words);
int cmd_history(const std::vector<std::string>& words);
int cmd_backup(const std::vector<std::string>& words);
int cmd_backups(const std::vector<std::string>& words);
int cmd_restore(const std::vector<std::string>& words);
int cmd_import(const std::vector<std::string>& words);
int cmd_template(const std::vector<std::string>& words);
int cmd_invoice(const std::vector<std::string>& words);
int cmd_invoices(const std::vector<std::string>& words);
int cmd_customer(const std::vector<std::string>& words);
int cmd_customers(const std::vector<std::string>& words);
int cmd_report(const std::vector<std::string>& words);
int cmd_demo_data(const std::vector<std::string>& words);
int cmd_settings(const std::vector<std::string>& words);

} // namespace tallyrook::cli
