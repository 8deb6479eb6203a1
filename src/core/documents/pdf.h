#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "documents/pdf_writer.h"

// The shared toolkit of every PDF the program writes: fonts (Noto Sans with
// Noto Sans Bengali for the letters it lacks, or core Helvetica when the files
// are missing), colours and page geometry, the report document UnicodePDF and
// the blocks report exports are built from.
namespace tallyrook::core::pdf {

// Page geometry in mm, shared by reports and the invoice.
inline constexpr double MARGIN_L = 18.0;
inline constexpr double MARGIN_R = 18.0;
inline constexpr double MARGIN_T = 16.0;
inline constexpr double MARGIN_B = 22.0; // the invoice's bottom margin
inline constexpr double PAGE_W = 210.0;
// Reports break pages 20 mm above the bottom edge.
inline constexpr double REPORT_MARGIN_B = 20.0;

inline constexpr Rgb COL_BRAND_DARK{15, 37, 80};
inline constexpr Rgb COL_BRAND_MED{26, 58, 107};
inline constexpr Rgb COL_ROW_ALT{244, 247, 255};
inline constexpr Rgb COL_WHITE{255, 255, 255};
inline constexpr Rgb COL_TEXT{26, 29, 46};
inline constexpr Rgb COL_MUTED{90, 96, 112};
inline constexpr Rgb COL_BORDER{200, 207, 224};
inline constexpr Rgb COL_BILL_BG{240, 244, 255};

inline constexpr const char* FONT_FAMILY = "NotoSans";
inline constexpr const char* FALLBACK_FAMILY = "NotoBengali";
inline constexpr const char* FONT_REGULAR_FILE = "NotoSans-Regular.ttf";
inline constexpr const char* FONT_BOLD_FILE = "NotoSans-Bold.ttf";
inline constexpr const char* BENGALI_REGULAR_FILE = "NotoSansBengali-Regular.ttf";
inline constexpr const char* BENGALI_BOLD_FILE = "NotoSansBengali-Bold.ttf";

// The folder the four font files are read from: the system's Noto folder
// (fonts-noto-core), unless set_font_dir() pointed elsewhere (absent restores it).
std::filesystem::path font_dir();
void set_font_dir(std::optional<std::filesystem::path> folder);

// The document every PDF of the program derives from. Its set_font applies the
// font in full on every call, and text in the Noto family falls back to Noto
// Sans Bengali letter by letter, so a string that needed the fallback never
// leaves later Latin text without glyphs.
class UnicodeDocBase : public PdfDocument {
public:
    using PdfDocument::PdfDocument;

    // The family to draw with: "NotoSans", or "helvetica" in the degraded mode.
    std::string family = CORE_FAMILY;
};

// Registers the four font files and the fallback family on the document and
// returns "NotoSans"; returns "helvetica" (and logs a warning) when a file is
// missing or cannot be used. Never throws.
std::string setup_fonts(UnicodeDocBase& doc);

// The report document: A4, millimetres, margins 18/16/18, pages breaking 20 mm
// above the bottom edge, fonts set up. No page is added yet and it has no
// running header or footer.
class UnicodePDF : public UnicodeDocBase {
public:
    explicit UnicodePDF(Orientation orientation = Orientation::Portrait);

    // Page width less both side margins: 174 in portrait, 261 in landscape.
    double usable_w() const { return page_width() - l_margin() - r_margin(); }
};

// A table cell: text, with an optional colour (absent means COL_TEXT) and weight.
struct TableCell {
    std::string text;
    std::optional<Rgb> color;
    bool bold = false;

    TableCell(std::string value) : text(std::move(value)) {}
    TableCell(const char* value) : text(value ? value : "") {}
    TableCell(std::string value, std::optional<Rgb> colour, bool is_bold = false)
        : text(std::move(value)), color(colour), bold(is_bold) {}
    TableCell(int value) : text(std::to_string(value)) {}
    TableCell(long long value) : text(std::to_string(value)) {}
    TableCell(double value);
};

struct TableOptions {
    std::vector<Align> aligns; // per column; missing entries are Left
    double font_size = 9.0;
    double line_h = 5.0;
    Rgb header_fill = COL_BRAND_MED;
    std::optional<Rgb> stripe_fill = COL_ROW_ALT; // absent: no stripes
};

// A dark rounded band across the usable width with the title on the left and
// small lines on the right; continues 8 mm below it.
void draw_pdf_header_band(UnicodePDF& pdf, const std::string& title, const std::vector<std::string>& right_lines);

// One bold heading line, then 1 mm of space.
void draw_pdf_section_title(UnicodePDF& pdf, const std::string& text, double size = 12.0);

// A striped table with rules, drawn cell by cell from the current position.
// Rows never split: a row that would cross the break line starts a new page,
// which begins with the header row again. Continues 6 mm below the table.
void draw_pdf_table(UnicodePDF& pdf, const std::vector<std::string>& headers,
                    const std::vector<std::vector<TableCell>>& rows, const std::vector<double>& col_fracs,
                    const TableOptions& options = {});

// A stored UTC timestamp as a long local date ("May 19, 2026"); "-" for absent
// or empty; a text of no known form gives its first 10 characters.
std::string fmt_date_long(const std::optional<std::string>& utc_timestamp);

// "Generated: YYYY-MM-DD HH:MM" in local time.
std::string fmt_generated_at();

} // namespace tallyrook::core::pdf
