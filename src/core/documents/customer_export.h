#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/csv.h"
#include "records/customers_db.h"

// The files the customer register writes: the list as shown (CSV and a PDF
// report) and one customer's profile as a PDF, with the date forms they and
// the Customers page share. The window and tallyrook-cli write them through
// these functions, so both produce the same bytes for the same list.
namespace tallyrook::core::customer_export {

// A stored UTC timestamp in local time as "May 05, 2026"; "Never" when absent
// or empty; the first 10 characters of a text of no known form.
std::string short_date(const std::optional<std::string>& utc_timestamp);

// A stored UTC timestamp in local time as "May 05, 2026 at 14:30"; "—" when
// absent or empty; the first 19 characters of a text of no known form.
std::string long_datetime(const std::optional<std::string>& utc_timestamp);

// An amount for a spreadsheet: no currency sign or separators, the shortest
// decimal that reads back as the same double, always with a point (1250.0, 99.95).
std::string plain_amount(double amount);

inline constexpr const char* NO_DATA_TEXT = "No customers to export.";

// The CSV's records: the header row, then one row per customer in list order.
std::vector<csv::Record> list_csv_records(const std::vector<customers_db::CustomerListEntry>& customers);

// UTF-8 with a byte-order mark, CR LF, quoted only where needed. Throws on failure.
void write_list_csv(const std::filesystem::path& path,
                    const std::vector<customers_db::CustomerListEntry>& customers);

// The portrait "Customer Report". Throws on failure.
void write_list_pdf(const std::filesystem::path& path,
                    const std::vector<customers_db::CustomerListEntry>& customers);

// Everything the profile shows of one customer.
struct Profile {
    customers_db::Customer customer;
    customers_db::CustomerStats stats;
    std::vector<customers_db::CustomerInvoice> invoices; // newest first
};

// Reads the customer, its figures and its purchase history; absent when the
// customer does not exist (or cannot be read).
std::optional<Profile> load_profile(long long customer_id);

// The portrait "Customer Profile: {name}". Throws on failure.
void write_profile_pdf(const std::filesystem::path& path, const Profile& profile);

// "Customer_{name}.pdf" with the name reduced to its letters (with their
// vowel signs), digits, spaces, "_" and "-", trimmed; "customer" when nothing is left.
std::string profile_file_name(std::string_view customer_name);

} // namespace tallyrook::core::customer_export
