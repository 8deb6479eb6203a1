#include "documents/pdf_fonts.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include "documents/pdf_libraries.h"
#include "storage/text.h"

namespace tallyrook::core::pdf::detail {

namespace fs = std::filesystem;

namespace {

// A runaway caller (thousands of distinct strings) must not grow the cache
// without bound; a full cache simply starts again.
constexpr size_t SHAPE_CACHE_LIMIT = 20000;
constexpr double CORE_UNITS = 1000.0;

// The value kept for `text`, else one made outside the lock (shaping is the
// slow part, and two threads making the same value only waste a little) and
// kept, the cache emptied first when full.
template <typename Map, typename Make>
typename Map::mapped_type find_or_make(std::mutex& mutex, Map& cache, std::string_view text, Make&& make) {
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(text); it != cache.end()) {
            return it->second;
        }
    }
    typename Map::mapped_type made = make();
    std::lock_guard lock(mutex);
    if (cache.size() >= SHAPE_CACHE_LIMIT) {
        cache.clear();
    }
    cache.emplace(std::string(text), made);
    return made;
}

std::mutex& registry_mutex() {
    static std::mutex mutex;
    return mutex;
}

// FreeType's library object is not safe for concurrent face creation; every use
// happens under registry_mutex().
FT_Library freetype() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) {
            throw std::runtime_error("FreeType could not be initialised");
        }
        return lib;
    }();
    return library;
}

const cairo_user_data_key_t FT_FACE_KEY{};

void release_ft_face(void* face) {
    std::lock_guard lock(registry_mutex());
    FT_Done_Face(static_cast<FT_Face>(face));
}

bool is_space_text(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t') {
            return false;
        }
    }
    return !text.empty();
}

// Scripts whose letters are reordered or combined by shaping. For them a reader
// cannot rebuild the text glyph by glyph, so each word becomes one cluster and
// the writer puts the word's text beside its glyphs (an ActualText span).
bool needs_word_clusters(hb_script_t script) {
    switch (script) {
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_INHERITED:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_UNKNOWN:
    case HB_SCRIPT_INVALID:
        return false;
    default:
        return true;
    }
}

// Builds the cluster list from per-glyph byte offsets that never decrease
// (left-to-right text): one cluster per distinct offset, or per word.
std::vector<cairo_text_cluster_t> build_clusters(std::string_view text, const std::vector<unsigned>& glyph_offsets,
                                                 bool by_word) {
    std::vector<cairo_text_cluster_t> out;
    bool last_was_space = true;
    const size_t n = glyph_offsets.size();
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j < n && glyph_offsets[j] == glyph_offsets[i]) {
            ++j;
        }
        const size_t start = glyph_offsets[i];
        const size_t end = j < n ? glyph_offsets[j] : text.size();
        const bool space = is_space_text(text.substr(start, end - start));
        const int bytes = static_cast<int>(end - start);
        const int glyphs = static_cast<int>(j - i);
        if (by_word && !space && !last_was_space && !out.empty()) {
            out.back().num_bytes += bytes;
            out.back().num_glyphs += glyphs;
        } else {
            out.push_back({bytes, glyphs});
        }
        last_was_space = space;
        i = j;
    }
    return out;
}

constexpr std::array<char32_t, 27> WINANSI_EXTRA = {
    0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
    0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};

} // namespace

bool in_core_repertoire(char32_t c) {
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) {
        return true;
    }
    for (char32_t extra : WINANSI_EXTRA) {
        if (c == extra) {
            return true;
        }
    }
    return false;
}

struct Font::HbState {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    ~HbState() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
};

Font::~Font() {
    if (core_scaled_ != nullptr) {
        libcairo().cairo_scaled_font_destroy(core_scaled_);
    }
    if (cairo_face_ != nullptr) {
        libcairo().cairo_font_face_destroy(cairo_face_);
    }
}

std::shared_ptr<const Font> Font::load(const fs::path& file) {
    std::error_code ec;
    const std::string key = fs::absolute(file, ec).lexically_normal().string();
    static std::map<std::string, std::shared_ptr<const Font>> loaded;
    std::lock_guard lock(registry_mutex());
    if (auto it = loaded.find(key); it != loaded.end()) {
        return it->second;
    }
    std::shared_ptr<Font> font(new Font());

    // HarfBuzz reads the file through its own OpenType code and cairo gets a
    // FreeType face of its own: cairo sets sizes on its face while drawing,
    // which must never disturb shaping.
    font->open_outlines(key, 0);

    FT_Face face = nullptr;
    if (FT_New_Face(freetype(), key.c_str(), 0, &face) != 0) {
        throw std::runtime_error("Cannot open font file " + key);
    }
    font->cairo_face_ = libcairo().cairo_ft_font_face_create_for_ft_face(face, 0);
    if (libcairo().cairo_font_face_set_user_data(font->cairo_face_, &FT_FACE_KEY, face, release_ft_face) !=
        CAIRO_STATUS_SUCCESS) {
        FT_Done_Face(face);
        throw std::runtime_error("Cannot use font file " + key);
    }
    loaded.emplace(key, font);
    return font;
}

std::shared_ptr<const Font> Font::core_helvetica(bool bold) {
    static std::shared_ptr<const Font> faces[2];
    std::lock_guard lock(registry_mutex());
    auto& slot = faces[bold ? 1 : 0];
    if (!slot) {
        std::shared_ptr<Font> font(new Font());
        font->core_ = true;
        font->units_per_em_ = CORE_UNITS;
        const CoreStandIn stand_in = create_core_stand_in(bold);
        font->cairo_face_ = stand_in.face;
        if (font->cairo_face_ == nullptr) {
            throw std::runtime_error("No font can stand in for Helvetica");
        }
        // Shaping stays the core font's own (one glyph per letter, no
        // kerning); the outlines are what the document carries.
        font->open_outlines(stand_in.file, stand_in.index & 0xFFFFu);
        font->units_per_em_ = CORE_UNITS;
        cairo_matrix_t size;
        cairo_matrix_t identity;
        libcairo().cairo_matrix_init_scale(&size, CORE_UNITS, CORE_UNITS);
        libcairo().cairo_matrix_init_identity(&identity);
        cairo_font_options_t* options = libcairo().cairo_font_options_create();
        libcairo().cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        libcairo().cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        font->core_scaled_ = libcairo().cairo_scaled_font_create(font->cairo_face_, &size, &identity, options);
        libcairo().cairo_font_options_destroy(options);
        if (libcairo().cairo_scaled_font_status(font->core_scaled_) != CAIRO_STATUS_SUCCESS) {
            throw std::runtime_error("No font can stand in for Helvetica");
        }
        slot = font;
    }
    return slot;
}

void Font::open_outlines(const std::string& file, unsigned index) {
    hb_ = std::make_unique<HbState>();
    hb_->blob = hb_blob_create_from_file(file.c_str());
    hb_->face = hb_face_create(hb_->blob, index);
    if (hb_face_get_glyph_count(hb_->face) == 0) {
        throw std::runtime_error("Cannot read font file " + file);
    }
    hb_->font = hb_font_create(hb_->face);
    coverage_ = std::make_unique<std::atomic<uint8_t>[]>(0x10000);
    units_per_em_ = static_cast<double>(hb_face_get_upem(hb_->face));
    const double to_thousandths = 1000.0 / units_per_em_;

    char name[128] = {};
    unsigned name_size = sizeof name;
    hb_ot_name_get_utf8(hb_->face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &name_size, name);
    // A PDF name allows no blanks or delimiters.
    for (const char* c = name; *c != '\0'; ++c) {
        const bool delimiter = std::string_view("()<>[]{}/%# ").find(*c) != std::string_view::npos;
        if (static_cast<unsigned char>(*c) > 0x20 && static_cast<unsigned char>(*c) < 0x7F && !delimiter) {
            metrics_.postscript_name += *c;
        }
    }
    if (metrics_.postscript_name.empty()) {
        metrics_.postscript_name = "Font";
    }
    hb_font_extents_t extents{};
    hb_font_get_h_extents(hb_->font, &extents);
    metrics_.ascent = extents.ascender * to_thousandths;
    metrics_.descent = extents.descender * to_thousandths;
    hb_position_t cap = 0;
    metrics_.cap_height = hb_ot_metrics_get_position(hb_->font, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap)
                              ? cap * to_thousandths
                              : metrics_.ascent;
    hb_blob_t* head = hb_face_reference_table(hb_->face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned head_size = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(hb_blob_get_data(head, &head_size));
    if (head_size >= 44) {
        for (int i = 0; i < 4; ++i) {
            const auto value = static_cast<int16_t>((bytes[36 + 2 * i] << 8) | bytes[37 + 2 * i]);
            metrics_.bbox[i] = value * to_thousandths;
        }
    }
    hb_blob_destroy(head);
    hb_blob_t* post = hb_face_reference_table(hb_->face, HB_TAG('p', 'o', 's', 't'));
    unsigned post_size = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(hb_blob_get_data(post, &post_size));
    if (post_size >= 16) {
        const auto whole = static_cast<int16_t>((p[4] << 8) | p[5]);
        metrics_.italic_angle = whole + ((p[6] << 8) | p[7]) / 65536.0;
        metrics_.fixed_pitch = ((p[12] << 24) | (p[13] << 16) | (p[14] << 8) | p[15]) != 0;
    }
    hb_blob_destroy(post);
}

double Font::glyph_width(unsigned glyph) const {
    return hb_font_get_glyph_h_advance(hb_->font, glyph) * 1000.0 / static_cast<double>(hb_face_get_upem(hb_->face));
}

std::unique_ptr<const Font::Subset> Font::subset(const std::vector<unsigned>& sorted_glyphs) const {
    hb_subset_input_t* input = libharfbuzz_subset().hb_subset_input_create_or_fail();
    if (input == nullptr) {
        throw std::runtime_error("Out of memory while embedding a font");
    }
    hb_set_t* glyphs = libharfbuzz_subset().hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (unsigned glyph : sorted_glyphs) {
        hb_set_add(glyphs, glyph);
    }
    // A PDF reader draws glyphs by id and needs none of the tables that map or
    // shape text; dropping them also spares the subsetter their closure.
    hb_set_t* dropped = libharfbuzz_subset().hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx", "DSIG", "hdmx", "LTSH",
                            "VDMX", "vhea", "vmtx", "STAT", "gasp", "meta", "COLR", "CPAL", "SVG ", "sbix", "CBDT",
                            "CBLC", "EBDT", "EBLC", "EBSC"}) {
        hb_set_add(dropped, hb_tag_from_string(tag, 4));
    }
    libharfbuzz_subset().hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                                              HB_SUBSET_FLAGS_NOTDEF_OUTLINE |
                                                              HB_SUBSET_FLAGS_DESUBROUTINIZE);
    hb_face_t* cut = libharfbuzz_subset().hb_subset_or_fail(hb_->face, input);
    libharfbuzz_subset().hb_subset_input_destroy(input);
    if (cut == nullptr) {
        throw std::runtime_error("A font could not be cut down for embedding");
    }
    hb_blob_t* blob = hb_face_reference_blob(cut);
    unsigned size = 0;
    const char* data = hb_blob_get_data(blob, &size);
    auto out = std::make_unique<Subset>();
    out->length = size;
    hb_blob_t* cff = hb_face_reference_table(cut, HB_TAG('C', 'F', 'F', ' '));
    out->cff = hb_blob_get_length(cff) > 0;
    hb_blob_destroy(cff);
    out->data = deflate_bytes(std::string_view(data, size));
    hb_blob_destroy(blob);
    hb_face_destroy(cut);
    return out;
}

bool Font::covers(char32_t code_point) const {
    if (core_) {
        return in_core_repertoire(code_point);
    }
    hb_codepoint_t glyph = 0;
    if (code_point >= 0x10000) {
        return hb_font_get_nominal_glyph(hb_->font, code_point, &glyph) != 0;
    }
    std::atomic<uint8_t>& known = coverage_[code_point];
    const uint8_t state = known.load(std::memory_order_relaxed);
    if (state != 0) {
        return state == 1;
    }
    const bool has = hb_font_get_nominal_glyph(hb_->font, code_point, &glyph) != 0;
    known.store(has ? 1 : 2, std::memory_order_relaxed);
    return has;
}

std::shared_ptr<const ShapedRun> Font::shape(std::string_view text) const {
    return find_or_make(cache_mutex_, cache_, text, [&] { return shape_uncached(text); });
}

double Font::advance(std::string_view text) const {
    {
        std::lock_guard lock(cache_mutex_);
        if (auto it = cache_.find(text); it != cache_.end()) {
            return it->second->advance;
        }
    }
    return shape(text)->advance;
}

namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Invisible code points that decide how their neighbours join; they go with
// whatever font their letter uses.
bool is_format_character(char32_t c) {
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x00AD;
}

} // namespace

FontChain& FontChain::of(const std::vector<const Font*>& fonts) {
    static std::map<std::vector<const Font*>, std::unique_ptr<FontChain>> chains;
    std::lock_guard lock(registry_mutex());
    auto& slot = chains[fonts];
    if (!slot) {
        slot.reset(new FontChain(fonts));
    }
    return *slot;
}

FontChain::FontChain(std::vector<const Font*> fonts) : fonts_(std::move(fonts)) {
    // The word wrap measures every space in the first font: a space another
    // font draws must be exactly as wide for a line to come out as measured.
    if (fonts_.empty()) {
        return;
    }
    const Font* first = fonts_.front();
    const double first_space = first->advance(" ") / first->units_per_em();
    for (const Font* font : fonts_) {
        spaces_as_first_.push_back(font->covers(U' ') && font->advance(" ") / font->units_per_em() == first_space);
    }
}

std::shared_ptr<const std::vector<FontRun>> FontChain::shape(std::string_view text) {
    return find_or_make(mutex_, cache_, text,
                        [&] { return std::make_shared<const std::vector<FontRun>>(split_and_shape(text)); });
}

bool FontChain::drawn_by_first(std::string_view text) const {
    return fonts_.size() == 1 || is_ascii(text);
}

std::vector<FontRun> FontChain::runs(std::string_view text) {
    if (drawn_by_first(text)) {
        return {FontRun{fonts_.front(), fonts_.front()->shape(text)}};
    }
    return *shape(text);
}

std::shared_ptr<const CellText> FontChain::cell_text(std::string_view text) {
    {
        std::lock_guard lock(mutex_);
        if (auto held = cells_.find(text)) {
            return held;
        }
    }
    auto cell = std::make_shared<CellText>();
    cell->text = std::string(text);
    cell->runs = runs(text);
    const Font* first = fonts_.front();
    cell->space_advance = first->advance(" ");
    cell->space_units_per_em = first->units_per_em();
    // Words are what lies between runs of spaces, as the word wrap splits them.
    unsigned spaces = 0;
    for (size_t pos = 0; pos < text.size();) {
        if (text[pos] == ' ') {
            ++spaces;
            ++pos;
            continue;
        }
        const size_t end = std::min(text.find(' ', pos), text.size());
        bool starts = true;
        for (const FontRun& run : runs(text.substr(pos, end - pos))) {
            cell->terms.push_back({run.shaped->advance, run.font->units_per_em(), starts ? spaces : 0u, starts});
            starts = false;
        }
        spaces = 0;
        pos = end;
    }
    std::shared_ptr<const CellText> done = std::move(cell);
    std::lock_guard lock(mutex_);
    if (cells_.size() >= SHAPE_CACHE_LIMIT) {
        cells_.clear();
    }
    return cells_.insert(std::move(done));
}

namespace {

// What the writer learns of a run once rather than on every draw.
void learn_layout(ShapedRun& run) {
    size_t bytes = 0;
    size_t glyphs = 0;
    bool singles = true;
    for (const auto& cluster : run.clusters) {
        bytes += static_cast<size_t>(cluster.num_bytes);
        glyphs += static_cast<size_t>(cluster.num_glyphs);
        singles = singles && cluster.num_bytes == 1 && cluster.num_glyphs == 1;
    }
    run.clusters_tile = bytes == run.text.size() && glyphs == run.glyphs.size();
    run.byte_per_glyph = run.clusters_tile && singles;
    run.max_glyph = 0;
    for (const auto& glyph : run.glyphs) {
        run.max_glyph = std::max(run.max_glyph, static_cast<unsigned>(glyph.index));
    }
}

// A piece of a later font that kept the spaces between its words: each word
// and each space shaped alone, as the word wrap measures them, and set one
// after the other. The run is exactly as wide as the wrap adds up, and the
// words the wrap shaped are not shaped again as a phrase.
std::shared_ptr<const ShapedRun> join_words(const Font& font, std::string_view text) {
    auto run = std::make_shared<ShapedRun>();
    run->text = std::string(text);
    for (size_t pos = 0; pos < text.size();) {
        const size_t end = text[pos] == ' ' ? pos + 1 : std::min(text.find(' ', pos), text.size());
        const auto part = font.shape(text.substr(pos, end - pos));
        for (cairo_glyph_t glyph : part->glyphs) {
            glyph.x += run->advance;
            run->glyphs.push_back(glyph);
        }
        run->clusters.insert(run->clusters.end(), part->clusters.begin(), part->clusters.end());
        run->advance += part->advance;
        pos = end;
    }
    learn_layout(*run);
    return run;
}

} // namespace

std::vector<FontRun> FontChain::split_and_shape(std::string_view text) const {
    struct Piece {
        const Font* font;
        size_t begin;
        size_t length;
    };
    std::vector<Piece> pieces;
    for (size_t offset = 0; offset < text.size();) {
        const size_t end = text::cluster_end(text, offset);
        const std::string_view cluster = text.substr(offset, end - offset);
        // Words of a fallback script with spaces between them go out as one
        // run, shaped together, rather than a run per word with the first
        // font's spaces between them and two font switches for each.
        if (cluster == " " && !pieces.empty() && pieces.back().font != fonts_.front()) {
            const auto index =
                static_cast<size_t>(std::find(fonts_.begin(), fonts_.end(), pieces.back().font) - fonts_.begin());
            if (spaces_as_first_[index]) {
                pieces.back().length += 1;
                offset = end;
                continue;
            }
        }
        // The first font that has every letter of the cluster, marks and
        // joiners included, so a conjunct is never split across two fonts;
        // else the first that has its base letter.
        const Font* chosen = nullptr;
        for (const Font* font : fonts_) {
            bool all = true;
            for (size_t pos = 0; pos < cluster.size() && all;) {
                const char32_t c = next_code_point(cluster, pos);
                all = is_format_character(c) || font->covers(c);
            }
            if (all) {
                chosen = font;
                break;
            }
        }
        if (chosen == nullptr) {
            size_t pos = 0;
            const char32_t base = next_code_point(cluster, pos);
            auto it =
                std::find_if(fonts_.begin(), fonts_.end(), [base](const Font* font) { return font->covers(base); });
            chosen = it == fonts_.end() ? fonts_.front() : *it;
        }
        if (!pieces.empty() && pieces.back().font == chosen) {
            pieces.back().length += cluster.size();
        } else {
            pieces.push_back({chosen, offset, cluster.size()});
        }
        offset = end;
    }
    std::vector<FontRun> runs;
    runs.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        const std::string_view part = text.substr(piece.begin, piece.length);
        const bool joined = piece.font != fonts_.front() && part.find(' ') != std::string_view::npos;
        runs.push_back({piece.font, joined ? join_words(*piece.font, part) : piece.font->shape(part)});
    }
    return runs;
}

std::shared_ptr<ShapedRun> Font::shape_uncached(std::string_view text) const {
    std::shared_ptr<ShapedRun> run = core_ ? shape_with_core(text) : shape_with_harfbuzz(text);
    learn_layout(*run);
    return run;
}

std::shared_ptr<ShapedRun> Font::shape_with_harfbuzz(std::string_view text) const {
    auto run = std::make_shared<ShapedRun>();
    run->text = std::string(text);
    if (text.empty()) {
        return run;
    }
    hb_buffer_t* buffer = hb_buffer_create();
    const int length = static_cast<int>(text.size());
    hb_buffer_add_utf8(buffer, text.data(), length, 0, length);
    hb_buffer_guess_segment_properties(buffer);
    // Every string the writer draws is left-to-right (Latin and Bengali).
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    const hb_script_t script = hb_buffer_get_script(buffer);
    hb_shape(hb_->font, buffer, nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    run->glyphs.resize(count);
    std::vector<unsigned> offsets(count);
    double pen = 0.0;
    for (unsigned i = 0; i < count; ++i) {
        run->glyphs[i].index = infos[i].codepoint;
        run->glyphs[i].x = pen + positions[i].x_offset;
        run->glyphs[i].y = -static_cast<double>(positions[i].y_offset);
        pen += positions[i].x_advance;
        offsets[i] = infos[i].cluster;
    }
    run->advance = pen;
    run->clusters = build_clusters(text, offsets, needs_word_clusters(script));
    hb_buffer_destroy(buffer);
    return run;
}

std::shared_ptr<ShapedRun> Font::shape_with_core(std::string_view text) const {
    // Letters outside the core font's set become "?", one per cluster, so a
    // Bengali word reads as a row of question marks instead of vanishing.
    std::string drawn;
    drawn.reserve(text.size());
    bool plain = true;
    for (size_t pos = 0; pos < text.size();) {
        if (!in_core_repertoire(next_code_point(text, pos))) {
            plain = false;
            break;
        }
    }
    if (plain) {
        drawn = std::string(text);
    } else {
        for (const std::string& cluster : text::clusters(text)) {
            bool ok = true;
            for (size_t pos = 0; pos < cluster.size() && ok;) {
                ok = in_core_repertoire(next_code_point(cluster, pos));
            }
            drawn += ok ? cluster : std::string("?");
        }
    }

    auto run = std::make_shared<ShapedRun>();
    run->text = drawn;
    if (drawn.empty()) {
        return run;
    }
    cairo_glyph_t* glyphs = nullptr;
    int glyph_count = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int cluster_count = 0;
    cairo_text_cluster_flags_t flags{};
    const cairo_status_t status =
        libcairo().cairo_scaled_font_text_to_glyphs(core_scaled_, 0, 0, drawn.data(), static_cast<int>(drawn.size()),
                                                    &glyphs, &glyph_count, &clusters, &cluster_count, &flags);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("Cannot lay out text: ") + libcairo().cairo_status_to_string(status));
    }
    run->glyphs.assign(glyphs, glyphs + glyph_count);
    run->clusters.assign(clusters, clusters + cluster_count);
    libcairo().cairo_glyph_free(glyphs);
    libcairo().cairo_text_cluster_free(clusters);
    cairo_text_extents_t extents;
    libcairo().cairo_scaled_font_text_extents(core_scaled_, drawn.c_str(), &extents);
    run->advance = extents.x_advance;
    return run;
}

} // namespace tallyrook::core::pdf::detail
