/*
 * Turns customer data into files: a CSV or PDF list of many customers, and a PDF profile of one.
 * The list writers take rows the caller already has; for a profile, load_profile gathers the
 * customer, figures and invoices first, and write_profile_pdf only draws them. Timestamps are
 * stored in UTC and shown in local time through shared helpers. PDF code draws from top to bottom
 * at the document's current position, with a font and colour that stay in force, so each helper
 * sets what it needs and leaves the position ready for the next.
 */
#include "documents/customer_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "documents/pdf.h"
#include "storage/clock.h"
#include "storage/currency.h"
#include "storage/text.h"
#include "storage/time_utils.h"

namespace tallyrook::core::customer_export {

namespace {

namespace cdb = customers_db;
using pdf::Align;
using pdf::Rgb;
using pdf::Style;

// Both month arrays are indexed by tm_mon, which counts from 0, so January must stay first.
constexpr std::array<const char*, 12> MONTHS_SHORT = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> MONTHS_LONG = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};

// Shown in place of a missing value in the profile; the lists leave such cells empty.
const char* const DASH = "\u2014";
const char* const AUTHOR = "Tallyrook";

constexpr Rgb TITLE_COLOR{26, 29, 46};
constexpr Rgb MUTED_COLOR{90, 96, 112};
constexpr Rgb HEADER_FILL{31, 106, 165};
constexpr Rgb STRIPE_FILL{248, 248, 248};

// The optional must hold a value: it is dereferenced without a test, and both callers rule out
// absent and empty text first. The result is absent when the text does not parse or the moment
// does not fit a calendar date.
std::optional<std::tm> local_time(const std::optional<std::string>& utc_timestamp) {
    const auto moment = time_utils::parse_utc(text::trim(*utc_timestamp));
    if (!moment) {
        return std::nullopt;
    }
    const std::time_t seconds = clock::TimePoint::clock::to_time_t(*moment);
    std::tm local{};
    // glibc reads TZ once unless asked again.
    tzset();
    if (localtime_r(&seconds, &local) == nullptr) {
        return std::nullopt;
    }
    return local;
}

// For tm_mon 2, tm_mday 5, tm_year 124 and a time of 14:07 this gives "March 05, 2024 at 14:07";
// tm_year counts from 1900.
std::string long_form(const std::tm& local) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%s %02d, %04d at %02d:%02d",
                  MONTHS_LONG[static_cast<std::size_t>(local.tm_mon)], local.tm_mday, local.tm_year + 1900,
                  local.tm_hour, local.tm_min);
    return buffer.data();
}

// The current moment is turned into stored-timestamp text and parsed back, so the stamp gets the
// same local-time conversion and wording as any other date.
std::string generated_now() {
    return "Generated: " + long_datetime(time_utils::utc_text(clock::now()));
}

std::string or_empty(const std::optional<std::string>& value) {
    return value.value_or("");
}

// An empty string counts as missing here, unlike in or_empty, where the two simply look alike.
std::string or_dash(const std::optional<std::string>& value) {
    return value && !value->empty() ? *value : std::string(DASH);
}

const char* status_text(bool archived) {
    return archived ? "Archived" : "Active";
}

// The document heading both exports open with: the title, then the stamp.
void draw_heading(pdf::UnicodePDF& doc, const std::string& title, double gap_after) {
    doc.set_font(doc.family, Style::Bold, 18);
    doc.set_text_color(TITLE_COLOR);
    doc.cell(0, 9, title, Align::Left, pdf::Next::LineStart);
    doc.set_font(doc.family, Style::Regular, 9);
    doc.set_text_color(MUTED_COLOR);
    doc.cell(0, 5, generated_now(), Align::Left, pdf::Next::LineStart);
    doc.ln(gap_after);
}

// One line of the profile: a bold label and its wrapped value at the left,
// optionally a second pair at the right; the next line starts 1 mm below the
// lower of the two values.
void draw_info_line(pdf::UnicodePDF& doc, const std::string& label, const std::string& value,
                    const std::optional<std::pair<std::string, std::string>>& second) {
    // The four columns start at 0, 0.14, 0.53 and 0.70 of the usable width. Each start is the sum
    // of the widths before it, and the last column's 0.30 brings the total to 1, so changing one
    // width means moving the columns after it.
    constexpr double LINE_H = 5.5;
    const double u = doc.usable_w();
    const double left = doc.l_margin();
    const double top = doc.y();
    doc.set_text_color(TITLE_COLOR);

    doc.set_font(doc.family, Style::Bold, 10);
    doc.set_xy(left, top);
    doc.cell(0.14 * u, LINE_H, label);
    doc.set_font(doc.family, Style::Regular, 10);
    doc.set_xy(left + 0.14 * u, top);
    // multi_cell's result is used as the number of lines the value took, which gives the height of
    // the wrapped text.
    double bottom = top + doc.multi_cell(0.39 * u, LINE_H, value) * LINE_H;
    if (second) {
        doc.set_font(doc.family, Style::Bold, 10);
        // The wrapped value on the left has moved the position, so the right-hand pair goes back
        // to `top` explicitly.
        doc.set_xy(left + 0.53 * u, top);
        doc.cell(0.17 * u, LINE_H, second->first);
        doc.set_font(doc.family, Style::Regular, 10);
        doc.set_xy(left + 0.70 * u, top);
        // The taller side decides where the line ends. Three lines on the left and one on the
        // right put the bottom 16.5 below the top, and the next info line starts at 17.5.
        bottom = std::max(bottom, top + doc.multi_cell(0.30 * u, LINE_H, second->second) * LINE_H);
    }
    doc.set_xy(left, bottom + 1.0);
}

// u_isalnum covers letters and digits of all scripts, not just ASCII. Slashes, dots, colons and
// control characters fail the test, so a customer name cannot add a directory or an extension to
// the file name.
bool keeps_in_file_name(UChar32 c) {
    return u_isalnum(c) || c == ' ' || c == '_' || c == '-';
}

// Combining marks are not alphanumeric to u_isalnum, so they need this separate test.
bool is_mark(UChar32 c) {
    const auto category = static_cast<UCharCategory>(u_charType(c));
    return category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK || category == U_ENCLOSING_MARK;
}

} // namespace

// The date is the local day, which can differ from the stored one: 23:30 UTC on March 5 is "Mar
// 06" in a zone six hours ahead. Absent or empty input gives "Never".
std::string short_date(const std::optional<std::string>& utc_timestamp) {
    if (!utc_timestamp || utc_timestamp->empty()) {
        return "Never";
    }
    const auto local = local_time(utc_timestamp);
    if (!local) {
        // Text that cannot be converted is still shown, cut to the ten characters a YYYY-MM-DD
        // date takes. Counting code points keeps the cut from splitting a character.
        return text::first_code_points(*utc_timestamp, 10);
    }
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%s %02d, %04d", MONTHS_SHORT[static_cast<std::size_t>(local->tm_mon)],
                  local->tm_mday, local->tm_year + 1900);
    return buffer.data();
}

std::string long_datetime(const std::optional<std::string>& utc_timestamp) {
    if (!utc_timestamp || utc_timestamp->empty()) {
        return DASH;
    }
    const auto local = local_time(utc_timestamp);
    if (!local) {
        // Nineteen characters hold "YYYY-MM-DD HH:MM:SS", so an unconverted timestamp keeps its
        // date and time but loses any fraction or zone after them.
        return text::first_code_points(*utc_timestamp, 19);
    }
    return long_form(*local);
}

std::string plain_amount(double amount) {
    std::array<char, 64> buffer{};
    // to_chars ignores the locale, so the decimal sign is always a point, and it writes the
    // shortest text that reads back as the same double: 12.5 stays "12.5".
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), amount);
    std::string out = error == std::errc() ? std::string(buffer.data(), end) : std::string("0.0");
    // Integral values come out as "1250"; a spreadsheet and a reader of the
    // file should still see a decimal amount.
    if (out.find_first_of(".eEn") == std::string::npos) {
        // 1250 becomes "1250.0". The 'n' in the search set catches "inf" and "nan", which must not
        // get a decimal part.
        out += ".0";
    }
    return out;
}

// The first record is the heading row, so an empty customer list still yields one record. The
// cells of each customer must keep the order of the headings.
std::vector<csv::Record> list_csv_records(const std::vector<cdb::CustomerListEntry>& customers) {
    std::vector<csv::Record> records;
    records.reserve(customers.size() + 1);
    records.push_back(
        {"Name", "Phone", "Email", "Address", "Total Orders", "Lifetime Revenue", "Last Purchase", "Status"});
    for (const cdb::CustomerListEntry& c : customers) {
        // Revenue is a bare number here so that it can be calculated with; the PDF list uses the
        // formatted price instead.
        records.push_back({c.name, or_empty(c.phone), or_empty(c.email), or_empty(c.address),
                           std::to_string(c.total_orders), plain_amount(c.lifetime_spend), short_date(c.last_purchase),
                           status_text(c.is_archived)});
    }
    return records;
}

void write_list_csv(const std::filesystem::path& path, const std::vector<cdb::CustomerListEntry>& customers) {
    csv::write_file(path, list_csv_records(customers), true);
}

void write_list_pdf(const std::filesystem::path& path, const std::vector<cdb::CustomerListEntry>& customers) {
    pdf::UnicodePDF doc(pdf::Orientation::Portrait);
    doc.set_title("Customer Report");
    doc.set_author(AUTHOR);
    doc.add_page();
    draw_heading(doc, "Customer Report", 4);

    // Each row has six cells, matching the six headings, alignments and width fractions passed
    // below. A new column has to be added to all four, with the fractions still adding up to 1.
    std::vector<std::vector<pdf::TableCell>> rows;
    rows.reserve(customers.size());
    for (const cdb::CustomerListEntry& c : customers) {
        rows.push_back({c.name, or_empty(c.phone), or_empty(c.email), c.total_orders,
                        currency::format_price(c.lifetime_spend), status_text(c.is_archived)});
    }
    pdf::TableOptions options;
    options.aligns = {Align::Left, Align::Left, Align::Left, Align::Right, Align::Right, Align::Center};
    options.font_size = 9;
    options.line_h = 5;
    options.header_fill = HEADER_FILL;
    options.stripe_fill = STRIPE_FILL;
    pdf::draw_pdf_table(doc, {"Name", "Phone", "Email", "Orders", "Revenue", "Status"}, rows,
                        {0.21, 0.17, 0.25, 0.10, 0.16, 0.11}, options);
    // Drawing only builds the document; the path is first used here, after all content is in
    // place.
    doc.output(path);
}

// The customer is looked up first, and an unknown id returns before statistics or invoices are
// queried.
std::optional<Profile> load_profile(long long customer_id) {
    auto customer = cdb::db_get_customer(customer_id);
    if (!customer) {
        return std::nullopt;
    }
    return Profile{std::move(*customer), cdb::db_get_customer_stats(customer_id),
                   cdb::db_get_customer_invoices(customer_id)};
}

// Works only from the loaded profile and makes no database calls of its own.
void write_profile_pdf(const std::filesystem::path& path, const Profile& profile) {
    const cdb::Customer& c = profile.customer;
    const std::string title = "Customer Profile: " + c.name;
    pdf::UnicodePDF doc(pdf::Orientation::Portrait);
    doc.set_title(title);
    doc.set_author(AUTHOR);
    doc.add_page();
    draw_heading(doc, title, 5);

    draw_info_line(doc, "Phone:", or_dash(c.phone), std::make_pair(std::string("Email:"), or_dash(c.email)));
    draw_info_line(doc, "Address:", or_dash(c.address),
                   std::make_pair(std::string("Member since:"), short_date(c.created_at)));
    // Notes of nothing but spaces count as none, and the line is left out. Trimming serves only
    // this test; the notes are printed as stored.
    if (c.notes && !text::trim(*c.notes).empty()) {
        draw_info_line(doc, "Notes:", *c.notes, std::nullopt);
    }
    doc.ln(3);

    const cdb::CustomerStats& s = profile.stats;
    pdf::TableOptions figures;
    figures.aligns = {Align::Center, Align::Center, Align::Center, Align::Center};
    figures.font_size = 10;
    figures.header_fill = HEADER_FILL;
    // The figures table has a single row, so it is drawn without stripes.
    figures.stripe_fill = std::nullopt;
    const std::vector<std::vector<pdf::TableCell>> figure_row = {
        {s.total_orders, currency::format_price(s.lifetime_spend), currency::format_price(s.avg_order_value),
         short_date(s.last_purchase)}};
    pdf::draw_pdf_table(doc, {"Total Orders", "Lifetime Spend", "Avg Order Value", "Last Purchase"}, figure_row,
                        {0.25, 0.25, 0.25, 0.25}, figures);

    pdf::draw_pdf_section_title(doc, "Purchase History", 12);
    // Without invoices a sentence takes the table's place, so the section never shows a heading
    // row with nothing under it.
    if (profile.invoices.empty()) {
        doc.set_font(doc.family, Style::Regular, 10);
        doc.set_text_color(TITLE_COLOR);
        doc.cell(0, 6, "No purchase history.", Align::Left, pdf::Next::LineStart);
    } else {
        std::vector<std::vector<pdf::TableCell>> rows;
        rows.reserve(profile.invoices.size());
        for (const cdb::CustomerInvoice& inv : profile.invoices) {
            std::string number = or_dash(inv.invoice_number);
            // A voided invoice stays in the history with its date and total, and only its number
            // is marked, as in "17  (VOID)".
            if (inv.status == "VOIDED") {
                number += "  (VOID)";
            }
            rows.push_back({std::move(number), short_date(inv.created_at), inv.item_count,
                            currency::format_price(inv.total_amount)});
        }
        pdf::TableOptions history;
        // Font size and line height are not set here, so this table uses the defaults of
        // TableOptions. Its four width fractions add up to 1.
        history.aligns = {Align::Left, Align::Left, Align::Right, Align::Right};
        history.header_fill = HEADER_FILL;
        history.stripe_fill = STRIPE_FILL;
        pdf::draw_pdf_table(doc, {"Invoice #", "Date", "Items", "Total"}, rows, {0.34, 0.26, 0.14, 0.26}, history);
    }
    doc.output(path);
}

std::string profile_file_name(std::string_view customer_name) {
    // A vowel sign or hasanta stays with the letter it belongs to: without it
    // a Bengali name would turn into another word.
    std::string kept;
    bool after_kept = false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(customer_name.data());
    const auto length = static_cast<int32_t>(customer_name.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        // Moves i past one character and makes c negative for ill-formed UTF-8, so bad bytes are
        // dropped and the scan goes on after them.
        U8_NEXT(bytes, i, length, c);
        // A mark is kept only directly after a kept letter, digit or mark. When its base character
        // was dropped, or a space came before it, it goes too, as it would otherwise attach to the
        // wrong character.
        const bool keep = c >= 0 && (keeps_in_file_name(c) || (after_kept && is_mark(c)));
        if (keep) {
            kept.append(customer_name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
        after_kept = keep && (u_isalnum(c) || is_mark(c));
    }
    kept = text::trim(kept);
    // "A/B Ltd." gives "Customer_AB Ltd.pdf". A name with nothing left after filtering and
    // trimming gives "Customer_customer.pdf".
    return "Customer_" + (kept.empty() ? std::string("customer") : kept) + ".pdf";
}

} // namespace tallyrook::core::customer_export
