/*
 * Chooses the fonts for a document and draws the blocks of a report on it from top to bottom. The
 * blocks share the document's cursor: each starts at the current y and leaves the cursor at the
 * left margin below itself, so the order of calls is the order on the page. Font and colours are
 * also state of the document, and a block sets those it needs before drawing. The font folder
 * override is the only state shared between documents, and a mutex guards it.
 */
#include "documents/pdf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <iterator>
#include <mutex>

#include "documents/system_fonts.h"
#include "storage/applog.h"
#include "storage/clock.h"
#include "storage/text.h"
#include "storage/time_utils.h"

namespace tallyrook::core::pdf {

namespace fs = std::filesystem;

namespace {

const std::string LOGGER = "utils.pdf_export";

// A function-local static is built on first use, so the order in which source files initialise
// their globals does not matter here.
std::mutex& font_dir_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<fs::path>& font_dir_override() {
    static std::optional<fs::path> folder;
    return folder;
}

// Indexed by tm_mon, which counts from 0, and English whatever the locale.
constexpr std::array<const char*, 12> MONTHS = {"January", "February", "March",     "April",   "May",      "June",
                                                "July",    "August",   "September", "October", "November", "December"};

// Header band geometry.
constexpr double BAND_INSET = 5.5;
constexpr double BAND_LINE_H = 4.8;
constexpr double BAND_TITLE_H = 9.0;
constexpr double BAND_RADIUS = 2.5;
// The right-hand lines start at this share of the band's width; the title gets what lies before
// it, less the inset.
constexpr double BAND_TITLE_SHARE = 0.55;
constexpr double BAND_GAP_BELOW = 8.0;

// Table geometry.
constexpr double CELL_INSET = 2.0;
// Total padding of a row, half of it above the text and half below.
constexpr double ROW_PAD = 3.0;
constexpr double RULE_W = 0.15;
constexpr double TABLE_GAP_BELOW = 6.0;

} // namespace

fs::path font_dir() {
    std::lock_guard lock(font_dir_mutex());
    // The path is returned by value, copied while the lock is held, so a later set_font_dir()
    // cannot change it under the caller.
    if (font_dir_override()) {
        return *font_dir_override();
    }
    return detail::system_font_dir({FONT_REGULAR_FILE, FONT_BOLD_FILE, BENGALI_REGULAR_FILE, BENGALI_BOLD_FILE});
}

void set_font_dir(std::optional<fs::path> folder) {
    std::lock_guard lock(font_dir_mutex());
    font_dir_override() = std::move(folder);
}

std::string setup_fonts(UnicodeDocBase& doc) {
    const fs::path folder = font_dir();
    struct Entry {
        const char* family;
        Style style;
        const char* file;
    };
    const std::array<Entry, 4> entries = {{{FONT_FAMILY, Style::Regular, FONT_REGULAR_FILE},
                                           {FONT_FAMILY, Style::Bold, FONT_BOLD_FILE},
                                           {FALLBACK_FAMILY, Style::Regular, BENGALI_REGULAR_FILE},
                                           {FALLBACK_FAMILY, Style::Bold, BENGALI_BOLD_FILE}}};
    std::string missing;
    // All four files are checked before any is registered, so one warning names every missing file
    // and the document has no font added in that case.
    for (const Entry& entry : entries) {
        std::error_code ec;
        // With the error code overload, a folder that cannot be read counts as a missing file
        // instead of throwing.
        if (!fs::is_regular_file(folder / entry.file, ec)) {
            missing += (missing.empty() ? "" : ", ") + std::string(entry.file);
        }
    }
    if (!missing.empty()) {
        applog::warning(LOGGER, "[PDF] Bundled fonts missing from " + folder.string() + ": " + missing +
                                    " \u2014 falling back to core Helvetica; Bengali text will NOT render");
        return CORE_FAMILY;
    }
    try {
        for (const Entry& entry : entries) {
            doc.add_font(entry.family, entry.style, folder / entry.file);
        }
        doc.set_fallback_fonts({FALLBACK_FAMILY});
    } catch (const std::exception& e) {
        applog::warning(LOGGER, std::string("[PDF] Font setup failed (") + e.what() + "); falling back to Helvetica");
        return CORE_FAMILY;
    }
    return FONT_FAMILY;
}

UnicodePDF::UnicodePDF(Orientation orientation) : UnicodeDocBase(orientation) {
    set_margins(MARGIN_L, MARGIN_T, MARGIN_R);
    set_auto_page_break(true, REPORT_MARGIN_B);
    // The blocks below draw with this family, so it has to hold the name that setup actually
    // achieved, not the one wished for.
    family = setup_fonts(*this);
}

TableCell::TableCell(double value) {
    std::array<char, 32> buffer{};
    // Gives the shortest text that reads back as the same value: 1234.5 stays "1234.5", while 3.0
    // comes out as "3" and gets its ".0" below. Text with an exponent, and "inf" or "nan", is left
    // alone.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    text.assign(buffer.data(), ec == std::errc() ? end : buffer.data());
    // Whole amounts keep a decimal point, as a number written as text usually does.
    if (text.find_first_of(".eninf") == std::string::npos) {
        text += ".0";
    }
}

void draw_pdf_header_band(UnicodePDF& pdf, const std::string& title, const std::vector<std::string>& right_lines) {
    const double x = pdf.l_margin();
    const double y = pdf.y();
    const double usable = pdf.usable_w();
    const double n = static_cast<double>(right_lines.size());
    // The taller of title and lines decides: three lines give max(9, 14.4) + 11 = 25.4 mm, one
    // line or none gives 20 mm.
    const double band_h = std::max(BAND_TITLE_H, n * BAND_LINE_H) + 2.0 * BAND_INSET;

    pdf.set_fill_color(COL_BRAND_DARK);
    pdf.rounded_rect(x, y, usable, band_h, BAND_RADIUS, Paint::Fill);

    pdf.set_text_color(COL_WHITE);
    pdf.set_font(pdf.family, Style::Bold, 20);
    // Title and lines are each centred vertically on their own; in a 25.4 mm band the title starts
    // 8.2 mm down.
    pdf.set_xy(x + BAND_INSET, y + (band_h - BAND_TITLE_H) / 2.0);
    pdf.cell(BAND_TITLE_SHARE * usable - BAND_INSET, BAND_TITLE_H, title, Align::Left);

    pdf.set_font(pdf.family, Style::Regular, 10);
    double line_y = y + (band_h - n * BAND_LINE_H) / 2.0;
    for (const std::string& line : right_lines) {
        pdf.set_xy(x + BAND_TITLE_SHARE * usable, line_y);
        // On a usable width of 174 this cell starts at 95.7 and is 72.8 wide, so it ends 5.5 short
        // of the band's right edge.
        pdf.cell((1.0 - BAND_TITLE_SHARE) * usable - BAND_INSET, BAND_LINE_H, line, Align::Right);
        line_y += BAND_LINE_H;
    }
    pdf.set_xy(pdf.l_margin(), y + band_h + BAND_GAP_BELOW);
}

// The bold font and text colour stay set afterwards, so whatever is drawn next must choose its
// own, as the table does for each cell.
void draw_pdf_section_title(UnicodePDF& pdf, const std::string& text, double size) {
    pdf.set_font(pdf.family, Style::Bold, size);
    pdf.set_text_color(COL_TEXT);
    pdf.cell(0, 7, text, Align::Left, Next::LineStart);
    pdf.set_xy(pdf.l_margin(), pdf.y() + 1.0);
}

void draw_pdf_table(UnicodePDF& pdf, const std::vector<std::string>& headers,
                    const std::vector<std::vector<TableCell>>& rows, const std::vector<double>& col_fracs,
                    const TableOptions& options) {
    const double usable = pdf.usable_w();
    // The fractions alone decide the number of columns: missing headers and cells are drawn empty,
    // and surplus ones are ignored.
    const size_t columns = col_fracs.size();
    std::vector<double> widths(columns);
    std::vector<double> starts(columns);
    double table_w = 0.0;
    for (size_t i = 0; i < columns; ++i) {
        widths[i] = col_fracs[i] * usable;
        starts[i] = pdf.l_margin() + table_w;
        table_w += widths[i];
    }
    const auto align_of = [&](size_t i) { return i < options.aligns.size() ? options.aligns[i] : Align::Left; };
    const double line_h = options.line_h;
    const double font_size = options.font_size;

    // Breaks are decided by hand below, because an automatic one in the middle of a row would
    // separate its cells and skip the repeated header.
    pdf.set_auto_page_break(false, REPORT_MARGIN_B);
    const double break_line = pdf.page_height() - REPORT_MARGIN_B;

    const auto draw_header = [&] {
        const double top = pdf.y();
        const double header_h = line_h + ROW_PAD;
        pdf.set_fill_color(options.header_fill);
        pdf.rect(pdf.l_margin(), top, table_w, header_h, Paint::Fill);
        for (size_t i = 0; i < columns; ++i) {
            // Every cell sets its font again: the writer state must never be trusted across cells.
            pdf.set_font(pdf.family, Style::Bold, font_size);
            pdf.set_text_color(COL_WHITE);
            pdf.set_xy(starts[i] + CELL_INSET, top + ROW_PAD / 2.0);
            pdf.cell(widths[i] - 2.0 * CELL_INSET, line_h, i < headers.size() ? headers[i] : std::string(),
                     align_of(i));
        }
        pdf.set_xy(pdf.l_margin(), top + header_h);
    };
    draw_header();

    const TableCell empty_cell(std::string{});
    const auto cell_at = [&](const std::vector<TableCell>& row, size_t i) -> const TableCell& {
        return i < row.size() ? row[i] : empty_cell;
    };

    // A page's rows are laid out first and drawn together: every stripe, then
    // every cell, then every rule. Cell text is inset and padded, so it never
    // reaches another row's stripe; the rules come last and show whole. The
    // page's content keeps one text object and one path instead of switching
    // between them on every row.
    struct LaidRow {
        // Position in `rows`, not on the page, so the stripes keep alternating across a page
        // break.
        size_t index;
        double top;
        double height;
    };
    std::vector<LaidRow> laid;
    // The cells of the laid rows, `columns` to a row, each prepared once for
    // both sizing its row and drawing it.
    std::vector<PdfDocument::PreparedCell> prepared;
    const auto draw_laid = [&] {
        if (laid.empty()) {
            return;
        }
        // Drawing moves the cursor back up to the laid rows; this is the end of the table, where
        // it must return.
        const double resume_y = pdf.y();
        if (options.stripe_fill) {
            pdf.set_fill_color(*options.stripe_fill);
            for (const LaidRow& row : laid) {
                if (row.index % 2 == 0) {
                    pdf.rect(pdf.l_margin(), row.top, table_w, row.height, Paint::Fill);
                }
            }
        }
        for (size_t r = 0; r < laid.size(); ++r) {
            const auto& row = rows[laid[r].index];
            for (size_t i = 0; i < columns; ++i) {
                const TableCell& cell = cell_at(row, i);
                // Must match the font the cell was prepared with in the loop below, or the
                // measured line breaks would not fit the drawn text.
                pdf.set_font(pdf.family, cell.bold ? Style::Bold : Style::Regular, font_size);
                pdf.set_text_color(cell.color.value_or(COL_TEXT));
                pdf.set_xy(starts[i] + CELL_INSET, laid[r].top + ROW_PAD / 2.0);
                // Cells lie row after row: with 3 columns, row 2 and column 1 is entry 2 * 3 + 1 =
                // 7.
                pdf.draw_prepared(prepared[r * columns + i], widths[i] - 2.0 * CELL_INSET, line_h, align_of(i));
            }
        }
        pdf.set_draw_color(COL_BORDER);
        pdf.set_line_width(RULE_W);
        for (const LaidRow& row : laid) {
            pdf.line(pdf.l_margin(), row.top + row.height, pdf.l_margin() + table_w, row.top + row.height);
        }
        // The column rules go down as one line per column boundary.
        const double top = laid.front().top;
        const double bottom = laid.back().top + laid.back().height;
        for (size_t i = 0; i < columns; ++i) {
            pdf.line(starts[i], top, starts[i], bottom);
        }
        pdf.line(pdf.l_margin() + table_w, top, pdf.l_margin() + table_w, bottom);
        // Both lists are emptied together, since `r` counts from 0 again on the next page and
        // indexes both.
        laid.clear();
        prepared.clear();
        pdf.set_xy(pdf.l_margin(), resume_y);
    };

    std::vector<PdfDocument::PreparedCell> row_cells(columns);
    for (size_t index = 0; index < rows.size(); ++index) {
        const auto& row = rows[index];
        size_t most_lines = 1;
        for (size_t i = 0; i < columns; ++i) {
            const TableCell& cell = cell_at(row, i);
            pdf.set_font(pdf.family, cell.bold ? Style::Bold : Style::Regular, font_size);
            row_cells[i] = pdf.prepare_cell(cell.text, widths[i] - 2.0 * CELL_INSET);
            most_lines = std::max(most_lines, row_cells[i].line_count());
        }
        // The cell with the most lines sets the height: 3 lines of 5 mm make 3 * 5 + 3 = 18 mm.
        const double row_h = static_cast<double>(most_lines) * line_h + ROW_PAD;
        // The tiny tolerance keeps a row that ends exactly on the break line from being pushed
        // over by rounding in the summed heights.
        if (pdf.y() + row_h > break_line + 1e-9) {
            // The waiting rows belong to the page being left, so they must be drawn before the new
            // one is added.
            draw_laid();
            pdf.add_page();
            draw_header();
        }
        laid.push_back({index, pdf.y(), row_h});
        // The slots are left moved-from, which is fine because each is assigned again for the next
        // row.
        std::move(row_cells.begin(), row_cells.end(), std::back_inserter(prepared));
        // Only reserves the space; the row itself is drawn later by draw_laid().
        pdf.set_xy(pdf.l_margin(), pdf.y() + row_h);
    }
    draw_laid();

    // Switched on with the report margin whatever the setting was before the call.
    pdf.set_auto_page_break(true, REPORT_MARGIN_B);
    pdf.set_xy(pdf.l_margin(), pdf.y() + TABLE_GAP_BELOW);
}

std::string fmt_date_long(const std::optional<std::string>& utc_timestamp) {
    if (!utc_timestamp || utc_timestamp->empty()) {
        return "-";
    }
    const std::string trimmed = text::trim(*utc_timestamp);
    const auto moment = time_utils::parse_utc(trimmed);
    std::tm local{};
    if (moment) {
        const std::time_t seconds = clock::TimePoint::clock::to_time_t(*moment);
        // localtime_r, unlike localtime, is not required to read the time zone setting itself.
        tzset();
        if (localtime_r(&seconds, &local) != nullptr) {
            std::array<char, 48> buffer{};
            // The local day can differ from the stored one: 20:30 UTC on May 19 is "May 20" at six
            // hours ahead.
            std::snprintf(buffer.data(), buffer.size(), "%s %02d, %04d", MONTHS[static_cast<size_t>(local.tm_mon)],
                          local.tm_mday, local.tm_year + 1900);
            return buffer.data();
        }
    }
    // Reached when parsing or the local conversion fails; it cuts the untrimmed text by code
    // points, so no multi-byte letter is split.
    return text::first_code_points(*utc_timestamp, 10);
}

std::string fmt_generated_at() {
    // Goes through the stored UTC text form, so the time is formatted by the same helper as a
    // saved timestamp.
    return "Generated: " + time_utils::format_local_datetime(time_utils::utc_text(clock::now()));
}

} // namespace tallyrook::core::pdf
