#include "documents/pdf_writer.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

#include <malloc.h>
#include <mutex>

#include <cairo-pdf.h>

#include "documents/image.h"
#include "documents/pdf_fonts.h"
#include "platform/platform.h"
#include "storage/clock.h"
#include "storage/text.h"

namespace tallyrook::core::pdf {

namespace {

// The core clock's moment in the form PDF metadata takes, in UTC.
std::string creation_date() {
    const std::time_t t = std::chrono::system_clock::to_time_t(clock::now());
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

constexpr double PT_PER_MM = 72.0 / 25.4;
// The baseline of a one-line cell sits this many font sizes below the cell's
// middle, which centres capitals and digits in the box.
constexpr double BASELINE_SHIFT = 0.3;
constexpr double EPSILON = 1e-9;

std::string lower(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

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

// Texts that clean_text would change.
bool needs_cleaning(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c >= 0x80) {
            return true;
        }
    }
    return false;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// cairo refuses a whole drawing call over one bad byte, and a control character
// would print as a missing-glyph box: broken sequences become U+FFFD, tabs a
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

// Invisible code points that decide how their neighbours join; they go with
// whatever font their letter uses.
bool is_format_character(char32_t c) {
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x00AD;
}

void rounded_path(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::max(0.0, std::min({r, w / 2.0, h / 2.0}));
    if (r <= 0.0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    constexpr double QUARTER = std::numbers::pi / 2.0;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -QUARTER, 0.0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0.0, QUARTER);
    cairo_arc(cr, x + r, y + h - r, r, QUARTER, 2.0 * QUARTER);
    cairo_arc(cr, x + r, y + r, r, 2.0 * QUARTER, 3.0 * QUARTER);
    cairo_close_path(cr);
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A glyph run whose clusters do not tile its text and glyphs exactly would make
// cairo reject the call; such a run is drawn as one cluster instead, which still
// carries its text.
bool clusters_tile(const detail::ShapedRun& run) {
    size_t bytes = 0;
    size_t glyphs = 0;
    for (const auto& cluster : run.clusters) {
        bytes += static_cast<size_t>(cluster.num_bytes);
        glyphs += static_cast<size_t>(cluster.num_glyphs);
    }
    return bytes == run.text.size() && glyphs == run.glyphs.size();
}

// cairo opens a zlib stream for every page, font and image of a document and
// frees each stream's state (about 270 KB) when done. glibc returns the top of
// the heap to the system at each such free and takes it back for the next
// stream, paying page faults and a TLB flush on every core each time: more than
// a third of the time of a three-page invoice. Keeping up to 32 MB of freed
// heap for reuse removes that cost for the whole process.
void keep_freed_heap() {
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024); });
}

} // namespace

PdfDocument::PdfDocument(Orientation orientation) : default_orientation_(orientation) {}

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
    ++fonts_version_;
}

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

void PdfDocument::set_font(const std::string& family, Style style, double size_pt) {
    // Tables set the font before every cell. The same family and style give
    // the same chain for as long as no font is added, so it is looked up once.
    if (!state_.chain.empty() && style == state_.style && state_.fonts_version == fonts_version_ &&
        same_ignoring_case(family, state_.family)) {
        state_.family = family;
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
            return wanted ? wanted.get() : (it->second.regular ? it->second.regular.get() : it->second.bold.get());
        };
        const detail::Font* main = pick(key);
        if (main == nullptr) {
            throw PdfError("Undefined font: " + family + (style == Style::Bold ? " bold" : ""));
        }
        chain.push_back(main);
        for (const auto& name : fallback_) {
            const detail::Font* extra = pick(name);
            if (extra != nullptr && std::find(chain.begin(), chain.end(), extra) == chain.end()) {
                chain.push_back(extra);
            }
        }
    }
    auto known = std::find_if(chains_.begin(), chains_.end(), [&](const Chain& c) { return c.fonts == chain; });
    if (known == chains_.end()) {
        chains_.push_back(Chain{chain, {}});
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
        default_orientation_ = *orientation;
    }
    pages_.push_back(Page{default_orientation_, {}, false});
    current_ = pages_.size() - 1;
    x_ = l_margin_;
    y_ = t_margin_;
    // The hook may change fonts and colours; the page's content continues with
    // what the caller had set.
    const State saved = state_;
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

void PdfDocument::ln(double h) {
    x_ = l_margin_;
    y_ += h;
}

PdfDocument::Rgba PdfDocument::rgba(Rgb color) const {
    return {color.r / 255.0, color.g / 255.0, color.b / 255.0, state_.alpha};
}

void PdfDocument::begin_rotation(double angle_deg, double cx, double cy) {
    Page& p = page();
    if (p.rotated) {
        p.commands.emplace_back(EndRotateCmd{});
    }
    p.commands.emplace_back(RotateCmd{angle_deg, cx, cy});
    p.rotated = true;
}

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
    cairo_surface_t* raw = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    std::shared_ptr<cairo_surface_t> surface(raw, cairo_surface_destroy);
    if (cairo_surface_status(raw) != CAIRO_STATUS_SUCCESS) {
        throw PdfError("Cannot hold the image in memory");
    }
    cairo_surface_flush(raw);
    unsigned char* data = cairo_image_surface_get_data(raw);
    const int stride = cairo_image_surface_get_stride(raw);
    // cairo wants premultiplied native-endian ARGB; our images are straight RGBA.
    for (int row = 0; row < picture.height; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(row) * stride);
        for (int col = 0; col < picture.width; ++col) {
            const uint8_t* px = picture.pixel(col, row);
            const uint32_t a = px[3];
            const auto premultiply = [a](uint32_t v) { return (v * a + 127) / 255; };
            out[col] = (a << 24) | (premultiply(px[0]) << 16) | (premultiply(px[1]) << 8) | premultiply(px[2]);
        }
    }
    cairo_surface_mark_dirty(raw);
    page().commands.emplace_back(ImageCmd{std::move(surface), x, y, w, h, state_.alpha});
}

void PdfDocument::require_font() const {
    if (state_.chain.empty()) {
        throw PdfError("No font set: set_font() must come before text");
    }
}

const std::vector<PdfDocument::Piece>& PdfDocument::pieces(std::string_view text) {
    const auto& chain = state_.chain;
    if (chain.size() == 1 || is_ascii(text)) {
        // Every family the writer is given covers plain ASCII.
        single_piece_.front() = {chain.front(), 0, text.size()};
        return single_piece_;
    }
    auto& by_text = chains_[state_.chain_id].pieces;
    if (auto it = by_text.find(text); it != by_text.end()) {
        return it->second;
    }
    std::vector<Piece> out;
    {
        size_t offset = 0;
        for (const std::string& cluster : text::clusters(text)) {
            // The first font that has every letter of the cluster, marks and
            // joiners included, so a conjunct is never split across two fonts;
            // else the first that has its base letter.
            const detail::Font* chosen = nullptr;
            for (const detail::Font* font : chain) {
                bool all = true;
                for (size_t pos = 0; pos < cluster.size() && all;) {
                    const char32_t c = detail::next_code_point(cluster, pos);
                    all = is_format_character(c) || font->covers(c);
                }
                if (all) {
                    chosen = font;
                    break;
                }
            }
            if (chosen == nullptr) {
                size_t pos = 0;
                const char32_t base = detail::next_code_point(cluster, pos);
                auto it = std::find_if(chain.begin(), chain.end(),
                                       [base](const detail::Font* font) { return font->covers(base); });
                chosen = it == chain.end() ? chain.front() : *it;
            }
            if (!out.empty() && out.back().font == chosen) {
                out.back().length += cluster.size();
            } else {
                out.push_back({chosen, offset, cluster.size()});
            }
            offset += cluster.size();
        }
    }
    return by_text.emplace(text, std::move(out)).first->second;
}

double PdfDocument::measure(std::string_view text) {
    require_font();
    const double size_mm = state_.size_pt / PT_PER_MM;
    double width = 0.0;
    for (const Piece& piece : pieces(text)) {
        width += piece.font->advance(text.substr(piece.begin, piece.length)) * size_mm / piece.font->units_per_em();
    }
    return width;
}

double PdfDocument::string_width(std::string_view text) {
    return needs_cleaning(text) ? measure(clean_text(text)) : measure(text);
}

double PdfDocument::shape_runs(std::string_view text) {
    require_font();
    const double size_mm = state_.size_pt / PT_PER_MM;
    double width = 0.0;
    runs_.clear();
    for (const Piece& piece : pieces(text)) {
        auto run = piece.font->shape(text.substr(piece.begin, piece.length));
        width += run->advance * size_mm / piece.font->units_per_em();
        runs_.push_back({piece.font, std::move(run)});
    }
    return width;
}

void PdfDocument::draw_runs(double x, double baseline, bool one_cluster) {
    const double size_mm = state_.size_pt / PT_PER_MM;
    const Rgba color = rgba(state_.text_color);
    Page& p = page();
    for (Run& run : runs_) {
        const double advance = run.shaped->advance * size_mm / run.font->units_per_em();
        if (!run.shaped->glyphs.empty()) {
            p.commands.emplace_back(GlyphCmd{run.font, std::move(run.shaped), x, baseline, size_mm, color, one_cluster});
        }
        x += advance;
    }
    runs_.clear();
}

void PdfDocument::text(double x, double baseline, std::string_view value, bool as_one_word) {
    require_font();
    const std::string clean = clean_text(value);
    if (!clean.empty()) {
        shape_runs(clean);
        draw_runs(x, baseline, as_one_word);
    }
}

void PdfDocument::break_page_if_needed(double h) {
    if (auto_break_ && !in_hook_ && y_ + h > page_break_trigger() + EPSILON) {
        const double keep_x = x_;
        add_page();
        x_ = keep_x;
    }
}

void PdfDocument::cell(double w, double h, std::string_view text, Align align, Next next) {
    require_font();
    if (w <= 0.0) {
        w = page_width() - r_margin_ - x_;
    }
    break_page_if_needed(h);
    std::string cleaned;
    if (needs_cleaning(text)) {
        cleaned = clean_text(text);
        text = cleaned;
    }
    if (!text.empty()) {
        const double width = shape_runs(text);
        double dx = 0.0;
        if (align == Align::Right) {
            dx = w - width;
        } else if (align == Align::Center) {
            dx = (w - width) / 2.0;
        }
        const double size_mm = state_.size_pt / PT_PER_MM;
        draw_runs(x_ + dx, y_ + 0.5 * h + BASELINE_SHIFT * size_mm, false);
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

std::vector<std::string> PdfDocument::split_lines(std::string_view text, double w) {
    return wrapped_lines(text, w);
}

const std::vector<std::string>& PdfDocument::wrapped_lines(std::string_view text, double w) {
    // Bounded so that a long document cannot grow it without end; once full,
    // further texts are wrapped afresh every time and nothing held is dropped.
    constexpr size_t WRAP_CACHE_LIMIT = 20000;
    require_font();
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

std::vector<std::string> PdfDocument::wrap(std::string_view text, double w) {
    const std::string clean_all = [&] {
        // Line breaks survive cleaning: they are what splits paragraphs.
        std::string joined;
        size_t start = 0;
        while (true) {
            const size_t nl = text.find('\n', start);
            joined += clean_text(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
            if (nl == std::string_view::npos) {
                break;
            }
            joined += '\n';
            start = nl + 1;
        }
        return joined;
    }();
    const double space_width = measure(" ");
    std::vector<std::string> lines;
    size_t para_start = 0;
    while (true) {
        const size_t para_end = std::min(clean_all.find('\n', para_start), clean_all.size());
        const std::string_view para = std::string_view(clean_all).substr(para_start, para_end - para_start);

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
                const double joined = line_width + static_cast<double>(spaces) * space_width + word_width;
                if (joined <= w + EPSILON) {
                    line.append(spaces, ' ');
                    line += word;
                    line_width = joined;
                    continue;
                }
                lines.push_back(std::move(line));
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
                if (!piece.empty() && piece_width + cw > w + EPSILON) {
                    lines.push_back(std::move(piece));
                    piece.clear();
                    piece_width = 0.0;
                }
                piece += cluster;
                piece_width += cw;
            }
            line = std::move(piece);
            line_width = piece_width;
            line_open = true;
        }
        lines.push_back(std::move(line));
        if (para_end >= clean_all.size()) {
            break;
        }
        para_start = para_end + 1;
    }
    return lines;
}

int PdfDocument::multi_cell(double w, double h, std::string_view text, Align align) {
    if (w <= 0.0) {
        w = page_width() - r_margin_ - x_;
    }
    const double start_x = x_;
    const std::vector<std::string>* lines = &wrapped_lines(text, w);
    // Lines held in the cache stay put; the scratch copy may be reused by a
    // header hook that wraps text on a page this adds.
    std::vector<std::string> own;
    if (lines == &wrap_scratch_) {
        own = wrap_scratch_;
        lines = &own;
    }
    for (const std::string& line : *lines) {
        x_ = start_x;
        cell(w, h, line, align, Next::Below);
    }
    x_ = l_margin_;
    return static_cast<int>(lines->size());
}

void PdfDocument::run_footers() {
    const size_t saved_page = current_;
    const State saved_state = state_;
    const double saved_x = x_;
    const double saved_y = y_;
    in_hook_ = true;
    try {
        for (size_t i = 0; i < pages_.size(); ++i) {
            current_ = i;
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

void PdfDocument::replay(cairo_t* cr, const Page& page) const {
    // Every cairo drawing call costs the PDF surface a region update and a
    // run of number formatting, so neighbouring text in one font and colour
    // goes out in one call, and neighbouring rules of one colour and width in
    // one stroke.
    struct TextBatch {
        const detail::Font* font = nullptr;
        double size_mm = 0.0;
        Rgba color{};
        std::string text;
        std::vector<cairo_glyph_t> glyphs;
        std::vector<cairo_text_cluster_t> clusters;
    } batch;
    const auto same_color = [](const Rgba& a, const Rgba& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    const detail::Font* face_font = nullptr;
    double face_size = -1.0;
    const auto flush_text = [&] {
        if (batch.glyphs.empty()) {
            return;
        }
        if (batch.font != face_font || batch.size_mm != face_size) {
            cairo_set_font_face(cr, batch.font->cairo_face());
            cairo_set_font_size(cr, batch.size_mm);
            face_font = batch.font;
            face_size = batch.size_mm;
        }
        cairo_set_source_rgba(cr, batch.color.r, batch.color.g, batch.color.b, batch.color.a);
        cairo_show_text_glyphs(cr, batch.text.data(), static_cast<int>(batch.text.size()), batch.glyphs.data(),
                               static_cast<int>(batch.glyphs.size()), batch.clusters.data(),
                               static_cast<int>(batch.clusters.size()), cairo_text_cluster_flags_t{});
        batch.text.clear();
        batch.glyphs.clear();
        batch.clusters.clear();
    };
    bool stroke_pending = false;
    Rgba stroke_color{};
    double stroke_width = 0.0;
    const auto flush_stroke = [&] {
        if (stroke_pending) {
            cairo_set_source_rgba(cr, stroke_color.r, stroke_color.g, stroke_color.b, stroke_color.a);
            cairo_set_line_width(cr, stroke_width);
            cairo_stroke(cr);
            stroke_pending = false;
        }
    };

    int open_rotations = 0;
    for (const Command& command : page.commands) {
        if (const auto* glyph = std::get_if<GlyphCmd>(&command)) {
            flush_stroke();
            const detail::ShapedRun& run = *glyph->run;
            if (batch.font != glyph->font || batch.size_mm != glyph->size_mm || !same_color(batch.color, glyph->color)) {
                flush_text();
                batch.font = glyph->font;
                batch.size_mm = glyph->size_mm;
                batch.color = glyph->color;
            }
            const double scale = glyph->size_mm / glyph->font->units_per_em();
            for (const cairo_glyph_t& g : run.glyphs) {
                batch.glyphs.push_back({g.index, glyph->x + g.x * scale, glyph->baseline + g.y * scale});
            }
            batch.text += run.text;
            if (!glyph->one_cluster && clusters_tile(run)) {
                batch.clusters.insert(batch.clusters.end(), run.clusters.begin(), run.clusters.end());
            } else {
                batch.clusters.push_back({static_cast<int>(run.text.size()), static_cast<int>(run.glyphs.size())});
            }
            continue;
        }
        flush_text();
        if (const auto* ln = std::get_if<LineCmd>(&command)) {
            if (stroke_pending && (!same_color(stroke_color, ln->color) || stroke_width != ln->line_width)) {
                flush_stroke();
            }
            cairo_move_to(cr, ln->x1, ln->y1);
            cairo_line_to(cr, ln->x2, ln->y2);
            stroke_pending = true;
            stroke_color = ln->color;
            stroke_width = ln->line_width;
            continue;
        }
        flush_stroke();
        if (const auto* shape = std::get_if<ShapeCmd>(&command)) {
            rounded_path(cr, shape->x, shape->y, shape->w, shape->h, shape->radius);
            if (shape->fill) {
                const Rgba& c = shape->fill_color;
                cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
                if (shape->multiply_fill) {
                    cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
                }
                if (shape->stroke) {
                    cairo_fill_preserve(cr);
                } else {
                    cairo_fill(cr);
                }
                cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            }
            if (shape->stroke) {
                const Rgba& c = shape->stroke_color;
                cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
                cairo_set_line_width(cr, shape->line_width);
                cairo_stroke(cr);
            }
        } else if (const auto* img = std::get_if<ImageCmd>(&command)) {
            const int pw = cairo_image_surface_get_width(img->surface.get());
            const int ph = cairo_image_surface_get_height(img->surface.get());
            cairo_save(cr);
            cairo_translate(cr, img->x, img->y);
            cairo_scale(cr, img->w / pw, img->h / ph);
            cairo_set_source_surface(cr, img->surface.get(), 0.0, 0.0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_rectangle(cr, 0.0, 0.0, pw, ph);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, img->alpha);
            cairo_restore(cr);
        } else if (const auto* rot = std::get_if<RotateCmd>(&command)) {
            cairo_save(cr);
            ++open_rotations;
            cairo_translate(cr, rot->cx, rot->cy);
            // Counter-clockwise on the page is a negative angle in cairo's y-down space.
            cairo_rotate(cr, -rot->angle_deg * std::numbers::pi / 180.0);
            cairo_translate(cr, -rot->cx, -rot->cy);
        } else if (std::holds_alternative<EndRotateCmd>(command) && open_rotations > 0) {
            cairo_restore(cr);
            --open_rotations;
            // cairo_restore brings back the font set before the rotation began.
            face_font = nullptr;
        }
    }
    flush_text();
    flush_stroke();
    for (; open_rotations > 0; --open_rotations) {
        cairo_restore(cr);
    }
}

std::string PdfDocument::output() {
    if (closed_) {
        throw PdfError("The document has already been written");
    }
    if (pages_.empty()) {
        add_page();
    }
    run_footers();
    closed_ = true;
    keep_freed_heap();

    std::string bytes;
    const auto size_of = [](Orientation o) {
        return o == Orientation::Portrait ? std::pair{A4_SHORT_MM * PT_PER_MM, A4_LONG_MM * PT_PER_MM}
                                          : std::pair{A4_LONG_MM * PT_PER_MM, A4_SHORT_MM * PT_PER_MM};
    };
    const auto first = size_of(pages_.front().orientation);
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_to_string, &bytes, first.first, first.second);
    const auto set_meta = [surface](cairo_pdf_metadata_t key, const std::string& value) {
        if (!value.empty()) {
            cairo_pdf_surface_set_metadata(surface, key, clean_text(value).c_str());
        }
    };
    set_meta(CAIRO_PDF_METADATA_TITLE, title_);
    set_meta(CAIRO_PDF_METADATA_AUTHOR, author_);
    set_meta(CAIRO_PDF_METADATA_SUBJECT, subject_);
    set_meta(CAIRO_PDF_METADATA_CREATOR, creator_);
    // Left to cairo, the creation date is the wall clock's: the same document
    // written a second apart by the window and by tallyrook-cli would differ.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, creation_date().c_str());

    cairo_t* cr = cairo_create(surface);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    for (const Page& p : pages_) {
        const auto size = size_of(p.orientation);
        cairo_pdf_surface_set_size(surface, size.first, size.second);
        cairo_save(cr);
        cairo_scale(cr, PT_PER_MM, PT_PER_MM);
        replay(cr, p);
        cairo_restore(cr);
        cairo_show_page(cr);
    }
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
        status = cairo_surface_status(surface);
    }
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw PdfError(std::string("PDF rendering failed: ") + cairo_status_to_string(status));
    }
    return bytes;
}

void PdfDocument::output(const std::filesystem::path& path) {
    const std::string bytes = output();
    platform::write_file_atomic(path, bytes);
}

} // namespace tallyrook::core::pdf
