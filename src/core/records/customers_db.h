#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The customer register: the list with purchase figures, one customer, its
// statistics and purchase history, add / edit / archive / restore / delete, the
// duplicate check run before saving, the autocomplete list of the point of
// sale and the find-or-create rule that links a sale to a customer.
//
// No function throws: a failure is logged as "[CustomerDB] ERROR in
// {function}: {error}" and the neutral result is returned. Purchase figures
// count active invoices only; a voided invoice is still listed in the purchase
// history and still counts as invoice history.
namespace tallyrook::core::customers_db {

// A row of `customers`.
struct Customer {
    long long id = 0;
    std::string name;
    std::optional<std::string> phone;
    std::optional<std::string> email; // stored in lower case
    std::optional<std::string> address;
    std::optional<std::string> notes;
    bool is_archived = false;
    std::optional<std::string> created_at; // UTC "YYYY-MM-DD HH:MM:SS"
    std::optional<std::string> updated_at;
};

// A customer of the list with its purchase figures.
struct CustomerListEntry : Customer {
    long long total_orders = 0;
    double lifetime_spend = 0.0;
    std::optional<std::string> last_purchase; // absent without active invoices
};

struct CustomerStats {
    long long total_orders = 0;
    double lifetime_spend = 0.0;
    double avg_order_value = 0.0;
    std::optional<std::string> last_purchase;

    bool operator==(const CustomerStats&) const = default;
};

// One invoice of a customer's purchase history (voided ones included).
struct CustomerInvoice {
    long long id = 0;
    std::optional<std::string> invoice_number;
    double total_amount = 0.0;
    std::optional<std::string> created_at;
    std::string status; // "ACTIVE" or "VOIDED"
    long long item_count = 0;
};

// An entry of the point of sale's customer autocomplete.
struct CustomerSearchEntry {
    long long id = 0;
    std::string name;
    std::optional<std::string> phone;
    std::optional<std::string> address;
};

// Comparison key of a name: NFC, lower case, trimmed, inner white space runs
// made one space.
std::string normalized_name(std::string_view name);

// The phone text reduced to its digits, of any script and unconverted (Bengali
// digits stay Bengali digits).
std::string phone_digits(std::string_view phone);

// Active customers, or only the archived ones, by name (A-Z folded), each with
// its figures. A non-empty search (trimmed) keeps those whose name, phone or
// e-mail contains it as a LIKE pattern (ASCII case folded; % and _ typed by the
// user act as wildcards). Empty list on failure.
std::vector<CustomerListEntry> db_get_customers(const std::optional<std::string>& search = std::nullopt,
                                                bool archived_only = false);

// The ids of the customers db_get_customers lists, in its order (ties of a
// name: the older customer first), for a list that reads the entries a block
// at a time as they are shown. Empty list on failure.
std::vector<long long> db_find_customer_ids(const std::optional<std::string>& search = std::nullopt,
                                            bool archived_only = false);

// The entries of the given customers with their figures, in the order given;
// customers gone since are left out. Empty list on failure.
std::vector<CustomerListEntry> db_get_customers_by_ids(const std::vector<long long>& ids);

// Absent when not found or on failure.
std::optional<Customer> db_get_customer(long long customer_id);

// Zeros and absent on failure.
CustomerStats db_get_customer_stats(long long customer_id);

// Newest first; empty list on failure.
std::vector<CustomerInvoice> db_get_customer_invoices(long long customer_id);

// Every active customer by name (A-Z folded); empty list on failure.
std::vector<CustomerSearchEntry> db_get_customers_for_search();

// Inserts the customer in its stored form (trimmed; empty phone, e-mail,
// address and notes stored as null; e-mail in lower case) without any
// duplicate check. Returns the new id, or 0 on failure.
long long db_add_customer(const std::string& name, const std::string& phone, const std::string& email,
                          const std::string& address, const std::string& notes);

// Overwrites the five fields in stored form and stamps updated_at. True
// whenever the database raised no error, also when no row has that id.
bool db_update_customer(long long customer_id, const std::string& name, const std::string& phone,
                        const std::string& email, const std::string& address, const std::string& notes);

// Removes the row; false when invoices still refer to it (or on any failure).
// Callers check db_has_invoice_history first and archive instead.
bool db_delete_customer(long long customer_id);

bool db_archive_customer(long long customer_id);
bool db_unarchive_customer(long long customer_id);

// True when any invoice, of either status, refers to the customer.
bool db_has_invoice_history(long long customer_id);

// The first active customer (by id, `exclude_id` left out) whose e-mail equals
// the given one (trimmed, lower case) or, failing that, whose phone digits equal
// the given phone's. The name takes no part. Absent when none conflicts and on
// failure.
std::optional<long long> db_check_duplicate(const std::string& name,
                                            const std::optional<std::string>& phone = std::nullopt,
                                            const std::optional<std::string>& email = std::nullopt,
                                            std::optional<long long> exclude_id = std::nullopt);

struct AddCustomerOutcome {
    long long id = 0;                      // the new customer; 0 when not added
    std::optional<long long> duplicate_of; // the customer db_check_duplicate found
};

// Adds the customer unless db_check_duplicate finds one with its phone or
// e-mail, with the check and the insert in one write transaction, so that
// programs adding the same customer at once make one. Both members empty on
// failure.
AddCustomerOutcome db_add_customer_if_unique(const std::string& name, const std::string& phone,
                                             const std::string& email, const std::string& address,
                                             const std::string& notes);

// The customer a sale is linked to: the first active customer with the same
// phone digits, else the first with the same normalised name (its stored phone
// and address unchanged), else a new customer. Archived customers never match.
// Absent on failure.
std::optional<long long> db_find_or_create_customer(const std::string& name,
                                                    const std::optional<std::string>& phone = std::nullopt,
                                                    const std::optional<std::string>& address = std::nullopt);

} // namespace tallyrook::core::customers_db
