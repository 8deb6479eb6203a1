// tallyrook-cli: the shop's engine from the command line, on the same data
// folder as the window program (TALLYROOK_DATA_DIR moves it).
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "cli.h"
#include "storage/applog.h"
#include "storage/clock.h"
#include "storage/config.h"
#include "storage/db_connection.h"
#include "storage/time_utils.h"

namespace {

using tallyrook::cli::err;
using tallyrook::cli::out;

// Goes to out() when help is asked for and to err() when the command is missing or unknown. The
// text is kept by hand beside the table in run, so a command added there needs its entry here too.
const char* USAGE = R"(Usage: tallyrook-cli COMMAND [ARGS]

Commands:
  info [--json]      data folder, database, settings file, logs folder, resources, version,
                     schema level and the row count of each table
  product add --name NAME --selling PRICE [--category C] [--buying PRICE] [--quantity N]
                     add a product (the checks and messages of the Products page)
  product edit PRODUCT_ID [--name N] [--category C] [--buying P] [--selling P] [--quantity N]
                     change a product; options not given keep their stored values
  product archive|restore|delete PRODUCT_ID
                     hide, bring back, or permanently delete an archived product without sales
  product list [--archived] [--json]
                     active (or archived) products, newest first
  sell --item PRODUCT_ID:QUANTITY [--item ...] [--customer NAME --phone P --address A]
       [--delivery AMOUNT]
                     complete a sale at the current selling prices; prints the invoice
  void INVOICE_ID --reason TEXT [--dry-run]
                     void an invoice and return its stock (--dry-run: show what would happen)
  history [--product PRODUCT_ID] [--limit N] [--json]
                     stock changes, newest first
  history [--type TYPE] [--from YYYY-MM-DD --to YYYY-MM-DD] [--search TEXT]
          [--json | --csv OUT.csv | --pdf OUT.pdf]
                     the Inventory history page's list (newest 1000) and its exports
  customer add --name NAME [--phone P] [--email E] [--address A] [--notes N] [--json]
                     add a customer (refused when its phone or e-mail is already registered)
  customer edit CUSTOMER_ID [--name N] [--phone P] [--email E] [--address A] [--notes N]
                     change a customer; options not given keep their stored values
  customer archive|restore|delete CUSTOMER_ID
                     hide, bring back, or delete a customer without invoices
  customer list [--archived] [--search TEXT] [--json]
                     active (or archived) customers with their orders and spend
  customer show CUSTOMER_ID [--json]
                     one customer with its statistics and purchase history
  customers export --csv OUT | --pdf OUT [--archived] [--search TEXT]
                     write the customer list (active or archived, searched) as the Customers page does
  report [--period today|week|month|year|all|custom --from YYYY-MM-DD --to YYYY-MM-DD]
         [--json | --csv OUT.csv | --pdf OUT.pdf]
                     every figure of the Reports page (default period: all), or its CSV or PDF
  demo-data --products N --customers N --invoices N --days N [--seed S]
                     fill an empty data folder with a realistic shop
  backup             copy the live database into the Backups folder
  backups [--json]   the backups, newest first
  restore FILE       replace the live database with a backup (a safety copy is made first)
  import FILE [--mode skip|update|create] [--dry-run] [--errors OUT.csv] [--json]
                     import products from .csv or .xlsx: the preview, then the summary
  template OUT.xlsx  write the product import template
  invoice INVOICE_ID OUT.pdf [--void]
                     write an invoice as PDF (a voided one is stamped VOID; --void stamps any)
  invoices [--period today|week|month|all] [--search TEXT] [--no-voided] [--json]
                     the invoice history as the Invoices page lists it, newest first
  settings show [--json]
                     the company profile, currency, low-stock alert level and appearance
  settings set KEY VALUE
                     change one setting with the Settings page's checks; KEY is company_name,
                     company_address, company_phone, company_email, company_website, company_abn,
                     company_logo_path (an image file to import, or "" for none), currency_symbol
                     ($, £, €, ৳, ₹, ¥ or the currency's name), low_stock_threshold or theme
  help               this text

TALLYROOK_NOW="YYYY-MM-DD HH:MM:SS" (UTC) fixes the moment the command stamps.

Exit status: 0 success, 1 refused operation, 2 bad usage.
)";

// Finds the command named by the first word and returns its exit status. Usage errors and refusals
// thrown by a command are not caught here; they pass through to main, which turns them into a
// status and a message.
int run(const std::vector<std::string>& argv) {
    using Command = std::function<int(const std::vector<std::string>&)>;
    // The key is the exact word typed, so "backup" and "backups", or "invoice" and "invoices", are
    // separate commands and no abbreviation is accepted.
    const std::map<std::string, Command> commands = {
        {"info", tallyrook::cli::cmd_info},
        {"product", tallyrook::cli::cmd_product},
        {"sell", tallyrook::cli::cmd_sell},
        {"void", tallyrook::cli::cmd_void},
        {"history", tallyrook::cli::cmd_history},
        {"backup", tallyrook::cli::cmd_backup},
        {"backups", tallyrook::cli::cmd_backups},
        {"restore", tallyrook::cli::cmd_restore},
        {"import", tallyrook::cli::cmd_import},
        {"template", tallyrook::cli::cmd_template},
        {"invoice", tallyrook::cli::cmd_invoice},
        {"invoices", tallyrook::cli::cmd_invoices},
        {"customer", tallyrook::cli::cmd_customer},
        {"customers", tallyrook::cli::cmd_customers},
        {"report", tallyrook::cli::cmd_report},
        {"demo-data", tallyrook::cli::cmd_demo_data},
        {"settings", tallyrook::cli::cmd_settings},
    };
    // Help is answered before the table is consulted, without a log entry or a read of the
    // settings. An empty command line gets the same text but counts as bad usage, hence status 2
    // instead of 0.
    if (argv.empty() || argv[0] == "help" || argv[0] == "--help" || argv[0] == "-h") {
        (argv.empty() ? err() : out()) << USAGE;
        return argv.empty() ? 2 : 0;
    }
    auto it = commands.find(argv[0]);
    if (it == commands.end()) {
        err() << "tallyrook-cli: unknown command '" << argv[0] << "'\n" << USAGE;
        return 2;
    }
    // Only the command's name is logged, not its arguments, which may hold a customer's name,
    // phone or address.
    tallyrook::core::applog::info("cli", "[CLI] " + argv[0]);
    // Every command shows amounts in the shop's own currency.
    tallyrook::core::config::load_and_apply();
    // The command's own name is dropped: "void 12 --dry-run" hands cmd_void the words "12" and
    // "--dry-run".
    return it->second(std::vector<std::string>(argv.begin() + 1, argv.end()));
}

// Commands that only read: their neutral answers ("No products yet.", an
// empty report) would be untrue when the database could not be read.
bool reads_only(const std::vector<std::string>& argv) {
    // These count as readers whatever arguments follow. Main uses the answer to decide whether a
    // database failure after a normal return voids the output or only adds a warning, so a command
    // that changes the database must not be listed here.
    static const std::vector<std::string> readers = {"info", "history", "report", "backups", "invoice", "invoices"};
    if (argv.empty()) {
        return false;
    }
    if (std::find(readers.begin(), readers.end(), argv[0]) != readers.end()) {
        return true;
    }
    // The product and customer commands both read and write, so their second word decides:
    // "product list" counts as reading, "product edit" does not.
    const bool listing = argv.size() > 1 && (argv[1] == "list" || argv[1] == "show");
    return (argv[0] == "product" || argv[0] == "customer") && listing;
}

} // namespace

// Sets up the log, fixes the clock if asked, runs the command, then settles what the user sees.
// The exit status and the refusal text are held in variables until the database layer has been
// asked for a failure, because that failure can replace both.
int main(int argc, char** argv) {
    namespace applog = tallyrook::core::applog;
    // The same diagnostic log as the window program, without the console
    // mirror: the terminal shows the command's own output.
    applog::SetupOptions options;
    options.console_mirror = false;
    // Comes before the command runs because run and the handlers below write to this log.
    applog::setup(options);

    namespace db = tallyrook::core::db;
    // Leaves out the program's own name, so the command is word 0 for both run and reads_only.
    const std::vector<std::string> words(argv + 1, argv + argc);
    int status = 0;
    std::string refusal;
    try {
        // A fixed moment ("YYYY-MM-DD HH:MM:SS", UTC) for everything the command
        // stamps, so a saved file can be made again byte for byte.
        if (const char* now = std::getenv("TALLYROOK_NOW"); now != nullptr && *now != '\0') {
            // An unset or empty variable keeps the running clock. Text that cannot be parsed ends
            // in status 2 before any command has started, so nothing gets stamped with the wrong
            // moment.
            const auto moment = tallyrook::core::time_utils::parse_utc(now);
            if (!moment) {
                throw tallyrook::cli::UsageError("TALLYROOK_NOW must read YYYY-MM-DD HH:MM:SS (UTC)");
            }
            // Must happen before run, since the command takes its time stamps while it works.
            tallyrook::core::clock::set_fixed(*moment);
        }
        status = run(words);
    } catch (const tallyrook::cli::UsageError& e) {
        // Printed at once, unlike a refusal, because a database failure does not replace a usage
        // error.
        err() << "tallyrook-cli: " << e.what() << "\n";
        status = 2;
    } catch (const std::exception& e) {
        // Kept instead of printed: the check below may find that a database failure was the real
        // cause and put its message here.
        refusal = e.what();
        applog::error("cli", std::string("[CLI] ") + e.what());
        status = 1;
    }
    // A busy or damaged database makes the data-access functions answer
    // neutrally; the answer, or a refusal built on it ("Product #1 does not
    // exist."), gives way to the real reason. A change that was made and
    // confirmed stays confirmed, with the trouble as a warning.
    if (const auto failure = db::take_failure(); failure && status != 2) {
        const std::string message = db::failure_message(*failure);
        // With a failure recorded, "product list" that returned 0 loses its output and ends with
        // status 1, as does a refused "sell". A "sell" that returned 0 keeps its confirmation and
        // its status, and the failure is added as a warning.
        if (status == 1 || reads_only(words)) {
            // Drops what the command has written to out(), so an empty list does not appear beside
            // the reason it is empty.
            tallyrook::cli::discard_output();
            refusal = message;
            status = 1;
        } else {
            err() << "Warning: " << message << "\n";
        }
    }
    // Still empty after a success, after a usage error and after an unknown command, whose
    // messages have already been written.
    if (!refusal.empty()) {
        err() << refusal << "\n";
    }
    // Comes after the failure check because output that has already gone out could not be
    // discarded.
    tallyrook::cli::flush_output();
    // Closes the log last, after the final place in main that can write to it.
    applog::shutdown();
    return status;
}
