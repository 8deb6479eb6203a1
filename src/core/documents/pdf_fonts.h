#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <cairo.h>

// The fonts of the PDF writer, loaded once per process and kept across
// documents: a TrueType file is opened once, every distinct string is shaped
// once. Internal to the writer (pdf_writer.cpp); other code draws through
// PdfDocument.
namespace tallyrook::core::pdf::detail {

// The caches below are searched with a string_view, without a copy of the
// key: most lookups are hits.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
template <typename T> using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

// Entries that carry their own text (a member `text`), found by it: slots of
// hash and entry in one array, probed in order. A lookup reads one slot and
// the entry it returns. A node-based map also reads the node before the one
// wanted and the key beside it; drawing a long table looks up every cell, and
// each of those reads missed the processor's caches.
template <typename T> class TextCache {
public:
    std::shared_ptr<const T> find(std::string_view text) const {
        if (slots_.empty()) {
            return nullptr;
        }
        const size_t hash = TextHash{}(text);
        for (size_t i = hash & mask(); slots_[i].entry; i = (i + 1) & mask()) {
            if (slots_[i].hash == hash && slots_[i].entry->text == text) {
                return slots_[i].entry;
            }
        }
        return nullptr;
    }
    // Keeps the entry unless one with its text is held already; returns the one held.
    std::shared_ptr<const T> insert(std::shared_ptr<const T> entry) {
        if (auto held = find(entry->text)) {
            return held;
        }
        if ((count_ + 1) * 2 > slots_.size()) {
            grow();
        }
        place(TextHash{}(entry->text), entry);
        ++count_;
        return entry;
    }
    size_t size() const { return count_; }
    void clear() {
        slots_.clear();
        count_ = 0;
    }

private:
    struct Slot {
        size_t hash = 0;
        std::shared_ptr<const T> entry;
    };
    size_t mask() const { return slots_.size() - 1; }
    void place(size_t hash, std::shared_ptr<const T> entry) {
        size_t i = hash & mask();
        while (slots_[i].entry) {
            i = (i + 1) & mask();
        }
        slots_[i] = Slot{hash, std::move(entry)};
    }
    // Half full at most, so a probe ends soon; the size stays a power of two.
    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.resize(std::max<size_t>(64, old.size() * 2));
        for (Slot& slot : old) {
            if (slot.entry) {
                place(slot.hash, std::move(slot.entry));
            }
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// A string shaped with one font: glyph ids and positions in font units from
// the run's origin (y grows downwards), and the cluster map that ties glyphs to
// the bytes of the text so a reader can copy the text back.
struct ShapedRun {
    std::string text;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    double advance = 0.0;
    // Whether the clusters cover the text and the glyphs exactly, in order;
    // and whether each is one byte drawn by one glyph, so glyph i stands for
    // byte i (most Latin text): a writer then need not read the clusters.
    bool clusters_tile = false;
    bool byte_per_glyph = false;
    // The highest glyph id drawn, so a writer can make room for the run's
    // glyphs once rather than check for each.
    unsigned max_glyph = 0;
};

class Font {
public:
    // The TrueType file at `file`, loaded on first use and cached for the life of
    // the process. Throws std::runtime_error when the file cannot be read as a font.
    static std::shared_ptr<const Font> load(const std::filesystem::path& file);

    // cairo's stand-in for the PDF core font Helvetica: covers the Windows-1252
    // repertoire only; every other letter is drawn as "?".
    static std::shared_ptr<const Font> core_helvetica(bool bold);

    // The font file cut down to the given glyphs, ready to embed. Glyph ids are
    // kept as they are, so text drawn with this font's ids needs no mapping.
    struct Subset {
        std::string data; // the font program, Flate-compressed
        size_t length = 0; // its size before compression
        bool cff = false; // CFF outlines in an OpenType wrapper rather than TrueType
    };
    std::unique_ptr<const Subset> subset(const std::vector<unsigned>& sorted_glyphs) const;
    // Font-wide figures a PDF font descriptor needs, in thousandths of an em.
    struct Metrics {
        std::string postscript_name;
        double ascent = 0, descent = 0, cap_height = 0;
        double bbox[4] = {0, 0, 0, 0};
        double italic_angle = 0;
        bool fixed_pitch = false;
    };
    const Metrics& metrics() const { return metrics_; }
    // The advance of a glyph in thousandths of an em.
    double glyph_width(unsigned glyph) const;

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool is_core() const { return core_; }
    double units_per_em() const { return units_per_em_; }
    cairo_font_face_t* cairo_face() const { return cairo_face_; }

    // Whether the font has a glyph of its own for the code point.
    bool covers(char32_t code_point) const;

    // The shaped form of `text` (cached; the pointer stays valid while the caller holds it).
    std::shared_ptr<const ShapedRun> shape(std::string_view text) const;
    // The advance of the shaped text in font units.
    double advance(std::string_view text) const;

private:
    Font() = default;
    std::shared_ptr<ShapedRun> shape_uncached(std::string_view text) const;
    std::shared_ptr<ShapedRun> shape_with_harfbuzz(std::string_view text) const;
    std::shared_ptr<ShapedRun> shape_with_core(std::string_view text) const;
    void open_outlines(const std::string& file, unsigned index);

    bool core_ = false;
    double units_per_em_ = 1000.0;
    cairo_font_face_t* cairo_face_ = nullptr;
    cairo_scaled_font_t* core_scaled_ = nullptr; // core fonts only
    struct HbState;
    std::unique_ptr<HbState> hb_;
    Metrics metrics_;

    // Whether each BMP code point has a glyph, learnt on first ask (0 not yet
    // known, 1 yes, 2 no): every letter of a mixed-script text is looked up
    // once per font of the chain, and the cmap lookup costs far more than this.
    std::unique_ptr<std::atomic<uint8_t>[]> coverage_;

    mutable std::mutex cache_mutex_;
    mutable TextMap<std::shared_ptr<const ShapedRun>> cache_;
};

// One font's share of a text drawn with a chain of fonts.
struct FontRun {
    const Font* font;
    std::shared_ptr<const ShapedRun> shaped;
};

// A text as a table cell needs it: its runs as drawn, and its words as the
// word wrap measures them, so whether it stands whole on one line at some
// width is known without shaping or looking up any of it again.
struct CellText {
    std::string text;
    std::vector<FontRun> runs;
    // Each word's font runs in order: the advance in font units and that
    // font's units per em, with the spaces before the word on its first run.
    struct Term {
        double advance;
        double units_per_em;
        unsigned spaces_before;
        bool starts_word;
    };
    std::vector<Term> terms;
    // The advance of one space in the chain's first font.
    double space_advance = 0.0;
    double space_units_per_em = 1000.0;
};

// The texts drawn with one chain of fonts (a family and its fallbacks), each
// split among the fonts and shaped, kept for the life of the process as a
// font's own shaped strings are. A document is mostly texts it draws once,
// so keeping these per document cost a split and a free of each of them on
// every document; across documents, the same names come back.
class FontChain {
public:
    // The chain of these fonts, in this order; fonts live as long as the process.
    static FontChain& of(const std::vector<const Font*>& fonts);

    // Whether the first font draws the whole text: plain ASCII, which every
    // font of a chain covers, or a chain of one font.
    bool drawn_by_first(std::string_view text) const;

    // One run per piece of the text that one font draws: the first font that has
    // every letter of a cluster, else the first that has its base letter. A
    // space after a piece of a later font stays in that piece when the font
    // spaces as widely as the first.
    std::shared_ptr<const std::vector<FontRun>> shape(std::string_view text);
    // The text as drawn: in the first font alone when it draws all of it,
    // else split as shape() splits it.
    std::vector<FontRun> runs(std::string_view text);
    // The text prepared for a table cell (cached like shape()).
    std::shared_ptr<const CellText> cell_text(std::string_view text);

    FontChain(const FontChain&) = delete;
    FontChain& operator=(const FontChain&) = delete;

private:
    explicit FontChain(std::vector<const Font*> fonts);
    std::vector<FontRun> split_and_shape(std::string_view text) const;

    std::vector<const Font*> fonts_;
    // Per font: whether it draws a space as wide (in ems) as the first font.
    std::vector<bool> spaces_as_first_;
    std::mutex mutex_;
    TextMap<std::shared_ptr<const std::vector<FontRun>>> cache_;
    TextCache<CellText> cells_;
};

// Decodes one code point at `pos` and advances it; ill-formed bytes give U+FFFD.
// Inline: every letter of every Bengali text written passes through it.
inline char32_t next_code_point(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    int extra = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + static_cast<size_t>(extra) >= text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char next = byte(pos + static_cast<size_t>(k));
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        value = (value << 6) | (next & 0x3F);
    }
    pos += static_cast<size_t>(extra) + 1;
    return value;
}

// The bytes compressed for a PDF stream's FlateDecode filter.
std::string deflate_bytes(std::string_view bytes);

// Whether the core font's character set (Windows-1252) holds the code point.
bool in_core_repertoire(char32_t code_point);

// A face for the degraded mode: the machine's font that fontconfig prefers for
// Helvetica among those drawing the whole core character set, with the file it
// comes from so the document can carry it. Face null when the machine has no
// usable font at all.
struct CoreStandIn {
    cairo_font_face_t* face = nullptr;
    std::string file;
    unsigned index = 0;
};
CoreStandIn create_core_stand_in(bool bold);

} // namespace tallyrook::core::pdf::detail
