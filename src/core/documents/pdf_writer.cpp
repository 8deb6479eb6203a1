/*
 * Builds a document as a list of drawing commands for each page and turns them into PDF bytes only
 * in output(). Shape, line, image and text calls append a command holding the colours, alpha and
 * line width it needs, so later state changes leave earlier drawing alone. Text is cleaned, shaped
 * into runs by the current font chain, then placed by cell calls relative to a cursor in
 * millimetres. A cell may first start a new page, which runs the header hook; footers run over the
 * finished pages at output. A font must be set before text, a page added before drawing, and
 * output() can succeed only once.
 */
#include "documents/pdf_writer.h"

#include <algorithm>
#include <cmath>

#include "documents/image.h"
#include "documents/pdf_fonts.h"
#include "platform/heap.h"
#include "platform/platform.h"
#include "storage/text.h"

namespace tallyrook::core::pdf {

namespace {

// An inch is 72 points or 25.4 mm. Dividing a font size by this gives millimetres: 12 pt is about
// 4.23 mm.
constexpr double PT_PER_MM = 72.0 / 25.4;
// The baseline of a one-line cell sits this many font sizes below the cell's
// middle, which centres capitals and digits in the box.
constexpr double BASELINE_SHIFT = 0.3;
// Slack for comparing sums of widths or heights, so that rounding in the last digits does not push
// out something that fits exactly.
constexpr double EPSILON = 1e-9;

// Folds ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unchanged.
// Font families are stored and looked up under this form.
std::string lower(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Compares without building a string, and must fold the same letters as lower(): otherwise the
// shortcut in set_font could treat two different family keys as one.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        x = x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x;
        y = y >= 'A' && y <= 'Z' ? static_cast<char>(y - 'A' + 'a') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Texts that clean_text would change: those with a control character or a
// broken byte sequence. Well-formed Bengali is left as it is, so it is checked
// here rather than copied on every draw.
bool needs_cleaning(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            // A line feed counts as a control character too, so text of several lines takes the
            // cleaning path, and wrap() has to split at the breaks before it cleans.
            if (c < 0x20 || c == 0x7F) {
                return true;
            }
            ++pos;
            continue;
        }
        const size_t start = pos;
        // The decoder gives U+FFFD for broken bytes, but the text may also hold a genuine one.
        // Only the genuine one has the source bytes EF BF BD, so comparing the bytes tells them
        // apart.
        if (detail::next_code_point(text, pos) == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD") {
            return true;
        }
    }
    return false;
}

// A broken byte sequence cannot be shaped or copied back as text, and a control
// character would print as a missing-glyph box: broken sequences become U+FFFD, tabs a
// space, other controls vanish.
std::string clean_text(std::string_view text) {
    if (!needs_cleaning(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        const char32_t c = detail::next_code_point(text, pos);
        if (c == '\t') {
            out += ' ';
        } else if (c < 0x20 || c == 0x7F) {
            continue;
        } else if (c == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD") {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

} // namespace

// single_run_ starts with one element because shaped() overwrites front() and never adds to the
// list.
PdfDocument::PdfDocument(Orientation orientation) : default_orientation_(orientation), single_run_(1) {}

PdfDocument::~PdfDocument() = default;

void PdfDocument::add_font(const std::string& family, Style style, const std::filesystem::path& file) {
    std::shared_ptr<const detail::Font> font;
    try {
        font = detail::Font::load(file);
    } catch (const std::exception& e) {
        throw PdfError(e.what());
    }
    Family& entry = families_[lower(family)];
    (style == Style::Bold ? entry.bold : entry.regular) = std::move(font);
    // Makes the shortcut in set_font miss, so the next call builds its chain anew even for the
    // same family and style.
    ++fonts_version_;
}

// Every name must already have been added as a font. All are checked before fallback_ is assigned,
// so a throw keeps the earlier list. The new list takes effect at the next set_font, which tries
// the families in this order.
void PdfDocument::set_fallback_fonts(std::vector<std::string> families) {
    for (auto& family : families) {
        family = lower(family);
        if (families_.find(family) == families_.end()) {
            throw PdfError("Undefined font family: " + family);
        }
    }
    fallback_ = std::move(families);
    ++fonts_version_;
}

// Resolves the family to a chain: its own font first, then the fallbacks. The core family stands
// alone, without fallbacks. An undefined family throws before state_ is touched, so the earlier
// font stays set.
void PdfDocument::set_font(const std::string& family, Style style, double size_pt) {
    // Tables set the font before every cell. The same family and style give
    // the same chain for as long as no font is added, so it is looked up once.
    if (!state_.chain.empty() && style == state_.style && state_.fonts_version == fonts_version_ &&
        (family == state_.family || same_ignoring_case(family, state_.family))) {
        // Takes over the caller's spelling, so that the next call with it matches by plain
        // comparison.
        if (family != state_.family) {
            state_.family = family;
        }
        state_.size_pt = size_pt;
        return;
    }
    const std::string key = lower(family);
    std::vector<const detail::Font*> chain;
    if (key == CORE_FAMILY) {
        chain.push_back(detail::Font::core_helvetica(style == Style::Bold).get());
    } else {
        auto pick = [&](const std::string& name) -> const detail::Font* {
            auto it = families_.find(name);
            if (it == families_.end()) {
                return nullptr;
            }
            const auto& wanted = style == Style::Bold ? it->second.bold : it->second.regular;
            // A family with only one of the two styles serves both: asking for bold where only
            // regular was added gives the regular font instead of an error.
            return wanted ? wanted.get() : (it->second.regular ? it->second.regular.get() : it->second.bold.get());
        };
        const detail::Font* main = pick(key);
        if (main == nullptr) {
            throw PdfError("Undefined font: " + family + (style == Style::Bold ? " bold" : ""));
        }
        chain.push_back(main);
        for (const auto& name : fallback_) {
            const detail::Font* extra = pick(name);
            // The main family may also be listed as a fallback, and one font may stand in for both
            // styles; trying it twice would gain nothing.
            if (extra != nullptr && std::find(chain.begin(), chain.end(), extra) == chain.end()) {
                chain.push_back(extra);
            }
        }
    }
    // The same list of fonts gets the same entry, and its index becomes chain_id. As that is part
    // of the wrap cache key, going back to an earlier font finds its wrapped lines again.
    auto known = std::find_if(chains_.begin(), chains_.end(), [&](const Chain& c) { return c.fonts == chain; });
    if (known == chains_.end()) {
        chains_.push_back(Chain{chain, &detail::FontChain::of(chain)});
        // push_back may move the vector's storage, so the iterator is taken afresh.
        known = chains_.end() - 1;
    }
    state_.family = family;
    state_.style = style;
    state_.size_pt = size_pt;
    state_.chain = std::move(chain);
    state_.chain_id = static_cast<size_t>(known - chains_.begin());
    state_.fonts_version = fonts_version_;
}

void PdfDocument::set_margins(double left, double top, double right) {
    l_margin_ = left;
    t_margin_ = top;
    r_margin_ = right;
}

void PdfDocument::set_auto_page_break(bool on, double margin) {
    auto_break_ = on;
    b_margin_ = margin;
}

double PdfDocument::page_width() const {
    // Before the first page the default orientation answers. Afterwards it is the current page's,
    // so a footer sees the size of the page it is drawing on.
    const Orientation o = pages_.empty() ? default_orientation_ : pages_[current_].orientation;
    return o == Orientation::Portrait ? A4_SHORT_MM : A4_LONG_MM;
}

double PdfDocument::page_height() const {
    const Orientation o = pages_.empty() ? default_orientation_ : pages_[current_].orientation;
    return o == Orientation::Portrait ? A4_LONG_MM : A4_SHORT_MM;
}

void PdfDocument::add_page(std::optional<Orientation> orientation) {
    if (closed_) {
        throw PdfError("The document has already been written");
    }
    if (orientation) {
        // The choice lasts: later pages added without an orientation, automatic breaks included,
        // use it too.
        default_orientation_ = *orientation;
    }
    pages_.push_back(Page{default_orientation_, {}, false});
    if (pages_.size() > 1) {
        // Pages of one document are alike: room for as many commands as the
        // last one spares growing the list step by step.
        pages_.back().commands.reserve(pages_[pages_.size() - 2].commands.size());
    }
    current_ = pages_.size() - 1;
    // Set before the hook, so the header starts at the top left margin. The cursor is not restored
    // afterwards: the page's content begins where the header leaves it.
    x_ = l_margin_;
    y_ = t_margin_;
    // The hook may change fonts and colours; the page's content continues with
    // what the caller had set.
    const State saved = state_;
    // Keeps break_page_if_needed from adding pages while the header draws. Without it, a header
    // reaching past the trigger would add a page whose header does the same, without end.
    in_hook_ = true;
    try {
        header();
    } catch (...) {
        in_hook_ = false;
        throw;
    }
    in_hook_ = false;
    state_ = saved;
}

PdfDocument::Page& PdfDocument::page() {
    if (pages_.empty()) {
        throw PdfError("No page: add_page() must come first");
    }
    return pages_[current_];
}

// Does not check for the end of the page; the next cell does that before it draws.
void PdfDocument::ln(double h) {
    x_ = l_margin_;
    y_ += h;
}

// Scales channels from 0–255 to 0–1, so 51 becomes 0.2. The one alpha in state_ applies to fills,
// strokes and text alike.
PdfDocument::Rgba PdfDocument::rgba(Rgb color) const {
    return {color.r / 255.0, color.g / 255.0, color.b / 255.0, state_.alpha};
}

// Rotations do not nest: one still open on this page is closed first. The flag belongs to the
// page, so a rotation does not carry over to the next one.
void PdfDocument::begin_rotation(double angle_deg, double cx, double cy) {
    Page& p = page();
    if (p.rotated) {
        p.commands.emplace_back(EndRotateCmd{});
    }
    p.commands.emplace_back(RotateCmd{angle_deg, cx, cy});
    p.rotated = true;
}

// Does nothing without a page or an open rotation, which lets run_footers call it on every page
// unconditionally.
void PdfDocument::end_rotation() {
    if (pages_.empty()) {
        return;
    }
    Page& p = pages_[current_];
    if (p.rotated) {
        p.commands.emplace_back(EndRotateCmd{});
        p.rotated = false;
    }
}

void PdfDocument::rect(double x, double y, double w, double h, Paint paint) {
    rounded_rect(x, y, w, h, 0.0, paint);
}

void PdfDocument::rounded_rect(double x, double y, double w, double h, double radius, Paint paint) {
    // Stroke alone leaves out the fill and Fill alone leaves out the outline; any other Paint
    // value draws both. Both colours are recorded either way.
    page().commands.emplace_back(ShapeCmd{x, y, w, h, radius, paint != Paint::Stroke, paint != Paint::Fill,
                                          rgba(state_.fill_color), rgba(state_.draw_color), state_.line_width,
                                          state_.multiply_fills});
}

void PdfDocument::line(double x1, double y1, double x2, double y2) {
    page().commands.emplace_back(LineCmd{x1, y1, x2, y2, rgba(state_.draw_color), state_.line_width});
}

void PdfDocument::image(const image::Image& picture, double x, double y, double w, double h) {
    if (picture.width <= 0 || picture.height <= 0) {
        throw PdfError("Empty image");
    }
    // The command owns its own Image object, so the caller's need not live until output(). Drawing
    // one picture twice makes two such objects.
    page().commands.emplace_back(ImageCmd{std::make_shared<const image::Image>(picture), x, y, w, h, state_.alpha});
}

void PdfDocument::require_font() const {
    // The chain stays empty until set_font succeeds, and until then chain_id refers to no entry of
    // chains_.
    if (state_.chain.empty()) {
        throw PdfError("No font set: set_font() must come before text");
    }
}

// Shapes text with the main font alone if it can draw all of it, otherwise with the whole chain.
// The result sits in a member that the next call overwrites, so finish with the reference, or copy
// it as shape_runs does, before shaping another text.
const std::vector<PdfDocument::Run>& PdfDocument::shaped(std::string_view text) {
    detail::FontChain& chain = *chains_[state_.chain_id].shared;
    if (chain.drawn_by_first(text)) {
        single_run_.front() = {state_.chain.front(), state_.chain.front()->shape(text)};
        return single_run_;
    }
    held_runs_ = chain.shape(text);
    return *held_runs_;
}

// Gives the width in millimetres of text that is already clean. Advances are in font units: 1000
// units in a font of 2000 per em, at 12 pt (4.23 mm), make about 2.12 mm. Runs are scaled one by
// one, since fonts of a chain may differ in units per em.
double PdfDocument::measure(std::string_view text) {
    require_font();
    const double size_mm = state_.size_pt / PT_PER_MM;
    if (chains_[state_.chain_id].shared->drawn_by_first(text)) {
        // Only the width is wanted: no need to hold on to the shaped run.
        const detail::Font* font = state_.chain.front();
        return font->advance(text) * size_mm / font->units_per_em();
    }
    double width = 0.0;
    for (const Run& run : shaped(text)) {
        width += run.shaped->advance * size_mm / run.font->units_per_em();
    }
    return width;
}

// Cleans as cell() does, so the width matches what would be drawn: a tab counts as a space, and
// line breaks vanish rather than start a new line.
double PdfDocument::string_width(std::string_view text) {
    return needs_cleaning(text) ? measure(clean_text(text)) : measure(text);
}

// Leaves the runs in runs_ for draw_runs to use up. No other text may be drawn in between, as that
// would replace or clear them.
double PdfDocument::shape_runs(std::string_view text) {
    require_font();
    runs_ = shaped(text);
    return runs_width();
}

double PdfDocument::runs_width() const {
    const double size_mm = state_.size_pt / PT_PER_MM;
    double width = 0.0;
    for (const Run& run : runs_) {
        width += run.shaped->advance * size_mm / run.font->units_per_em();
    }
    return width;
}

void PdfDocument::place_runs(double w, double h, double width, Align align) {
    double dx = 0.0;
    if (align == Align::Right) {
        // Text wider than the cell makes this negative, so right-aligned text sticks out on the
        // left, and centred text on both sides.
        dx = w - width;
    } else if (align == Align::Center) {
        dx = (w - width) / 2.0;
    }
    const double size_mm = state_.size_pt / PT_PER_MM;
    // In a cell 10 mm high with 12 pt text the baseline lies 5 + 0.3 × 4.23, about 6.27 mm, below
    // y_.
    draw_runs(x_ + dx, y_ + 0.5 * h + BASELINE_SHIFT * size_mm, false);
}

void PdfDocument::draw_runs(double x, double baseline, bool one_cluster) {
    const double size_mm = state_.size_pt / PT_PER_MM;
    const Rgba color = rgba(state_.text_color);
    Page& p = page();
    for (Run& run : runs_) {
        // Worked out before the push, because the move below takes run.shaped away. A run without
        // glyphs still shifts what follows it.
        const double advance = run.shaped->advance * size_mm / run.font->units_per_em();
        if (!run.shaped->glyphs.empty()) {
            p.commands.emplace_back(GlyphCmd{run.font, std::move(run.shaped), x, baseline, size_mm, color, one_cluster});
        }
        x += advance;
    }
    runs_.clear();
}

// Draws at the given point without moving the cursor or checking for a page break.
void PdfDocument::text(double x, double baseline, std::string_view value, bool as_one_word) {
    require_font();
    const std::string clean = clean_text(value);
    if (!clean.empty()) {
        shape_runs(clean);
        draw_runs(x, baseline, as_one_word);
    }
}

void PdfDocument::break_page_if_needed(double h) {
    // A cell ending exactly at the trigger still fits. A cell taller than the page causes one
    // break and is then drawn all the same.
    if (auto_break_ && !in_hook_ && y_ + h > page_break_trigger() + EPSILON) {
        // add_page sends x_ to the left margin; putting it back keeps a cell in its column on the
        // new page, while y_ stays where the header left it.
        const double keep_x = x_;
        add_page();
        x_ = keep_x;
    }
}

void PdfDocument::cell(double w, double h, std::string_view text, Align align, Next next) {
    if (needs_cleaning(text)) {
        clean_cell(w, h, clean_text(text), align, next);
    } else {
        clean_cell(w, h, text, align, next);
    }
}

// Expects text that is already clean. A width of zero or less reaches to the right margin. Empty
// text draws nothing but still breaks the page and moves the cursor, so blank lines take up their
// height.
void PdfDocument::clean_cell(double w, double h, std::string_view text, Align align, Next next) {
    require_font();
    if (w <= 0.0) {
        w = page_width() - r_margin_ - x_;
    }
    // Must come before shaping: a break runs the header, whose own text would overwrite and clear
    // runs_.
    break_page_if_needed(h);
    if (!text.empty()) {
        place_runs(w, h, shape_runs(text), align);
    }
    switch (next) {
    case Next::Right:
        x_ += w;
        break;
    case Next::LineStart:
        x_ = l_margin_;
        y_ += h;
        break;
    case Next::Below:
        y_ += h;
        break;
    }
}

// Returns a copy, since the reference may point at wrap_scratch_, which a later wrap overwrites.
std::vector<std::string> PdfDocument::split_lines(std::string_view text, double w) {
    return wrapped_lines(text, w);
}

const std::vector<std::string>& PdfDocument::wrapped_lines(std::string_view text, double w) {
    // Bounded so that a long document cannot grow it without end; once full,
    // further texts are wrapped afresh every time and nothing held is dropped.
    constexpr size_t WRAP_CACHE_LIMIT = 20000;
    require_font();
    // Besides the text, a wrap depends only on the fonts, their size and the width, so a change of
    // colour or alpha still finds the held lines.
    auto& by_text = wrap_cache_[{state_.chain_id, state_.size_pt, w}];
    if (auto it = by_text.find(text); it != by_text.end()) {
        return it->second;
    }
    if (wrap_cache_entries_ >= WRAP_CACHE_LIMIT) {
        wrap_scratch_ = wrap(text, w);
        return wrap_scratch_;
    }
    ++wrap_cache_entries_;
    return by_text.emplace(text, wrap(text, w)).first->second;
}

// Fills each line with as many words as fit. Spaces between words on one line are kept in number;
// those at either end of a line are dropped. There is at least one line in the result, an empty
// one for empty text, and "a\n" gives "a" and an empty line.
std::vector<std::string> PdfDocument::wrap(std::string_view text, double w) {
    // Most table cells are one word (a figure, a code) that fits: the loop
    // below would measure that same word and keep it whole.
    const bool cleaning = needs_cleaning(text);
    if (!text.empty() && !cleaning && text.find(' ') == std::string_view::npos) {
        if (measure(text) <= w + EPSILON) {
            return {std::string(text)};
        }
    }
    const std::string cleaned = [&] {
        if (!cleaning) {
            return std::string();
        }
        // Line breaks survive cleaning: they are what splits paragraphs.
        std::string joined;
        size_t start = 0;
        while (true) {
            const size_t nl = text.find('\n', start);
            // clean_text also removes a carriage return, so "a\r\nb" splits just like "a\nb".
            joined += clean_text(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
            if (nl == std::string_view::npos) {
                break;
            }
            joined += '\n';
            start = nl + 1;
        }
        return joined;
    }();
    const std::string_view clean_all = cleaning ? std::string_view(cleaned) : text;
    const double space_width = measure(" ");
    std::vector<std::string> lines;
    size_t para_start = 0;
    while (true) {
        // Without a further line break find() gives npos, the largest size_t, and min() turns that
        // into the end of the text.
        const size_t para_end = std::min(clean_all.find('\n', para_start), clean_all.size());
        const std::string_view para = clean_all.substr(para_start, para_end - para_start);

        std::string line;
        double line_width = 0.0;
        bool line_open = false;
        size_t pos = 0;
        while (pos < para.size()) {
            size_t spaces = 0;
            while (pos < para.size() && para[pos] == ' ') {
                ++pos;
                ++spaces;
            }
            if (pos >= para.size()) {
                break;
            }
            size_t end = para.find(' ', pos);
            if (end == std::string_view::npos) {
                end = para.size();
            }
            const std::string_view word = para.substr(pos, end - pos);
            pos = end;
            const double word_width = measure(word);
            if (line_open) {
                // With 20 mm on the line, two spaces of 1 mm and a word of 15 mm this is 37: it
                // fits in 40 mm, but in 35 mm the word starts a new line and the two spaces are
                // dropped.
                const double joined = line_width + static_cast<double>(spaces) * space_width + word_width;
                if (joined <= w + EPSILON) {
                    line.append(spaces, ' ');
                    line += word;
                    line_width = joined;
                    continue;
                }
                lines.push_back(std::move(line));
                // A moved-from string has no guaranteed content, so it is emptied before it is
                // used again.
                line.clear();
                line_open = false;
            }
            if (word_width <= w + EPSILON) {
                line.assign(word);
                line_width = word_width;
                line_open = true;
                continue;
            }
            // A word longer than the line is cut between letters, never inside one.
            std::string piece;
            double piece_width = 0.0;
            for (const std::string& cluster : text::clusters(word)) {
                const double cw = measure(cluster);
                // A piece takes at least one cluster, so one wider than the line stands alone
                // instead of leaving an empty line before it. Five clusters of 4 mm in 10 mm give
                // pieces of two, two and one.
                if (!piece.empty() && piece_width + cw > w + EPSILON) {
                    lines.push_back(std::move(piece));
                    piece.clear();
                    piece_width = 0.0;
                }
                piece += cluster;
                piece_width += cw;
            }
            // The last piece stays open, so the next word can still join it if there is room.
            line = std::move(piece);
            line_width = piece_width;
            line_open = true;
        }
        // Runs for an empty paragraph too, which is how blank lines in the text are kept.
        lines.push_back(std::move(line));
        if (para_end >= clean_all.size()) {
            break;
        }
        para_start = para_end + 1;
    }
    return lines;
}

// Settles the layout ahead of drawing: whole holds shaped text that fits on one line, lines holds
// wrapped text, and both stay empty for empty text. The decision rests on the current font, size
// and width, so draw_prepared needs the same ones.
PdfDocument::PreparedCell PdfDocument::prepare_cell(std::string_view text, double w) {
    require_font();
    PreparedCell cell;
    if (text.empty()) {
        return cell;
    }
    // The wrap drops spaces at either end of a line and cleans what needs
    // it; only other texts can come out of it unchanged.
    if (!needs_cleaning(text) && text.front() != ' ' && text.back() != ' ') {
        auto prepared = chains_[state_.chain_id].shared->cell_text(text);
        if (stands_whole(*prepared, w)) {
            cell.whole = std::move(prepared);
            return cell;
        }
    }
    cell.lines = wrap(text, w);
    return cell;
}

// Goes word by word and stops at the first that would pass w, where wrap() would begin a new line.
// False, also for text without terms, sends prepare_cell on to wrap().
bool PdfDocument::stands_whole(const detail::CellText& text, double w) const {
    // The sums wrap() makes, in its order, so that every decision is the same.
    const double size_mm = state_.size_pt / PT_PER_MM;
    const double space_width = text.space_advance * size_mm / text.space_units_per_em;
    double line_width = 0.0;
    bool line_open = false;
    for (size_t i = 0; i < text.terms.size();) {
        const unsigned spaces = text.terms[i].spaces_before;
        double word_width = 0.0;
        // A word may consist of several terms, each scaled by its own units per em: at a size of 4
        // mm, 500 of 1000 and 1024 of 2048 add up to 2 + 2 = 4 mm.
        do {
            word_width += text.terms[i].advance * size_mm / text.terms[i].units_per_em;
            ++i;
        } while (i < text.terms.size() && !text.terms[i].starts_word);
        const double joined =
            line_open ? line_width + static_cast<double>(spaces) * space_width + word_width : word_width;
        if (joined > w + EPSILON) {
            return false;
        }
        line_width = joined;
        line_open = true;
    }
    return line_open;
}

// Ends below the cell in each case. x_ stays put for a whole or empty cell, while draw_lines
// returns it to the left margin.
void PdfDocument::draw_prepared(const PreparedCell& cell, double w, double h, Align align) {
    if (!cell.whole) {
        if (cell.lines.empty()) {
            clean_cell(w, h, {}, align, Next::Below);
        } else {
            draw_lines(w, h, cell.lines, align);
        }
        return;
    }
    require_font();
    if (w <= 0.0) {
        w = page_width() - r_margin_ - x_;
    }
    break_page_if_needed(h);
    // A copy, because draw_runs empties runs_; the prepared cell keeps its own list. It is filled
    // only after the page break, whose header may use runs_ for its own text.
    runs_ = cell.whole->runs;
    place_runs(w, h, runs_width(), align);
    y_ += h;
}

// Each line is a cell of its own, so a page break can fall between two lines and the rest goes on
// in the same column.
void PdfDocument::draw_lines(double w, double h, const std::vector<std::string>& lines, Align align) {
    const double start_x = x_;
    for (const std::string& line : lines) {
        x_ = start_x;
        clean_cell(w, h, line, align, Next::Below);
    }
    x_ = l_margin_;
}

int PdfDocument::multi_cell(double w, double h, std::string_view text, Align align) {
    if (w <= 0.0) {
        // Settled before wrapping, which needs the real width: with zero, every word would be cut
        // into single clusters.
        w = page_width() - r_margin_ - x_;
    }
    const std::vector<std::string>* lines = &wrapped_lines(text, w);
    // Lines held in the cache stay put; the scratch copy may be reused by a
    // header hook that wraps text on a page this adds.
    std::vector<std::string> own;
    if (lines == &wrap_scratch_) {
        own = wrap_scratch_;
        lines = &own;
    }
    draw_lines(w, h, *lines, align);
    return static_cast<int>(lines->size());
}

// Makes each page current in turn, so that drawing and page sizes refer to it. Cursor and state
// are restored only at the end, not between pages, so footer() must set its own position, font and
// colours.
void PdfDocument::run_footers() {
    const size_t saved_page = current_;
    const State saved_state = state_;
    const double saved_x = x_;
    const double saved_y = y_;
    // A footer usually draws below the page break trigger; without this flag its cells would add
    // new pages.
    in_hook_ = true;
    try {
        for (size_t i = 0; i < pages_.size(); ++i) {
            current_ = i;
            // Closes a rotation the page's content left open, which would turn the footer too. The
            // second call closes one left open by the footer.
            end_rotation();
            footer();
            end_rotation();
        }
    } catch (...) {
        in_hook_ = false;
        throw;
    }
    in_hook_ = false;
    current_ = saved_page;
    state_ = saved_state;
    x_ = saved_x;
    y_ = saved_y;
}

std::string PdfDocument::output() {
    if (closed_) {
        throw PdfError("The document has already been written");
    }
    if (pages_.empty()) {
        // An empty document still gets one page, with its header and footer.
        add_page();
    }
    run_footers();
    // Set once the footers are drawn and before serializing, so that no later call can draw them a
    // second time, even if serialize() throws.
    closed_ = true;
    platform::keep_freed_heap();
    return serialize();
}

void PdfDocument::output(const std::filesystem::path& path) {
    // The bytes are complete before the path is touched, so an error while building them leaves an
    // existing file as it was.
    const std::string bytes = output();
    platform::write_file_atomic(path, bytes);
}

} // namespace tallyrook::core::pdf
