/*
 * Rewrites stored text to NFC one column at a time and finds the product and customer rows that
 * come to share a comparison form because of it. The duplicate search runs first, on the untouched
 * rows, and predicts the outcome by normalising in memory; the rewrite then reads each listed
 * column, collects the values that differ and updates those rows by rowid. Tables and columns
 * missing from the file are skipped, so a partial or old schema is accepted. Both halves fill one
 * NormalizeReport, which the formatting functions turn into readable text.
 */
#include "storage/db_normalize.h"

#include <algorithm>
#include <map>
#include <set>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "storage/text.h"

namespace tallyrook::core::db {

namespace {

// Wraps the name in double quotes and doubles each quote inside it, as SQL requires: a"b becomes
// "a""b".
std::string quote_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

// Python's str.isspace(): the White_Space property plus the four information
// separators U+001C..U+001F.
bool is_space(UChar32 c) {
    return u_isUWhiteSpace(c) || (c >= 0x1C && c <= 0x1F);
}

// Comparison form of the duplicate rules: lower-cased, trimmed, inner runs of
// white space reduced to one space. Deliberately without NFC, so the caller
// can compare the forms before and after normalisation.
std::string squash(std::string_view value) {
    icu::UnicodeString lowered =
        icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<int32_t>(value.size())));
    lowered.toLower();
    icu::UnicodeString out;
    bool pending_space = false;
    // Steps by code point, not by UTF-16 unit, so a surrogate pair is read and appended whole.
    for (int32_t i = 0; i < lowered.length(); i = lowered.moveIndex32(i, 1)) {
        const UChar32 c = lowered.char32At(i);
        if (is_space(c)) {
            // White space is only remembered here and written before the next visible character.
            // Leading space is dropped because out is still empty, and trailing space because no
            // character follows: "  Red   Tea " gives "red tea".
            pending_space = !out.isEmpty();
            continue;
        }
        if (pending_space) {
            out.append(static_cast<UChar>(' '));
            pending_space = false;
        }
        out.append(c);
    }
    std::string result;
    out.toUTF8String(result);
    return result;
}

// Null becomes an empty string and a blob's bytes are taken as they are, so a null category and an
// empty one fall under the same key.
std::string text_or_empty(const Value& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_blob()) {
        const Blob& b = value.as_blob();
        return std::string(b.begin(), b.end());
    }
    return value.as_text();
}

// Groups rows by the form they will have after NFC and collects the distinct forms they have
// before it. A group with two or more earlier forms exists only because of the normalisation.
// Example: "Café" with a composed é and "Café" with e plus a combining accent share one key but
// have two raw forms, so they are reported; "Tea" and "tea" already share one raw form, so they
// are not.
std::vector<DuplicateGroup> duplicates_created_by_nfc(sqlite3* connection, const std::set<std::string>& tables) {
    std::vector<DuplicateGroup> groups;

    if (tables.contains("products")) {
        const auto columns = column_names(connection, "products");
        if (columns.contains("product_name")) {
            // Old files may lack the optional columns; the fragments are fixed texts.
            const std::string sql =
                std::string("SELECT id, product_name, ") + (columns.contains("category") ? "category" : "NULL") + ", " +
                (columns.contains("is_archived") ? "is_archived" : "0") + " FROM products ORDER BY id";
            struct Bucket {
                DuplicateGroup group;
                // Name and category are compared as a pair, so a difference in the category's
                // encoding alone is enough to report the group.
                std::set<std::pair<std::string, std::string>> raw_forms;
            };
            std::vector<Bucket> buckets;
            std::map<std::pair<std::string, std::string>, std::size_t> index;
            Statement statement(connection, sql);
            while (statement.step()) {
                const Row row = statement.row();
                const std::string name = text_or_empty(row.at(1));
                const std::string category = text_or_empty(row.at(2));
                std::pair<std::string, std::string> key{squash(text::nfc(name)), squash(text::nfc(category))};
                // The map stores a position in the vector, which stays valid when the vector
                // grows. For a new key, buckets.size() is the position the bucket pushed below
                // will take.
                auto [it, inserted] = index.try_emplace(key, buckets.size());
                if (inserted) {
                    Bucket bucket;
                    bucket.group.table = "products";
                    bucket.group.name = key.first;
                    // Set for every product group, even when the category column is missing: the
                    // NULL selected in its place becomes an empty string.
                    bucket.group.category = key.second;
                    buckets.push_back(std::move(bucket));
                }
                // Taken after the push_back above, which may move the elements and would leave an
                // earlier reference dangling.
                Bucket& bucket = buckets[it->second];
                bucket.raw_forms.emplace(squash(name), squash(category));
                // A null is_archived counts as active.
                bucket.group.members.push_back(
                    DuplicateMember{row.integer(0), row.opt_integer(3).value_or(0) != 0, std::nullopt});
            }
            for (Bucket& bucket : buckets) {
                if (bucket.raw_forms.size() > 1) {
                    groups.push_back(std::move(bucket.group));
                }
            }
        }
    }

    if (tables.contains("customers")) {
        const auto columns = column_names(connection, "customers");
        if (columns.contains("name")) {
            // Archived customers are left out by the query when the column exists, whereas
            // archived products are kept and flagged.
            const std::string sql = std::string("SELECT id, name, ") + (columns.contains("phone") ? "phone" : "NULL") +
                                    " FROM customers" +
                                    (columns.contains("is_archived") ? " WHERE is_archived = 0" : "") + " ORDER BY id";
            struct Bucket {
                DuplicateGroup group;
                std::set<std::string> raw_forms;
            };
            std::vector<Bucket> buckets;
            // The name alone is the key; the phone is carried along only to tell the members apart
            // in the report.
            std::map<std::string, std::size_t> index;
            Statement statement(connection, sql);
            while (statement.step()) {
                const Row row = statement.row();
                const std::string name = text_or_empty(row.at(1));
                std::string key = squash(text::nfc(name));
                auto [it, inserted] = index.try_emplace(key, buckets.size());
                if (inserted) {
                    Bucket bucket;
                    bucket.group.table = "customers";
                    bucket.group.name = key;
                    buckets.push_back(std::move(bucket));
                }
                Bucket& bucket = buckets[it->second];
                bucket.raw_forms.insert(squash(name));
                std::optional<std::string> phone;
                // A null phone stays unset instead of becoming empty text, because to_string
                // prints the two differently.
                if (!row.is_null(2)) {
                    phone = text_or_empty(row.at(2));
                }
                bucket.group.members.push_back(DuplicateMember{row.integer(0), false, std::move(phone)});
            }
            for (Bucket& bucket : buckets) {
                if (bucket.raw_forms.size() > 1) {
                    groups.push_back(std::move(bucket.group));
                }
            }
        }
    }
    return groups;
}

} // namespace

// ---- Text normalisation ----

bool NormalizeReport::any_changed() const {
    // The list also holds columns with a count of 0, so its being non-empty proves nothing.
    return std::any_of(changed.begin(), changed.end(), [](const auto& entry) { return entry.second > 0; });
}

// Returns 0 both for a column that needed no rewrite and for one that is not in the report.
long long NormalizeReport::count(std::string_view table_column) const {
    for (const auto& [key, value] : changed) {
        if (key == table_column) {
            return value;
        }
    }
    return 0;
}

std::string changed_text(const NormalizeReport& report) {
    std::string out;
    for (const auto& [key, value] : report.changed) {
        if (value > 0) {
            out += (out.empty() ? "" : ", ") + key + "=" + std::to_string(value);
        }
    }
    return out;
}

// Customers are listed with their phone, other rows with their archived state, for example:
// customers "anna": #2 (phone 555), #5 (no phone).
std::string to_string(const DuplicateGroup& group) {
    std::string out = group.table + " \"" + group.name + "\"";
    if (group.category) {
        out += " / category \"" + *group.category + "\"";
    }
    out += ":";
    bool first = true;
    for (const DuplicateMember& member : group.members) {
        out += first ? " #" : ", #";
        out += std::to_string(member.id);
        if (group.table == "customers") {
            out += member.phone ? " (phone " + *member.phone + ")" : " (no phone)";
        } else {
            out += member.is_archived ? " (archived)" : " (active)";
        }
        first = false;
    }
    return out;
}

NormalizeReport normalize_stored_text(sqlite3* connection) {
    NormalizeReport report;
    const std::set<std::string> tables = table_names(connection);
    // Taken before any rewrite: afterwards the forms that differed are gone.
    report.duplicates = duplicates_created_by_nfc(connection, tables);

    // Column names are looked up once per table, although a table such as customers appears
    // several times in the list.
    std::map<std::string, std::set<std::string>> columns_of;
    for (const auto& [table_view, column_view] : V11_NFC_COLUMNS) {
        const std::string table(table_view);
        const std::string column(column_view);
        if (!tables.contains(table)) {
            continue;
        }
        auto found = columns_of.find(table);
        if (found == columns_of.end()) {
            found = columns_of.emplace(table, column_names(connection, table)).first;
        }
        if (!found->second.contains(column)) {
            continue;
        }
        // The identifiers come from V11_NFC_COLUMNS, never from input.
        const std::string qt = quote_identifier(table);
        const std::string qc = quote_identifier(column);
        // Collected in full before any update, and the reading statement is closed by its scope,
        // so the table is not modified while a query is still walking it.
        std::vector<std::pair<long long, std::string>> rewrites;
        {
            Statement read(connection, "SELECT rowid, " + qc + " FROM " + qt + " WHERE " + qc + " IS NOT NULL");
            while (read.step()) {
                const Row row = read.row();
                // SQLite lets a column hold values of other types; blobs and numbers are left as
                // they are.
                if (!row.at(1).is_text()) {
                    continue;
                }
                const std::string stored = row.text(1);
                std::string normalized = text::nfc(stored);
                // Only rows whose bytes differ are written, so the reported count is of real
                // changes and a second run finds nothing left to rewrite.
                if (normalized != stored) {
                    rewrites.emplace_back(row.integer(0), std::move(normalized));
                }
            }
        }
        if (!rewrites.empty()) {
            Statement write(connection, "UPDATE " + qt + " SET " + qc + " = ? WHERE rowid = ?");
            for (const auto& [rowid, normalized] : rewrites) {
                write.execute({normalized, rowid});
            }
        }
        report.changed.emplace_back(table + "." + column, static_cast<long long>(rewrites.size()));
    }
    return report;
}

} // namespace tallyrook::core::db
