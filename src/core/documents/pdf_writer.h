#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

// The PDF writer under every document the program produces: A4 pages measured
// in millimetres, TrueType fonts with a fallback family for letters the main
// font lacks, every string shaped with HarfBuzz, the core font Helvetica as a
// degraded mode, text cells with our own word wrap, shapes, images, opacity and
// rotation. Pages are recorded and written at the end, so the footer hook runs
// when the total page count is known.
namespace tallyrook::core::image {
struct Image;
}

namespace tallyrook::core::pdf {

namespace detail {
class Font;
class FontChain;
struct CellText;
struct FontRun;
struct ShapedRun;
} // namespace detail

class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb&) const = default;
};

enum class Orientation { Portrait, Landscape };
enum class Style { Regular, Bold };
enum class Align { Left, Center, Right };
// Where the position goes after a one-line cell: to its right edge, to the left
// margin of the next line, or straight below it.
enum class Next { Right, LineStart, Below };
enum class Paint { Fill, Stroke, FillStroke };

inline constexpr double A4_SHORT_MM = 210.0;
inline constexpr double A4_LONG_MM = 297.0;
// The family that needs no font file of ours: the machine's stand-in for the
// PDF core font Helvetica.
inline constexpr const char* CORE_FAMILY = "helvetica";

class PdfDocument {
public:
    explicit PdfDocument(Orientation orientation = Orientation::Portrait);
    virtual ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    void set_title(std::string value) { title_ = std::move(value); }
    void set_author(std::string value) { author_ = std::move(value); }
    void set_subject(std::string value) { subject_ = std::move(value); }
    void set_creator(std::string value) { creator_ = std::move(value); }

    // Registers a TrueType file under a family and style (family names are
    // matched without regard to case). Throws PdfError when the file is not a font.
    void add_font(const std::string& family, Style style, const std::filesystem::path& file);
    // Families searched, in order, for a letter the requested family has no glyph for.
    void set_fallback_fonts(std::vector<std::string> families);
    // Applies the font in full on every call. Throws PdfError for a family never added.
    void set_font(const std::string& family, Style style, double size_pt);
    const std::string& font_family() const { return state_.family; }
    Style font_style() const { return state_.style; }
    double font_size_pt() const { return state_.size_pt; }

    void set_margins(double left, double top, double right);
    void set_auto_page_break(bool on, double margin);
    bool auto_page_break() const { return auto_break_; }
    double l_margin() const { return l_margin_; }
    double t_margin() const { return t_margin_; }
    double r_margin() const { return r_margin_; }
    double b_margin() const { return b_margin_; }
    // The y past which content moves to a new page: page height less the bottom margin.
    double page_break_trigger() const { return page_height() - b_margin_; }

    // Starts a new page (in the given orientation, else the document's) and runs
    // the header hook on it. The position goes to the top-left margin corner.
    void add_page(std::optional<Orientation> orientation = std::nullopt);
    double page_width() const;
    double page_height() const;
    // The current page, from 1; inside the footer hook, the page being finished.
    int page_no() const { return static_cast<int>(current_) + 1; }
    // The number of pages; final inside the footer hook.
    int page_count() const { return static_cast<int>(pages_.size()); }

    double x() const { return x_; }
    double y() const { return y_; }
    void set_x(double x) { x_ = x; }
    void set_y(double y) { y_ = y; }
    void set_xy(double x, double y) {
        x_ = x;
        y_ = y;
    }
    // Moves to the left margin, h lower.
    void ln(double h);

    void set_text_color(Rgb color) { state_.text_color = color; }
    void set_fill_color(Rgb color) { state_.fill_color = color; }
    void set_draw_color(Rgb color) { state_.draw_color = color; }
    void set_line_width(double mm) { state_.line_width = mm; }
    // Opacity of everything drawn from now on, fill and stroke alike (1 = opaque).
    void set_alpha(double alpha) { state_.alpha = alpha; }
    double alpha() const { return state_.alpha; }
    // Fills multiply with what lies beneath instead of covering it, as ink on
    // paper does: on white they look the same, and a stamp drawn under the
    // content stays readable through table stripes and shaded boxes.
    void set_multiply_fills(bool multiply) { state_.multiply_fills = multiply; }
    // Rotates later drawing on this page counter-clockwise by angle_deg about
    // (cx, cy), until end_rotation().
    void begin_rotation(double angle_deg, double cx, double cy);
    void end_rotation();

    void rect(double x, double y, double w, double h, Paint paint = Paint::Stroke);
    void rounded_rect(double x, double y, double w, double h, double radius, Paint paint = Paint::Fill);
    void line(double x1, double y1, double x2, double y2);
    // Draws the image stretched to w × h mm with its top-left corner at (x, y).
    void image(const image::Image& picture, double x, double y, double w, double h);

    // Text with its baseline starting at (x, baseline); the position does not move.
    // `as_one_word` hands readers the whole text as one unit, so text they would
    // otherwise split (set diagonally, like a stamp) still reads back whole.
    void text(double x, double baseline, std::string_view value, bool as_one_word = false);
    // Width in mm of the text in the current font.
    double string_width(std::string_view text);
    // One line of text in a w × h box at the current position (w 0 reaches the
    // right margin), vertically centred; adds a page first when the box would
    // cross the break line and automatic breaking is on.
    void cell(double w, double h, std::string_view text, Align align = Align::Left, Next next = Next::Right);
    // The lines our word wrap makes of the text at width w: greedy by words,
    // explicit line breaks kept, a word wider than the line broken between
    // letters. Always at least one line.
    std::vector<std::string> split_lines(std::string_view text, double w);
    // How many lines split_lines would give, without copying them: tables size
    // every row by its tallest cell before drawing it.
    size_t line_count(std::string_view text, double w) { return wrapped_lines(text, w).size(); }
    // Draws split_lines(text, w) one under the other, each line h high starting
    // at the current x; returns the number of lines and leaves the position at
    // the left margin below the last line.
    int multi_cell(double w, double h, std::string_view text, Align align = Align::Left);
    // A table's cell text, prepared once to size its row and again to draw it.
    // Most cells stand whole on one line: those keep the shaped text itself,
    // ready to draw; the others keep the lines split_lines gives.
    struct PreparedCell {
        std::shared_ptr<const detail::CellText> whole;
        std::vector<std::string> lines;
        size_t line_count() const { return whole ? 1 : std::max<size_t>(1, lines.size()); }
    };
    // The text at width w in the current font. The lines are made afresh: a
    // table's texts seldom repeat within a document.
    PreparedCell prepare_cell(std::string_view text, double w);
    // Draws the cell in the font it was prepared in, each line h high from the
    // current position, as multi_cell(w, h, text, align) would.
    void draw_prepared(const PreparedCell& cell, double w, double h, Align align = Align::Left);
    // Draws lines as multi_cell draws the lines it wraps.
    void draw_lines(double w, double h, const std::vector<std::string>& lines, Align align = Align::Left);

    // The finished PDF. Runs the footer hook on every page first; the document is
    // closed afterwards.
    std::string output();
    // Writes the PDF to `path` through a temporary file beside it and a rename.
    void output(const std::filesystem::path& path);

protected:
    // Page hooks. header() runs when a page starts, footer() when the document is
    // written, once per page, with page_no() and page_count() known.
    virtual void header() {}
    virtual void footer() {}

private:
    struct Rgba {
        double r, g, b, a;
    };
    struct ShapeCmd {
        double x, y, w, h, radius;
        bool fill, stroke;
        Rgba fill_color, stroke_color;
        double line_width;
        bool multiply_fill;
    };
    struct LineCmd {
        double x1, y1, x2, y2;
        Rgba color;
        double line_width;
    };
    struct GlyphCmd {
        const detail::Font* font;
        std::shared_ptr<const detail::ShapedRun> run;
        double x, baseline, size_mm;
        Rgba color;
        bool one_cluster;
    };
    struct ImageCmd {
        std::shared_ptr<const image::Image> picture;
        double x, y, w, h, alpha;
    };
    struct RotateCmd {
        double angle_deg, cx, cy;
    };
    struct EndRotateCmd {};
    using Command = std::variant<ShapeCmd, LineCmd, GlyphCmd, ImageCmd, RotateCmd, EndRotateCmd>;
    struct Page {
        Orientation orientation;
        std::vector<Command> commands;
        bool rotated = false;
    };
    struct Family {
        std::shared_ptr<const detail::Font> regular;
        std::shared_ptr<const detail::Font> bold;
    };
    struct State {
        std::string family;
        Style style = Style::Regular;
        double size_pt = 0.0;
        std::vector<const detail::Font*> chain;
        // Where the chain's cached font runs live, and the set of fonts it was
        // made from: a font added later makes it stale.
        size_t chain_id = 0;
        unsigned fonts_version = 0;
        Rgb text_color{0, 0, 0};
        Rgb fill_color{0, 0, 0};
        Rgb draw_color{0, 0, 0};
        double line_width = 0.2;
        double alpha = 1.0;
        bool multiply_fills = false;
    };
    using Run = detail::FontRun;
    // Lets the caches below be searched with a string_view, without a copy of the key.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    template <typename T>
    using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
    struct Chain {
        std::vector<const detail::Font*> fonts;
        // Where the chain's mixed-script texts are split and shaped.
        detail::FontChain* shared;
    };

    Page& page();
    Rgba rgba(Rgb color) const;
    void require_font() const;
    void break_page_if_needed(double h);
    // cell() for text known to need no cleaning, as wrapped lines are.
    void clean_cell(double w, double h, std::string_view text, Align align, Next next);
    // The text shaped in the current font chain, one run per font piece.
    const std::vector<Run>& shaped(std::string_view text);
    double measure(std::string_view text);
    // Shapes the text into runs_ and returns its width in mm.
    double shape_runs(std::string_view text);
    // The width in mm of runs_ in the current size.
    double runs_width() const;
    // Draws runs_ of the given width in a w × h box at the current position.
    void place_runs(double w, double h, double width, Align align);
    // Whether the word wrap would keep the text whole on one line of width w.
    bool stands_whole(const detail::CellText& text, double w) const;
    // Records runs_ as drawn from (x, baseline).
    void draw_runs(double x, double baseline, bool one_cluster);
    const std::vector<std::string>& wrapped_lines(std::string_view text, double w);
    std::vector<std::string> wrap(std::string_view text, double w);
    void run_footers();
    // The recorded pages as PDF bytes.
    std::string serialize() const;

    std::string title_;
    std::string author_;
    std::string subject_;
    std::string creator_;
    Orientation default_orientation_;
    std::map<std::string, Family> families_;
    std::vector<std::string> fallback_;
    State state_;
    std::vector<Page> pages_;
    size_t current_ = 0;
    double x_ = 0.0;
    double y_ = 0.0;
    double l_margin_ = 10.0;
    double t_margin_ = 10.0;
    double r_margin_ = 10.0;
    double b_margin_ = 20.0;
    bool auto_break_ = true;
    bool in_hook_ = false;
    bool closed_ = false;
    // Every font chain the document has drawn with, each found once in the
    // process-wide registry where its texts are kept split and shaped.
    std::vector<Chain> chains_;
    unsigned fonts_version_ = 0;
    std::vector<Run> single_run_;
    // Keeps the runs shaped() returned for a mixed-script text alive.
    std::shared_ptr<const std::vector<Run>> held_runs_;
    std::vector<Run> runs_;
    // The lines of each text already wrapped, by font chain, size and width:
    // tables wrap every cell once to size the row and again to draw it.
    std::map<std::tuple<size_t, double, double>, TextMap<std::vector<std::string>>> wrap_cache_;
    size_t wrap_cache_entries_ = 0;
    std::vector<std::string> wrap_scratch_;
};

// Restores the rotation when it leaves scope.
class RotationScope {
public:
    RotationScope(PdfDocument& doc, double angle_deg, double cx, double cy) : doc_(doc) {
        doc_.begin_rotation(angle_deg, cx, cy);
    }
    ~RotationScope() { doc_.end_rotation(); }
    RotationScope(const RotationScope&) = delete;
    RotationScope& operator=(const RotationScope&) = delete;

private:
    PdfDocument& doc_;
};

// Restores the opacity when it leaves scope.
class AlphaScope {
public:
    AlphaScope(PdfDocument& doc, double alpha) : doc_(doc), saved_(doc.alpha()) { doc_.set_alpha(alpha); }
    ~AlphaScope() { doc_.set_alpha(saved_); }
    AlphaScope(const AlphaScope&) = delete;
    AlphaScope& operator=(const AlphaScope&) = delete;

private:
    PdfDocument& doc_;
    double saved_;
};

} // namespace tallyrook::core::pdf
