/*
 * Lays out a customer invoice as an A4 portrait PDF and hands it over as bytes, as a saved file or
 * as a temporary file for viewing. The page is built top to bottom by drawing functions that share
 * nothing but the document's cursor: each reads the current y as its start and leaves the cursor
 * where the next block begins. The fonts must be set up before the first page is added, because
 * the stamp and the page footer use them as well. The item table breaks pages by itself; elsewhere
 * the automatic break is on. Callers outside reach all of this through a single builder, so each
 * kind of output has the same layout.
 */
#include "documents/invoice_pdf.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "documents/image.h"
#include "documents/pdf.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "storage/currency.h"
#include "storage/text.h"

namespace tallyrook::core::invoice_pdf {

namespace fs = std::filesystem;
using pdf::Align;
using pdf::Next;
using pdf::Paint;
using pdf::Style;

namespace {

// Lengths are in millimetres and font sizes in points. The table, the tagline and the footer span
// this width from the left margin.
constexpr double USABLE_W = 174.0;
// The lowest y that table content may reach on a page 297 mm high. The table compares against it
// itself while the automatic break is off.
constexpr double BREAK_LINE = 297.0 - pdf::MARGIN_B;

// Masthead.
constexpr double RIGHT_BLOCK_X = 130.0;
// 130 + 62 puts the right edge at 192, the same edge the invoice date reaches with 160 + 32.
// Change one and the other no longer lines up.
constexpr double RIGHT_BLOCK_W = 62.0;
// Bottom of the last cell in the right block: "Total Due" has its amount at 28.5 with a height of
// 7, which gives 35.5. It must follow if those offsets change.
constexpr double RIGHT_BLOCK_H = 35.5;
constexpr double LEFT_BLOCK_W = 104.0;
constexpr double MASTHEAD_GAP_BELOW = 9.0;
constexpr std::pair<double, double> LOGO_BOX_WIDE{46.0, 17.0};
constexpr std::pair<double, double> LOGO_BOX_REGULAR{34.0, 22.0};
constexpr double LOGO_WIDE_ASPECT = 2.5;
constexpr double LOGO_GAP_BELOW = 3.5;
constexpr double NAME_START_SIZE = 22.0;
constexpr double NAME_MIN_SIZE = 11.0;
constexpr double NAME_SIZE_STEP = 0.5;
// Tied to the smallest size because the name is printed at that size whatever size it was wrapped
// at: 11 * 0.46 = 5.06 mm a line.
constexpr double NAME_LINE_H = NAME_MIN_SIZE * 0.46;
constexpr double DETAIL_LINE_H = 4.2;
constexpr std::array<double, 3> DETAIL_SIZES = {8.5, 8.0, 7.5};
// Used when the longest detail line fits at none of the sizes above; it is taken without
// measuring.
constexpr double DETAIL_MIN_SIZE = 7.0;

// Bill-to block.
constexpr double BILL_LEFT_W = 0.55 * USABLE_W;
constexpr double BILL_LINE_H = 4.8;
constexpr double BILL_GAP_BELOW = 8.0;

// Item table.
constexpr std::array<double, 5> COL_FRACS = {0.06, 0.42, 0.11, 0.205, 0.205};
constexpr std::array<const char*, 5> COL_HEADERS = {"#", "Item & Description", "Qty", "Rate", "Amount"};
constexpr std::array<Align, 5> COL_ALIGNS = {Align::Center, Align::Left, Align::Right, Align::Right, Align::Right};
constexpr double ITEM_LINE_H = 6.0;
constexpr double ROW_PAD = 3.0;
constexpr double CELL_INSET = 2.0;
constexpr double RULE_W = 0.15;
constexpr double TOTAL_ROW_H = 9.0;
constexpr double TOTALS_GAP_ABOVE = 5.0;
// Room asked for beyond the height of the totals before they may stay on the page. It has to cover
// the 5 mm gap above them, which leaves 3 mm free below.
constexpr double TOTALS_SPARE = 8.0;
constexpr double TABLE_GAP_BELOW = 10.0;

constexpr double FOOTER_FROM_BOTTOM = 12.0;
constexpr double FOOTER_LINE_H = 5.0;
constexpr double STAMP_SIZE = 72.0;
constexpr double PAGE_CENTRE_X = 105.0;
constexpr double PAGE_CENTRE_Y = 148.5;

// How one stamp word looks. The text is compared with the upper-cased watermark, so it must be
// written in capitals here.
struct StampLook {
    const char* text;
    pdf::Rgb color;
    double opacity;
};
constexpr std::array<StampLook, 4> STAMPS = {{{"PAID", {22, 163, 74}, 0.08},
                                              {"UNPAID", {202, 138, 4}, 0.08},
                                              {"OVERDUE", {220, 38, 38}, 0.08},
                                              {"VOID", {220, 38, 38}, 0.22}}};
// Look for a watermark that is none of the known words: black and faint. Its empty text is not
// used; the caller's own words are printed.
constexpr StampLook OTHER_STAMP{"", {0, 0, 0}, 0.08};

// Changes only a to z. Bytes of multi-byte UTF-8 characters lie outside that range and pass
// through unharmed.
std::string ascii_upper(std::string value) {
    for (char& c : value) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return value;
}

// True for an absent value as well as for one that is only white space, so neither takes up a line
// in the bill-to block.
bool blank(const std::optional<std::string>& value) {
    return !value || text::trim(*value).empty();
}

std::array<double, 5> column_widths() {
    std::array<double, 5> widths{};
    for (size_t i = 0; i < widths.size(); ++i) {
        widths[i] = COL_FRACS[i] * USABLE_W;
    }
    return widths;
}

// The document with its stamp and footer on each page. Both overrides read `family`, which the
// constructor does not set: the builder must assign it before adding a page.
class InvoicePDF : public pdf::UnicodeDocBase {
public:
    InvoicePDF(std::string stamp_text, std::string generated)
        : UnicodeDocBase(pdf::Orientation::Portrait), stamp_(std::move(stamp_text)), generated_(std::move(generated)) {
        set_margins(pdf::MARGIN_L, pdf::MARGIN_T, pdf::MARGIN_R);
        // The stamp lies under the content; opaque row stripes and the totals
        // box would otherwise cut pieces out of it.
        set_multiply_fills(!stamp_.empty());
        set_auto_page_break(true, pdf::MARGIN_B);
    }

protected:
    // Drawn first on every page, so the stamp lies under the content.
    void header() override {
        if (stamp_.empty()) {
            return;
        }
        const std::string upper = ascii_upper(stamp_);
        // The match is exact after upper-casing: "Unpaid" prints as UNPAID in amber, while "Draft"
        // matches nothing and prints as DRAFT in the fallback look.
        StampLook look = OTHER_STAMP;
        for (const StampLook& known : STAMPS) {
            if (upper == known.text) {
                look = known;
            }
        }
        set_font(family, Style::Bold, STAMP_SIZE);
        set_text_color(look.color);
        set_draw_color(look.color);
        // Both objects act until the end of this method, so the text has to be drawn while they
        // live and the page content that follows is neither faint nor turned.
        pdf::AlphaScope alpha(*this, look.opacity);
        pdf::RotationScope rotation(*this, 45.0, PAGE_CENTRE_X, PAGE_CENTRE_Y);
        // Starting half the text's width left of the centre puts its middle on the point it is
        // rotated about, whatever the word's length. The width must be measured after the stamp
        // font is set.
        text(PAGE_CENTRE_X - string_width(upper) / 2.0, PAGE_CENTRE_Y, upper, true);
    }

    void footer() override {
        set_xy(l_margin(), page_height() - FOOTER_FROM_BOTTOM);
        set_font(family, Style::Regular, 8);
        set_text_color(pdf::COL_MUTED);
        cell(USABLE_W, FOOTER_LINE_H, generated_, Align::Left);
        // Both cells span the full width, so x has to go back to the margin: the generation time
        // stands at the left and the page number at the right.
        set_x(l_margin());
        cell(USABLE_W, FOOTER_LINE_H, "Page " + std::to_string(page_no()) + " of " + std::to_string(page_count()),
             Align::Right);
    }

private:
    std::string stamp_;
    std::string generated_;
};

// Greedy by words at `width` in the current font; a word wider than the line
// stands alone and overruns.
std::vector<std::string> wrap_lines(InvoicePDF& pdf, const std::string& name, double width) {
    // Runs of white space, line breaks included, act as one separator, so leading, trailing and
    // doubled spaces vanish from the printed name.
    std::vector<std::string> words;
    std::string word;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    // An empty or all-blank name still gives one empty line, so the caller can rely on at least
    // one entry.
    if (words.empty()) {
        return {""};
    }
    std::vector<std::string> lines;
    std::string current;
    for (const std::string& next : words) {
        const std::string joined = current.empty() ? next : current + " " + next;
        // The first word of a line is accepted without measuring; otherwise a word wider than the
        // line would never be placed. With A and B fitting together but not A B C, the lines are
        // "A B" and "C".
        if (current.empty() || pdf.string_width(joined) <= width) {
            current = joined;
        } else {
            lines.push_back(std::move(current));
            current = next;
        }
    }
    lines.push_back(std::move(current));
    return lines;
}

// The largest size from 22 pt down at which the name takes at most two lines;
// the lines found at that size are printed (at 11 pt) unchanged.
std::vector<std::string> fit_company_name(InvoicePDF& pdf, const std::string& name) {
    std::vector<std::string> lines;
    // Counting whole steps avoids adding up rounding errors: (22 - 11) / 0.5 gives 22 steps, so 23
    // sizes are tried and the last is exactly 11 pt.
    const int steps = static_cast<int>(std::lround((NAME_START_SIZE - NAME_MIN_SIZE) / NAME_SIZE_STEP));
    for (int step = 0; step <= steps; ++step) {
        pdf.set_font(pdf.family, Style::Bold, NAME_START_SIZE - step * NAME_SIZE_STEP);
        lines = wrap_lines(pdf, name, LEFT_BLOCK_W);
        if (lines.size() <= 2) {
            return lines;
        }
    }
    // Reached only when even 11 pt needs three lines or more, so the second line exists. The rest
    // of the name is dropped and the ellipsis marks the cut.
    lines.resize(2);
    std::string& second = lines[1];
    while (!second.empty() && second.back() == ' ') {
        second.pop_back();
    }
    second += "\u2026";
    return lines;
}

// Draws the right block first at fixed offsets from y0, then the logo, name and details downwards
// on the left with a running y. The two sides do not depend on each other until the final position
// is taken from the lower one.
void draw_header_band(InvoicePDF& pdf, const records::InvoiceHeader& invoice, const config::CompanyInfo& company,
                      const std::string& number) {
    const double y0 = pdf.y();

    pdf.set_font(pdf.family, Style::Regular, 28);
    pdf.set_text_color(pdf::COL_TEXT);
    pdf.set_xy(RIGHT_BLOCK_X, y0);
    pdf.cell(RIGHT_BLOCK_W, 12, "INVOICE", Align::Right);
    pdf.set_font(pdf.family, Style::Regular, 9);
    pdf.set_text_color(pdf::COL_MUTED);
    pdf.set_xy(RIGHT_BLOCK_X, y0 + 13);
    pdf.cell(RIGHT_BLOCK_W, 5, "Invoice# " + number, Align::Right);
    pdf.set_font(pdf.family, Style::Bold, 9);
    pdf.set_text_color(pdf::COL_MUTED);
    pdf.set_xy(RIGHT_BLOCK_X, y0 + 24);
    pdf.cell(RIGHT_BLOCK_W, 4.5, "Total Due", Align::Right);
    pdf.set_font(pdf.family, Style::Bold, 15);
    pdf.set_text_color(pdf::COL_BRAND_DARK);
    pdf.set_xy(RIGHT_BLOCK_X, y0 + 28.5);
    pdf.cell(RIGHT_BLOCK_W, 7, currency::format_price(invoice.total_amount), Align::Right);

    // Moves down only by what is really drawn. Without a usable logo it stays at y0 and the
    // company name takes the logo's place at the top.
    double y = y0;
    if (company.logo_path) {
        try {
            std::error_code ec;
            if (fs::is_regular_file(*company.logo_path, ec)) {
                const image::Image logo = image::decode_file(*company.logo_path);
                const auto [w, h] = logo_draw_size(logo.width, logo.height);
                pdf.image(logo, pdf::MARGIN_L, y0, w, h);
                // Comes after the drawing on purpose: if decoding or placing the image throws, no
                // empty gap is left behind.
                y += h + LOGO_GAP_BELOW;
            }
        } catch (const std::exception&) {
            // A logo that cannot be read is left out; the invoice matters more.
        }
    }

    for (const std::string& line : fit_company_name(pdf, company.name)) {
        // Set again for each line because fitting leaves the document at the size it tried last,
        // which may be anything from 22 pt down to 11 pt.
        pdf.set_font(pdf.family, Style::Bold, NAME_MIN_SIZE);
        pdf.set_text_color(pdf::COL_TEXT);
        pdf.set_xy(pdf::MARGIN_L, y);
        pdf.cell(LEFT_BLOCK_W, NAME_LINE_H, line, Align::Left);
        y += NAME_LINE_H;
    }
    y += 1.0;

    // These three are kept even when empty and then take a blank line. It also means the list has
    // an entry for `longest` to start from.
    std::vector<std::string> details = {company.address, company.phone, company.email};
    if (!company.website.empty()) {
        details.push_back(company.website);
    }
    if (const std::string abn = text::trim(company.abn); !abn.empty()) {
        details.push_back(std::string(REG_NO_LABEL) + ": " + abn);
    }
    // One size serves all detail lines, chosen by the line with the most characters; the first
    // wins a tie. Characters are counted as code points, so accented letters do not count double
    // as bytes would.
    const std::string* longest = &details.front();
    for (const std::string& line : details) {
        if (text::code_point_count(line) > text::code_point_count(*longest)) {
            longest = &line;
        }
    }
    double detail_size = DETAIL_MIN_SIZE;
    for (double size : DETAIL_SIZES) {
        pdf.set_font(pdf.family, Style::Regular, size);
        if (pdf.string_width(*longest) <= LEFT_BLOCK_W) {
            detail_size = size;
            break;
        }
    }
    for (const std::string& line : details) {
        pdf.set_font(pdf.family, Style::Regular, detail_size);
        pdf.set_text_color(pdf::COL_MUTED);
        pdf.set_xy(pdf::MARGIN_L, y);
        pdf.cell(LEFT_BLOCK_W, DETAIL_LINE_H, line, Align::Left);
        y += DETAIL_LINE_H;
    }

    // The next block starts below the taller side. With no logo, one name line and three details
    // the left side ends at y0 + 18.66, so the right block's 35.5 decides and the cursor lands at
    // y0 + 44.5.
    pdf.set_xy(pdf::MARGIN_L, std::max(y, y0 + RIGHT_BLOCK_H) + MASTHEAD_GAP_BELOW);
}

// Customer on the left, date on the right, both from the same y0. The left side grows with the
// phone and a wrapped address; absent or blank ones are skipped without leaving a gap.
void draw_bill_to(InvoicePDF& pdf, const records::InvoiceHeader& invoice, const std::string& date) {
    const double y0 = pdf.y();
    pdf.set_font(pdf.family, Style::Regular, 9);
    pdf.set_text_color(pdf::COL_MUTED);
    pdf.set_xy(pdf::MARGIN_L, y0);
    pdf.cell(BILL_LEFT_W, 4.5, "Bill To", Align::Left);

    pdf.set_font(pdf.family, Style::Bold, 11);
    pdf.set_text_color(pdf::COL_TEXT);
    pdf.set_xy(pdf::MARGIN_L, y0 + 6);
    pdf.cell(BILL_LEFT_W, 5.5, invoice.customer_name.empty() ? "Walk-in Customer" : invoice.customer_name,
             Align::Left);
    double left_bottom = y0 + 6 + 5.5;
    for (const auto* value : {&invoice.customer_phone, &invoice.customer_address}) {
        if (blank(*value)) {
            continue;
        }
        pdf.set_font(pdf.family, Style::Regular, 9.5);
        pdf.set_text_color(pdf::COL_MUTED);
        pdf.set_xy(pdf::MARGIN_L, left_bottom);
        pdf.multi_cell(BILL_LEFT_W, BILL_LINE_H, **value, Align::Left);
        // The address may wrap to several lines, so the next start is read back from the document
        // instead of being computed.
        left_bottom = pdf.y();
    }

    pdf.set_font(pdf.family, Style::Regular, 9.5);
    pdf.set_text_color(pdf::COL_MUTED);
    pdf.set_xy(RIGHT_BLOCK_X, y0);
    pdf.cell(30, BILL_LINE_H, "Invoice Date :", Align::Right);
    pdf.set_font(pdf.family, Style::Regular, 9.5);
    pdf.set_text_color(pdf::COL_TEXT);
    pdf.set_xy(160, y0);
    pdf.cell(32, BILL_LINE_H, date, Align::Right);
    const double right_bottom = y0 + BILL_LINE_H;

    pdf.set_xy(pdf::MARGIN_L, std::max(left_bottom, right_bottom) + BILL_GAP_BELOW);
}

// Draws the 9 mm heading band at the cursor and leaves the cursor at the first row below it. It
// also leaves bold white text set, so whoever draws next must choose font and colour anew.
void draw_items_header(InvoicePDF& pdf) {
    const auto widths = column_widths();
    const double top = pdf.y();
    pdf.set_fill_color(pdf::COL_BRAND_MED);
    pdf.rect(pdf::MARGIN_L, top, USABLE_W, ITEM_LINE_H + ROW_PAD, Paint::Fill);
    double x = pdf::MARGIN_L;
    for (size_t i = 0; i < widths.size(); ++i) {
        pdf.set_font(pdf.family, Style::Bold, 10);
        pdf.set_text_color(pdf::COL_WHITE);
        pdf.set_xy(x + CELL_INSET, top + ROW_PAD / 2.0);
        pdf.cell(widths[i] - 2.0 * CELL_INSET, ITEM_LINE_H, COL_HEADERS[i], COL_ALIGNS[i]);
        x += widths[i];
    }
    pdf.set_xy(pdf::MARGIN_L, top + ITEM_LINE_H + ROW_PAD);
}

void draw_items_table(InvoicePDF& pdf, const records::InvoiceHeader& invoice,
                      const std::vector<records::InvoiceLine>& items) {
    const auto widths = column_widths();
    // The six vertical rules around five columns; edges[i] is also the left side of column i.
    std::array<double, 6> edges{};
    edges[0] = pdf::MARGIN_L;
    for (size_t i = 0; i < widths.size(); ++i) {
        edges[i + 1] = edges[i] + widths[i];
    }
    const double name_w = widths[1] - 2.0 * CELL_INSET;

    // The cells of a row are placed one by one from a common top. An automatic break in between
    // would tear the row apart, so the break is off and whole rows are moved instead.
    pdf.set_auto_page_break(false, pdf::MARGIN_B);
    draw_items_header(pdf);

    for (size_t index = 0; index < items.size(); ++index) {
        const records::InvoiceLine& item = items[index];
        const std::string name = item.product_name.value_or("Unknown");
        pdf.set_font(pdf.family, Style::Regular, 10);
        // Must be measured in the font and width the name is drawn with below, or the row height
        // will not match the text. An empty name still counts as one line.
        const size_t lines = std::max<size_t>(1, pdf.line_count(name, name_w));
        // A name of two lines gives 2 * 6 + 3 = 15 mm.
        const double row_h = static_cast<double>(lines) * ITEM_LINE_H + ROW_PAD;
        // The tiny tolerance keeps a row that ends exactly on the limit from being pushed to a new
        // page by rounding.
        if (pdf.y() + row_h > BREAK_LINE + 1e-9) {
            pdf.add_page();
            draw_items_header(pdf);
        }
        const double top = pdf.y();
        // Shades the second, fourth and further even rows. The count runs on across pages, and the
        // fill comes before the texts because it would otherwise cover them.
        if (index % 2 == 1) {
            pdf.set_fill_color(pdf::COL_ROW_ALT);
            pdf.rect(pdf::MARGIN_L, top, USABLE_W, row_h, Paint::Fill);
        }

        // Centres the one-line cells beside a wrapped name: in a 15 mm row they start 4.5 mm below
        // the top, while the name starts at 1.5 mm.
        const double one_line_top = top + (row_h - ITEM_LINE_H) / 2.0;
        pdf.set_font(pdf.family, Style::Regular, 9);
        pdf.set_text_color(pdf::COL_MUTED);
        pdf.set_xy(edges[0], one_line_top);
        pdf.cell(widths[0], ITEM_LINE_H, std::to_string(index + 1), Align::Center);

        const std::array<std::string, 3> figures = {std::to_string(item.quantity),
                                                    currency::format_price(item.unit_price),
                                                    currency::format_price(item.subtotal)};
        for (size_t k = 0; k < figures.size(); ++k) {
            // Skips the number and name columns: the three figures belong to columns 2, 3 and 4.
            const size_t column = k + 2;
            pdf.set_font(pdf.family, Style::Regular, 10);
            pdf.set_text_color(pdf::COL_TEXT);
            pdf.set_xy(edges[column] + CELL_INSET, one_line_top);
            pdf.cell(widths[column] - 2.0 * CELL_INSET, ITEM_LINE_H, figures[k], Align::Right);
        }

        pdf.set_font(pdf.family, Style::Regular, 10);
        pdf.set_text_color(pdf::COL_TEXT);
        pdf.set_xy(edges[1] + CELL_INSET, top + ROW_PAD / 2.0);
        pdf.multi_cell(name_w, ITEM_LINE_H, name, Align::Left);

        pdf.set_draw_color(pdf::COL_BORDER);
        pdf.set_line_width(RULE_W);
        for (double edge : edges) {
            pdf.line(edge, top, edge, top + row_h);
        }
        pdf.line(pdf::MARGIN_L, top + row_h, pdf::MARGIN_L + USABLE_W, top + row_h);
        // The wrapped name has moved the cursor, so it is set to the row's bottom by hand; the
        // next row, or the totals, start from there.
        pdf.set_xy(pdf::MARGIN_L, top + row_h);
    }

    struct TotalRow {
        std::string label;
        double amount;
    };
    std::vector<TotalRow> totals;
    // The invoice total already contains the delivery charge, so the sub total is found by
    // subtraction and not by adding up the lines: 110 with a charge of 10 shows 100, 10 and 110.
    // Without a charge only the total is shown.
    if (invoice.delivery_charge != 0.0) {
        totals.push_back({"Sub Total", invoice.total_amount - invoice.delivery_charge});
        totals.push_back({"Delivery Charge", invoice.delivery_charge});
    }
    totals.push_back({"Total", invoice.total_amount});
    const double stack_h = static_cast<double>(totals.size()) * TOTAL_ROW_H;
    // The totals stay together: three rows need 3 * 9 + 8 = 35 mm, otherwise all of them go to a
    // new page, which gets no table heading.
    if (pdf.y() + stack_h + TOTALS_SPARE > BREAK_LINE + 1e-9) {
        pdf.add_page();
    }
    // Labels stand under the Rate column and amounts under the Amount column, so the figures line
    // up with the table.
    const double label_x = edges[3];
    const double value_x = edges[4];
    double top = pdf.y() + TOTALS_GAP_ABOVE;
    for (size_t i = 0; i < totals.size(); ++i) {
        const bool last = i + 1 == totals.size();
        // Only the grand total gets the box, the rule and the larger type. It must stay last in
        // the list for this to hit the right row.
        if (last) {
            pdf.set_fill_color(pdf::COL_BILL_BG);
            pdf.rect(label_x, top, widths[3] + widths[4], TOTAL_ROW_H, Paint::Fill);
            pdf.set_draw_color(pdf::COL_BRAND_DARK);
            pdf.set_line_width(0.5);
            pdf.line(label_x, top, label_x + widths[3] + widths[4], top);
        }
        pdf.set_font(pdf.family, last ? Style::Bold : Style::Regular, last ? 11 : 10);
        pdf.set_text_color(last ? pdf::COL_BRAND_DARK : pdf::COL_MUTED);
        pdf.set_xy(label_x + CELL_INSET, top + 1.5);
        pdf.cell(widths[3] - 2.0 * CELL_INSET, 6, totals[i].label, Align::Left);
        pdf.set_font(pdf.family, last ? Style::Bold : Style::Regular, last ? 14 : 10);
        pdf.set_text_color(last ? pdf::COL_BRAND_DARK : pdf::COL_MUTED);
        pdf.set_xy(value_x, top + 1);
        pdf.cell(widths[4] - 2.0, 7, currency::format_price(totals[i].amount), Align::Right);
        top += TOTAL_ROW_H;
    }

    // Turned on again for what follows the table; leaving this out would let a long tagline run
    // past the bottom margin.
    pdf.set_auto_page_break(true, pdf::MARGIN_B);
    pdf.set_xy(pdf::MARGIN_L, top + TABLE_GAP_BELOW);
}

// Draws a rule at the cursor and the company's closing line centred 6 mm below it. The rule
// appears even when the tagline is empty.
void draw_tagline(InvoicePDF& pdf, const config::CompanyInfo& company) {
    const double y = pdf.y();
    pdf.set_draw_color(pdf::COL_BORDER);
    pdf.set_line_width(0.2);
    pdf.line(pdf::MARGIN_L, y, pdf::MARGIN_L + USABLE_W, y);
    pdf.set_font(pdf.family, Style::Regular, 11);
    pdf.set_text_color(pdf::COL_MUTED);
    pdf.set_xy(pdf::MARGIN_L, y + 6);
    pdf.multi_cell(USABLE_W, 5.5, company.tagline, Align::Center);
}

// The one builder behind both entry points, so a saved copy and a temporary
// copy differ only in their generation time.
std::string build_invoice(const records::InvoiceHeader& invoice, const std::vector<records::InvoiceLine>& items,
                          const std::optional<config::CompanyInfo>& company_record) {
    // The default stands in for a missing record as a whole; empty fields of a given record are
    // not filled from it.
    const config::CompanyInfo company = company_record.value_or(default_company());
    const std::string number =
        invoice.invoice_number && !invoice.invoice_number->empty() ? *invoice.invoice_number : "-";
    const std::string date = pdf::fmt_date_long(invoice.created_at);

    // The watermark goes in at construction because the stamp is drawn as soon as a page is added.
    // An absent one becomes an empty text, which means no stamp.
    InvoicePDF pdf(company.watermark.value_or(""), pdf::fmt_generated_at());
    pdf.family = pdf::setup_fonts(pdf);
    pdf.set_title("Invoice " + number);
    pdf.set_author("Tallyrook");
    pdf.set_subject("Customer Invoice");
    pdf.set_creator("Tallyrook Inventory Management System");

    pdf.add_page();
    draw_header_band(pdf, invoice, company, number);
    draw_bill_to(pdf, invoice, date);
    draw_items_table(pdf, invoice, items);
    draw_tagline(pdf, company);
    return pdf.output();
}

// The invoice number as part of a file name: "INV-0042 B" becomes "INV_0042_B". A missing or empty
// number gives "invoice", unlike the "-" printed on the page.
std::string safe_number(const records::InvoiceHeader& invoice) {
    std::string out =
        invoice.invoice_number && !invoice.invoice_number->empty() ? *invoice.invoice_number : "invoice";
    std::replace(out.begin(), out.end(), '-', '_');
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

} // namespace

config::CompanyInfo default_company() {
    config::CompanyInfo company;
    company.name = "Tallyrook Co.";
    company.address = "123 Commerce Street, Business City";
    company.phone = "+1 (555) 000-0000";
    company.email = "sales@example.com";
    company.tagline = "Thank you for your business!";
    return company;
}

// Fits the logo into one of two boxes and keeps its proportions; the tighter side decides. 800 x
// 200 pixels has aspect 4, takes the 46 x 17 box and comes out at 46 x 11.5; 300 x 300 takes the
// 34 x 22 box and becomes 22 x 22. Small images are enlarged too, and sizes below 1 count as 1 so
// nothing is divided by zero.
std::pair<double, double> logo_draw_size(int pixel_width, int pixel_height) {
    const double w = std::max(pixel_width, 1);
    const double h = std::max(pixel_height, 1);
    const auto [box_w, box_h] = w / h >= LOGO_WIDE_ASPECT ? LOGO_BOX_WIDE : LOGO_BOX_REGULAR;
    const double scale = std::min(box_w / w, box_h / h);
    return {w * scale, h * scale};
}

// The document is complete in memory before the write begins, so an error during layout leaves a
// file already at `output` as it was.
void generate_invoice_pdf(const records::InvoiceHeader& invoice, const std::vector<records::InvoiceLine>& items,
                          const fs::path& output, const std::optional<config::CompanyInfo>& company) {
    platform::write_file_atomic(output, build_invoice(invoice, items, company));
}

// On success the file belongs to the caller, who has to see to its removal, for instance with
// schedule_temp_cleanup.
fs::path generate_temp_invoice_pdf(const records::InvoiceHeader& invoice,
                                   const std::vector<records::InvoiceLine>& items,
                                   const std::optional<config::CompanyInfo>& company) {
    const fs::path path = platform::create_temp_file("tallyrook_" + safe_number(invoice) + "_", ".pdf");
    try {
        // Nobody knows this file yet and it lives for minutes: no rename or flush
        // to disk is needed, unlike a file saved where the user chose.
        platform::overwrite_file(path, build_invoice(invoice, items, company));
    } catch (...) {
        // The file was created before the layout ran, so any failure must take it away again. The
        // error code keeps a failed removal from replacing the exception being passed on.
        std::error_code ec;
        fs::remove(path, ec);
        throw;
    }
    return path;
}

// `company` is taken by value so that the void stamp does not reach the caller's record. VOID
// replaces whatever watermark the company had; otherwise that one is kept.
void render_invoice_pdf(const records::InvoicePreview& preview, config::CompanyInfo company, const fs::path& output,
                        bool voided) {
    if (voided) {
        company.watermark = "VOID";
    }
    generate_invoice_pdf(preview.invoice, preview.lines, output, company);
}

bool open_pdf_in_viewer(const fs::path& file) {
    return platform::open_with_default_program(file);
}

void schedule_temp_cleanup(const fs::path& file, double delay_seconds) {
    // Negative delays count as zero, and fractions of a millisecond are cut off: 1.5 seconds
    // becomes 1500 ms.
    const auto delay = std::chrono::milliseconds(static_cast<long long>(std::max(0.0, delay_seconds) * 1000.0));
    platform::delete_file_later(file, delay);
}

} // namespace tallyrook::core::invoice_pdf
