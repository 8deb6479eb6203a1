#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Voiding a whole invoice: the stock goes back, one VOID history row per
// returned item is written and the invoice is marked VOIDED, all in one
// transaction. Nothing is deleted; every figure leaves voided invoices out
// through the two filters below.
namespace tallyrook::core::invoice_void {

inline constexpr const char* ACTIVE = "ACTIVE";
inline constexpr const char* VOIDED = "VOIDED";

// The longest reason accepted, in characters, after cleaning.
inline constexpr std::size_t MAX_REASON_LEN = 200;

// A refusal written for the user; its message is shown unchanged.
class VoidError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Filter conditions to place into a query, for the alias the query gives the
// table (a plain SQL identifier; anything else throws std::invalid_argument).
//
// ACTIVE_INVOICE_SQL: the invoice row is ACTIVE.
// SALE_NOT_VOIDED_SQL: no VOIDED invoice owns the sales row. A NOT EXISTS
// sub-query, so legacy rows whose invoice_id is null still pass; the
// sub-query calls `invoices` "v_inv", which callers must not use themselves.
std::string ACTIVE_INVOICE_SQL(std::string_view alias = "invoices");
std::string SALE_NOT_VOIDED_SQL(std::string_view alias = "sales");

struct VoidPreviewItem {
    long long product_id = 0;
    std::string product_name; // current name, or "(deleted product #{id})"
    long long quantity = 0;
    bool exists = false;      // the product row still exists
    bool archived = false;    // false when it no longer exists
};

// What a void would do, for the confirmation.
struct VoidPreview {
    std::string invoice_number; // empty when the invoice has none
    double total_amount = 0.0;
    std::string status;
    std::vector<VoidPreviewItem> items; // item id order
};

struct RestoredItem {
    long long product_id = 0;
    std::string product_name;
    long long quantity = 0; // units returned
    long long old_quantity = 0;
    long long new_quantity = 0;
};

struct VoidResult {
    std::string invoice_number;        // or "#{invoice_id}" when it has none
    std::vector<RestoredItem> restored; // item id order
    std::vector<long long> skipped;     // products gone, nothing returned
    std::string voided_at;              // UTC "YYYY-MM-DD HH:MM:SS"
};

// White space runs made one space, the ends trimmed: the reason as stored and
// as counted against MAX_REASON_LEN.
std::string clean_reason(std::string_view reason);

// Reads only. Throws VoidError "This invoice no longer exists." for an
// unknown id; database errors pass through.
VoidPreview get_void_preview(long long invoice_id);

// Voids the invoice. Refusals throw VoidError with nothing changed; any other
// error is thrown after the whole transaction was rolled back.
VoidResult void_invoice(long long invoice_id, std::string_view reason);

} // namespace tallyrook::core::invoice_void
