// Writes the recorded pages of a PdfDocument as PDF: one content stream per
// page in millimetres (a flip to PDF's upward y at the start of each), fonts as
// subsets with their glyph ids kept, shared resources for every page.

#include "documents/pdf_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numbers>
#include <stdexcept>

#include "documents/image.h"
#include "documents/pdf_fonts.h"
#include "documents/pdf_libraries.h"
#include "storage/clock.h"

namespace tallyrook::core::pdf {

namespace detail {

namespace {

// One compressor per thread: setting one up allocates its tables, which
// cost more than compressing a page.
class Deflater {
public:
    // Measured on the pages of a long report: libdeflate's level 1 is twice
    // as fast as zlib's, and its output a few per cent smaller; higher levels
    // save a few per cent more for half as much speed again.
    Deflater() : compressor_(libdeflate().libdeflate_alloc_compressor(1)) {}
    ~Deflater() { libdeflate().libdeflate_free_compressor(compressor_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The bytes in the zlib format, as FlateDecode reads them.
    std::string compress(std::string_view bytes) {
        if (compressor_ == nullptr) {
            throw PdfError("Cannot start compression");
        }
        std::string out(libdeflate().libdeflate_zlib_compress_bound(compressor_, bytes.size()), '\0');
        const size_t size =
            libdeflate().libdeflate_zlib_compress(compressor_, bytes.data(), bytes.size(), out.data(), out.size());
        if (size == 0) {
            throw PdfError("Compression failed");
        }
        out.resize(size);
        return out;
    }

private:
    libdeflate_compressor* compressor_;
};

} // namespace

std::string deflate_bytes(std::string_view bytes) {
    thread_local Deflater deflater;
    return deflater.compress(bytes);
}

} // namespace detail

namespace {

constexpr double PT_PER_MM = 72.0 / 25.4;
// Bézier handles for a quarter circle of radius 1.
constexpr double KAPPA = 0.5522847498307936;

// The content of one page, written a byte or two at a time in the loop over
// glyphs: appends through a pointer into room made in large steps cost a
// fraction of std::string's, which checks, copies and terminates on each.
class Content {
public:
    void clear() { size_ = 0; }
    void operator+=(char c) {
        if (size_ == buffer_.size()) {
            grow(1);
        }
        buffer_[size_++] = c;
    }
    void append(const char* bytes, size_t n) {
        if (buffer_.size() - size_ < n) {
            grow(n);
        }
        std::memcpy(buffer_.data() + size_, bytes, n);
        size_ += n;
    }
    void operator+=(std::string_view bytes) { append(bytes.data(), bytes.size()); }
    void operator+=(const char* bytes) { append(bytes, std::strlen(bytes)); }
    std::string_view view() const { return {buffer_.data(), size_}; }
    // Room for `n` more bytes, written through the pointer returned and then
    // kept with commit().
    char* claim(size_t n) {
        if (buffer_.size() - size_ < n) {
            grow(n);
        }
        return buffer_.data() + size_;
    }
    void commit(size_t n) { size_ += n; }

private:
    void grow(size_t n) { buffer_.resize(std::max(buffer_.size() * 2, size_ + n + 4096)); }

    std::vector<char> buffer_;
    size_t size_ = 0;
};

// Writes into room claimed from a Content: a plain pointer that the compiler
// keeps in a register through a loop over glyphs.
struct Cursor {
    char* at;
    void operator+=(char c) { *at++ = c; }
    void operator+=(const char* bytes) { append(bytes, std::strlen(bytes)); }
    void append(const char* bytes, size_t n) {
        std::memcpy(at, bytes, n);
        at += n;
    }
};

// Rounds half away from zero, as llround does, without a library call: the
// writer rounds every coordinate of every glyph.
inline long long round_to_int(double value) {
    return static_cast<long long>(value < 0.0 ? value - 0.5 : value + 0.5);
}

template <typename Out> void put_int(Out& out, long long value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, static_cast<size_t>(end - buffer));
}

// A number in thousandths, as written: clamped far beyond any page (never a
// number a reader could use) so the conversion stays defined whatever a
// caller measured.
long long thousandths(double value) {
    constexpr double LIMIT = 1e9;
    if (!(value > -LIMIT)) {
        value = -LIMIT;
    } else if (!(value < LIMIT)) {
        value = LIMIT;
    }
    return round_to_int(value * 1000.0);
}

// A count of thousandths as a number in its shortest form: "12.5", "0.04", "-3".
template <typename Out> void put_thousandths(Out& out, long long scaled) {
    if (scaled < 0) {
        out += '-';
        scaled = -scaled;
    }
    put_int(out, scaled / 1000);
    int frac = static_cast<int>(scaled % 1000);
    if (frac != 0) {
        char digits[4] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                          static_cast<char>('0' + frac % 10), '\0'};
        int n = 3;
        while (digits[n - 1] == '0') {
            --n;
        }
        out += '.';
        out.append(digits, static_cast<size_t>(n));
    }
}

// A number to a thousandth, in its shortest form.
template <typename Out> void put_num(Out& out, double value) {
    put_thousandths(out, thousandths(value));
}

void put_hex4(std::string& out, unsigned value) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const char digits[4] = {HEX[(value >> 12) & 0xF], HEX[(value >> 8) & 0xF], HEX[(value >> 4) & 0xF],
                            HEX[value & 0xF]};
    out.append(digits, 4);
}

// Two bytes of a literal string with the string's delimiters and the escape
// character escaped; so are line ends, which a reader would otherwise normalise.
template <typename Out> void put_escaped_code(Out& out, unsigned code) {
    for (const unsigned byte : {(code >> 8) & 0xFFu, code & 0xFFu}) {
        switch (byte) {
        case '(':
        case ')':
        case '\\':
            out += '\\';
            out += static_cast<char>(byte);
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += static_cast<char>(byte);
        }
    }
}

// A glyph id (or a UTF-16 code unit) as the two bytes of a literal string:
// half the size of hex digits, so half the bytes to compress. Kept small so it
// is inlined into the loop over glyphs; the rare escapes go out of line.
template <typename Out> inline void put_glyph_code(Out& out, unsigned glyph) {
    const auto plain = [](unsigned byte) {
        return byte != '(' && byte != ')' && byte != '\\' && byte != '\r' && byte != '\n';
    };
    if (plain(glyph >> 8) && plain(glyph & 0xFFu)) {
        // Two single appends: a two-byte append is a call and a copy.
        out += static_cast<char>(glyph >> 8);
        out += static_cast<char>(glyph & 0xFFu);
        return;
    }
    put_escaped_code(out, glyph);
}

// A move of the pen inside a TJ array, in thousandths of an em: the array
// opened and the string in it closed first, as needed.
template <typename Out> inline void put_shift(Out& out, bool& in_array, bool& in_string, long long shift) {
    if (!in_array) {
        out += '[';
        in_array = true;
    }
    if (in_string) {
        out += ')';
        in_string = false;
    }
    put_int(out, shift);
}

// A glyph in the TJ array's open string, the array and the string opened as needed.
template <typename Out> inline void put_in_string(Out& out, bool& in_array, bool& in_string, unsigned glyph) {
    if (!in_array) {
        out += '[';
        in_array = true;
    }
    if (!in_string) {
        out += '(';
        in_string = true;
    }
    put_glyph_code(out, glyph);
}

// Each UTF-16 code unit of UTF-8 text, surrogate pairs beyond the BMP.
template <typename Put> void for_each_utf16_unit(std::string_view text, Put&& put) {
    for (size_t pos = 0; pos < text.size();) {
        const char32_t c = detail::next_code_point(text, pos);
        if (c > 0xFFFF) {
            const char32_t v = c - 0x10000;
            put(0xD800 + (v >> 10));
            put(0xDC00 + (v & 0x3FF));
        } else {
            put(c);
        }
    }
}

// UTF-8 as the UTF-16BE hex digits PDF text strings and CMaps use.
void put_utf16_hex(std::string& out, std::string_view text) {
    for_each_utf16_unit(text, [&](unsigned unit) { put_hex4(out, unit); });
}

// UTF-8 as a PDF text string of UTF-16BE bytes in a literal, byte order mark
// first: half the bytes of hex digits, for text that goes beside every
// Bengali word.
template <typename Out> void put_utf16_literal(Out& out, std::string_view text) {
    out += "(\xFE\xFF";
    for_each_utf16_unit(text, [&](unsigned unit) { put_glyph_code(out, unit); });
    out += ')';
}

// A text string for the document information: plain ASCII as it is, other text
// as UTF-16 with its byte order mark.
void put_text_string(std::string& out, std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F;
    });
    if (plain) {
        out += '(';
        for (char c : text) {
            if (c == '(' || c == ')' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        out += ')';
        return;
    }
    out += "<FEFF";
    put_utf16_hex(out, text);
    out += '>';
}

// The core clock's moment in the form PDF metadata takes, in UTC: the same
// document written a second apart by the window and by tallyrook-cli is the same.
std::string creation_date() {
    const std::time_t t = std::chrono::system_clock::to_time_t(clock::now());
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
    return text;
}

class ObjectWriter {
public:
    ObjectWriter() { out_ += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"; }

    int reserve() {
        offsets_.push_back(0);
        return static_cast<int>(offsets_.size());
    }
    std::string& begin(int number) {
        offsets_[static_cast<size_t>(number) - 1] = out_.size();
        put_int(out_, number);
        out_ += " 0 obj\n";
        return out_;
    }
    void end() { out_ += "\nendobj\n"; }
    // A stream object; `dict` holds the entries besides /Length.
    void stream(int number, std::string_view dict, std::string_view data) {
        std::string& out = begin(number);
        out += "<<";
        out += dict;
        out += "/Length ";
        put_int(out, static_cast<long long>(data.size()));
        out += ">>\nstream\n";
        out += data;
        out += "\nendstream";
        end();
    }
    void flate_stream(int number, std::string_view dict, std::string_view data) {
        std::string full(dict);
        full += "/Filter/FlateDecode";
        stream(number, full, detail::deflate_bytes(data));
    }
    std::string finish(int root, int info) {
        const size_t xref = out_.size();
        out_ += "xref\n0 ";
        put_int(out_, static_cast<long long>(offsets_.size()) + 1);
        out_ += "\n0000000000 65535 f \n";
        for (size_t offset : offsets_) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            out_ += line;
        }
        out_ += "trailer\n<</Size ";
        put_int(out_, static_cast<long long>(offsets_.size()) + 1);
        out_ += "/Root ";
        put_int(out_, root);
        out_ += " 0 R/Info ";
        put_int(out_, info);
        out_ += " 0 R>>\nstartxref\n";
        put_int(out_, static_cast<long long>(xref));
        out_ += "\n%%EOF\n";
        return std::move(out_);
    }

private:
    std::string out_;
    std::vector<size_t> offsets_;
};

// A font as one document uses it: the glyphs drawn and the text each stands for.
struct FontUse {
    const detail::Font* font = nullptr;
    int index = 0;
    std::vector<uint8_t> used;
    // Glyph widths as written to the document, in thousandths of an em; the
    // text positioning works from the same integers a reader does.
    std::vector<int> widths;
    std::vector<std::string> text;
    std::vector<uint8_t> has_text;

    // Room in every table above for glyph ids up to `glyph`. The check is
    // written out in each accessor below: the compiler would not inline this
    // into the loop over glyphs, and it ran for every glyph.
    void reserve(unsigned glyph) {
        if (glyph >= used.size()) {
            grow(static_cast<size_t>(glyph) + 1);
        }
    }
    void grow(size_t n) {
        used.resize(n, 0);
        widths.resize(n, -1);
        text.resize(n);
        has_text.resize(n, 0);
    }
    int width(unsigned glyph) {
        if (glyph >= used.size()) {
            grow(static_cast<size_t>(glyph) + 1);
        }
        if (widths[glyph] < 0) {
            widths[glyph] = static_cast<int>(std::lround(font->glyph_width(glyph)));
        }
        return widths[glyph];
    }
    void use(unsigned glyph) {
        if (glyph >= used.size()) {
            grow(static_cast<size_t>(glyph) + 1);
        }
        used[glyph] = 1;
    }
    // Ties the glyph to its text unless it already stands for another; false then.
    bool map(unsigned glyph, std::string_view letters) {
        if (glyph >= used.size()) {
            grow(static_cast<size_t>(glyph) + 1);
        }
        if (has_text[glyph] != 0) {
            return text[glyph] == letters;
        }
        has_text[glyph] = 1;
        text[glyph] = letters;
        return true;
    }
};

struct GraphicsKey {
    long long alpha; // thousandths
    bool multiply;
    bool operator==(const GraphicsKey&) const = default;
};

// What a page's content stream has set, so that nothing is set twice.
struct DrawState {
    std::array<long long, 3> fill{-1, -1, -1};
    std::array<long long, 3> stroke{-1, -1, -1};
    long long line_width = -1;
    GraphicsKey graphics{1000, false};
    // The font outlives a text object; only a restored graphics state takes it back.
    int font = -1;
    double font_size = -1.0;
};

} // namespace

std::string PdfDocument::serialize() const {
    ObjectWriter writer;
    const int catalog = writer.reserve();
    const int tree = writer.reserve();
    const int info = writer.reserve();
    const int resources = writer.reserve();

    std::vector<FontUse> fonts;
    std::vector<GraphicsKey> graphics_states;
    std::vector<const image::Image*> images;
    std::vector<int> page_objects;

    const auto font_use = [&](const detail::Font* font) -> FontUse& {
        for (FontUse& use : fonts) {
            if (use.font == font) {
                return use;
            }
        }
        fonts.push_back(FontUse{font, static_cast<int>(fonts.size()), {}, {}, {}, {}});
        return fonts.back();
    };

    Content c;
    for (const Page& p : pages_) {
        const bool portrait = p.orientation == Orientation::Portrait;
        const double width_pt = (portrait ? A4_SHORT_MM : A4_LONG_MM) * PT_PER_MM;
        const double height_pt = (portrait ? A4_LONG_MM : A4_SHORT_MM) * PT_PER_MM;
        c.clear();
        // Millimetres with y growing downwards, as the pages were recorded.
        c += "2.834646 0 0 -2.834646 0 ";
        put_num(c, height_pt);
        c += " cm\n";

        DrawState state;
        std::vector<DrawState> saved;
        bool transparent = false;
        const auto set_graphics = [&](double alpha, bool multiply) {
            const GraphicsKey key{round_to_int(alpha * 1000.0), multiply};
            if (key == state.graphics) {
                return;
            }
            state.graphics = key;
            transparent = true;
            auto it = std::find(graphics_states.begin(), graphics_states.end(), key);
            if (it == graphics_states.end()) {
                graphics_states.push_back(key);
                it = graphics_states.end() - 1;
            }
            c += "/G";
            put_int(c, it - graphics_states.begin());
            c += " gs\n";
        };
        const auto set_color = [&](std::array<long long, 3>& current, const Rgba& color, const char* op) {
            const std::array<long long, 3> wanted{round_to_int(color.r * 1000.0), round_to_int(color.g * 1000.0),
                                                  round_to_int(color.b * 1000.0)};
            if (wanted == current) {
                return;
            }
            current = wanted;
            for (long long v : wanted) {
                put_num(c, static_cast<double>(v) / 1000.0);
                c += ' ';
            }
            c += op;
            c += '\n';
        };
        const auto set_line_width = [&](double w) {
            const long long wanted = round_to_int(w * 1000.0);
            if (wanted != state.line_width) {
                state.line_width = wanted;
                put_num(c, w);
                c += " w\n";
            }
        };
        const auto point = [&](double x, double y, const char* op) {
            put_num(c, x);
            c += ' ';
            put_num(c, y);
            c += op;
        };

        // Text: open object, font and size set in it, the position a reader's
        // pen has reached, and an open TJ array (and string in it).
        bool in_text = false;
        bool in_array = false;
        bool in_string = false;
        bool positioned = false;
        double pen_x = 0.0;
        double pen_y = 0.0;
        // Where the current line starts as written, in thousandths of a
        // millimetre: a new line is a move from there.
        long long line_x = 0;
        long long line_y = 0;
        const auto close_array = [&] {
            if (in_string) {
                c += ')';
                in_string = false;
            }
            if (in_array) {
                c += "]TJ\n";
                in_array = false;
            }
        };
        const auto end_text = [&] {
            if (in_text) {
                close_array();
                c += "ET\n";
                in_text = false;
                positioned = false;
            }
        };
        const auto put_glyph = [&](FontUse& use, unsigned glyph, double x, double y, double size) {
            use.use(glyph);
            if (!positioned || std::abs(y - pen_y) > 1e-6) {
                close_array();
                const long long to_x = thousandths(x);
                const long long to_y = thousandths(y);
                if (positioned) {
                    // A move from the line start lands exactly where the
                    // matrix would put it, in far fewer bytes (the text
                    // space's y runs up the page).
                    put_thousandths(c, to_x - line_x);
                    c += ' ';
                    put_thousandths(c, line_y - to_y);
                    c += " Td\n";
                } else {
                    c += "1 0 0 -1 ";
                    put_thousandths(c, to_x);
                    c += ' ';
                    put_thousandths(c, to_y);
                    c += " Tm\n";
                }
                positioned = true;
                line_x = to_x;
                line_y = to_y;
                pen_x = x;
                pen_y = y;
            } else {
                const long long shift = round_to_int((pen_x - x) * 1000.0 / size);
                if (shift != 0) {
                    put_shift(c, in_array, in_string, shift);
                    pen_x -= static_cast<double>(shift) * size / 1000.0;
                }
            }
            put_in_string(c, in_array, in_string, glyph);
            pen_x += use.width(glyph) * size / 1000.0;
        };
        // Plain text going on along the current line, as put_glyph writes it
        // glyph by glyph (each glyph standing for its one byte), with the pen
        // and the open string kept in registers: this loop writes most of a
        // long report. Stops at the first glyph that needs more (a new line,
        // a glyph already standing for other text) and returns its index.
        const auto put_plain_glyphs = [&](FontUse& use, const GlyphCmd& cmd, double scale, double size, size_t i) {
            const detail::ShapedRun& run = *cmd.run;
            const size_t n = run.glyphs.size();
            if (!positioned || i >= n) {
                return i;
            }
            use.reserve(run.max_glyph);
            uint8_t* const used = use.used.data();
            uint8_t* const has_text = use.has_text.data();
            std::string* const text = use.text.data();
            const int* const widths = use.widths.data();
            double x_pen = pen_x;
            const double y_pen = pen_y;
            bool array = in_array;
            bool string = in_string;
            // At most a shift of 20 characters, four for the glyph and four delimiters.
            char* const start = c.claim((n - i) * 32);
            Cursor out{start};
            for (; i < n; ++i) {
                const cairo_glyph_t& g = run.glyphs[i];
                if (std::abs(cmd.baseline + g.y * scale - y_pen) > 1e-6) {
                    break;
                }
                const auto glyph = static_cast<unsigned>(g.index);
                const char letter = run.text[i];
                if (has_text[glyph] != 0) {
                    if (text[glyph].size() != 1 || text[glyph][0] != letter) {
                        break;
                    }
                } else {
                    has_text[glyph] = 1;
                    text[glyph].assign(1, letter);
                }
                used[glyph] = 1;
                const long long shift = round_to_int((x_pen - (cmd.x + g.x * scale)) * 1000.0 / size);
                if (shift != 0) {
                    put_shift(out, array, string, shift);
                    x_pen -= static_cast<double>(shift) * size / 1000.0;
                }
                put_in_string(out, array, string, glyph);
                const int width = widths[glyph] >= 0 ? widths[glyph] : use.width(glyph);
                x_pen += width * size / 1000.0;
            }
            c.commit(static_cast<size_t>(out.at - start));
            pen_x = x_pen;
            in_array = array;
            in_string = string;
            return i;
        };
        const auto begin_span = [&](std::string_view letters) {
            close_array();
            c += "/Span<</ActualText";
            put_utf16_literal(c, letters);
            c += ">>BDC\n";
        };
        const auto end_span = [&] {
            close_array();
            c += "EMC\n";
        };

        // Neighbouring rules of one colour and width go out as one path.
        bool path_open = false;
        const auto stroke_path = [&] {
            if (path_open) {
                c += "S\n";
                path_open = false;
            }
        };
        const auto shape_path = [&](const ShapeCmd& s) {
            const double r = std::max(0.0, std::min({s.radius, s.w / 2.0, s.h / 2.0}));
            if (r <= 0.0) {
                point(s.x, s.y, " ");
                point(s.w, s.h, " re\n");
                return;
            }
            const double k = KAPPA * r;
            const double x0 = s.x;
            const double y0 = s.y;
            const double x1 = s.x + s.w;
            const double y1 = s.y + s.h;
            point(x1 - r, y0, " m\n");
            point(x1 - r + k, y0, " ");
            point(x1, y0 + r - k, " ");
            point(x1, y0 + r, " c\n");
            point(x1, y1 - r, " l\n");
            point(x1, y1 - r + k, " ");
            point(x1 - r + k, y1, " ");
            point(x1 - r, y1, " c\n");
            point(x0 + r, y1, " l\n");
            point(x0 + r - k, y1, " ");
            point(x0, y1 - r + k, " ");
            point(x0, y1 - r, " c\n");
            point(x0, y0 + r, " l\n");
            point(x0, y0 + r - k, " ");
            point(x0 + r - k, y0, " ");
            point(x0 + r, y0, " c\nh\n");
        };

        int open_rotations = 0;
        for (const Command& command : p.commands) {
            if (const auto* glyph = std::get_if<GlyphCmd>(&command)) {
                stroke_path();
                FontUse& use = font_use(glyph->font);
                if (!in_text) {
                    c += "BT\n";
                    in_text = true;
                }
                const GraphicsKey graphics{round_to_int(glyph->color.a * 1000.0), false};
                const std::array<long long, 3> fill{round_to_int(glyph->color.r * 1000.0),
                                                    round_to_int(glyph->color.g * 1000.0),
                                                    round_to_int(glyph->color.b * 1000.0)};
                const bool new_font = state.font != use.index || state.font_size != glyph->size_mm;
                if (!(graphics == state.graphics) || fill != state.fill || new_font) {
                    close_array();
                }
                set_graphics(glyph->color.a, false);
                set_color(state.fill, glyph->color, "rg");
                if (new_font) {
                    c += "/F";
                    put_int(c, use.index);
                    c += ' ';
                    put_num(c, glyph->size_mm);
                    c += " Tf\n";
                    // The pen stays where it is: its place is kept in page units.
                    state.font = use.index;
                    state.font_size = glyph->size_mm;
                }
                const detail::ShapedRun& run = *glyph->run;
                // The size as written: the reader's pen moves by it.
                const double size = static_cast<double>(round_to_int(glyph->size_mm * 1000.0)) / 1000.0;
                const double scale = glyph->size_mm / glyph->font->units_per_em();
                const auto draw = [&](size_t from, size_t to) {
                    for (size_t i = from; i < to; ++i) {
                        const auto& g = run.glyphs[i];
                        put_glyph(use, static_cast<unsigned>(g.index), glyph->x + g.x * scale,
                                  glyph->baseline + g.y * scale, size);
                    }
                };
                // A run whose clusters do not tile its text and glyphs cannot
                // tie each glyph to its letters: readers get it as one piece.
                if (glyph->one_cluster || !run.clusters_tile) {
                    begin_span(run.text);
                    draw(0, run.glyphs.size());
                    end_span();
                    continue;
                }
                // A glyph that stands for its cluster alone carries the text in
                // the font's map; a cluster of several glyphs, or a glyph
                // already standing for other letters, carries it itself.
                const auto draw_cluster = [&](std::string_view letters, size_t first, size_t count) {
                    if (count == 1 && use.map(static_cast<unsigned>(run.glyphs[first].index), letters)) {
                        draw(first, first + 1);
                    } else {
                        begin_span(letters);
                        draw(first, first + count);
                        end_span();
                    }
                };
                if (run.byte_per_glyph) {
                    for (size_t i = 0; i < run.glyphs.size(); ++i) {
                        i = put_plain_glyphs(use, *glyph, scale, size, i);
                        if (i < run.glyphs.size()) {
                            draw_cluster(std::string_view(run.text).substr(i, 1), i, 1);
                        }
                    }
                    continue;
                }
                size_t byte = 0;
                size_t first = 0;
                for (const auto& cluster : run.clusters) {
                    const auto bytes = static_cast<size_t>(cluster.num_bytes);
                    const auto count = static_cast<size_t>(cluster.num_glyphs);
                    draw_cluster(std::string_view(run.text).substr(byte, bytes), first, count);
                    byte += bytes;
                    first += count;
                }
                continue;
            }
            end_text();
            if (const auto* ln = std::get_if<LineCmd>(&command)) {
                const long long width = round_to_int(ln->line_width * 1000.0);
                const std::array<long long, 3> color{round_to_int(ln->color.r * 1000.0),
                                                     round_to_int(ln->color.g * 1000.0),
                                                     round_to_int(ln->color.b * 1000.0)};
                if (path_open && (color != state.stroke || width != state.line_width ||
                                  round_to_int(ln->color.a * 1000.0) != state.graphics.alpha ||
                                  state.graphics.multiply)) {
                    stroke_path();
                }
                if (!path_open) {
                    set_graphics(ln->color.a, false);
                    set_color(state.stroke, ln->color, "RG");
                    set_line_width(ln->line_width);
                    path_open = true;
                }
                point(ln->x1, ln->y1, " m ");
                point(ln->x2, ln->y2, " l\n");
                continue;
            }
            stroke_path();
            if (const auto* shape = std::get_if<ShapeCmd>(&command)) {
                const bool together = shape->fill && shape->stroke && !shape->multiply_fill &&
                                      shape->fill_color.a == shape->stroke_color.a;
                if (shape->fill) {
                    set_graphics(shape->fill_color.a, shape->multiply_fill);
                    set_color(state.fill, shape->fill_color, "rg");
                    if (together) {
                        set_color(state.stroke, shape->stroke_color, "RG");
                        set_line_width(shape->line_width);
                    }
                    shape_path(*shape);
                    c += together ? "B\n" : "f\n";
                }
                if (shape->stroke && !together) {
                    set_graphics(shape->stroke_color.a, false);
                    set_color(state.stroke, shape->stroke_color, "RG");
                    set_line_width(shape->line_width);
                    shape_path(*shape);
                    c += "S\n";
                }
            } else if (const auto* img = std::get_if<ImageCmd>(&command)) {
                auto it = std::find(images.begin(), images.end(), img->picture.get());
                if (it == images.end()) {
                    images.push_back(img->picture.get());
                    it = images.end() - 1;
                }
                set_graphics(img->alpha, false);
                c += "q ";
                // The image's first row at the top of its box.
                point(img->w, 0.0, " 0 ");
                point(-img->h, img->x, " ");
                put_num(c, img->y + img->h);
                c += " cm /I";
                put_int(c, it - images.begin());
                c += " Do Q\n";
            } else if (const auto* rot = std::get_if<RotateCmd>(&command)) {
                // Counter-clockwise on the page is a negative angle in this y-down space.
                const double angle = -rot->angle_deg * std::numbers::pi / 180.0;
                const double cosine = std::cos(angle);
                const double sine = std::sin(angle);
                const double e = rot->cx - (cosine * rot->cx - sine * rot->cy);
                const double f = rot->cy - (sine * rot->cx + cosine * rot->cy);
                saved.push_back(state);
                ++open_rotations;
                c += "q ";
                for (double v : {cosine, sine, -sine, cosine, e, f}) {
                    put_num(c, v);
                    c += ' ';
                }
                c += "cm\n";
            } else if (std::holds_alternative<EndRotateCmd>(command) && open_rotations > 0) {
                c += "Q\n";
                state = saved.back();
                saved.pop_back();
                --open_rotations;
            }
        }
        end_text();
        stroke_path();
        for (; open_rotations > 0; --open_rotations) {
            c += "Q\n";
        }

        const int content = writer.reserve();
        writer.flate_stream(content, "", c.view());
        const int page_object = writer.reserve();
        page_objects.push_back(page_object);
        std::string& out = writer.begin(page_object);
        out += "<</Type/Page/Parent ";
        put_int(out, tree);
        out += " 0 R/MediaBox[0 0 ";
        put_num(out, width_pt);
        out += ' ';
        put_num(out, height_pt);
        out += "]/Resources ";
        put_int(out, resources);
        out += " 0 R/Contents ";
        put_int(out, content);
        out += " 0 R";
        if (transparent) {
            out += "/Group<</S/Transparency/CS/DeviceRGB>>";
        }
        out += ">>";
        writer.end();
    }

    // Fonts, each cut down to the glyphs the pages drew.
    std::string resource_dict = "<</Font<<";
    for (FontUse& use : fonts) {
        std::vector<unsigned> glyphs;
        for (size_t g = 0; g < use.used.size(); ++g) {
            if (use.used[g] != 0) {
                glyphs.push_back(static_cast<unsigned>(g));
            }
        }
        const auto subset = use.font->subset(glyphs);
        const auto& metrics = use.font->metrics();
        // A subset's name carries a tag that differs with its glyphs.
        uint64_t hash = 1469598103934665603ull;
        for (unsigned g : glyphs) {
            hash = (hash ^ g) * 1099511628211ull;
        }
        std::string name;
        for (int i = 0; i < 6; ++i) {
            name += static_cast<char>('A' + hash % 26);
            hash /= 26;
        }
        name += '+';
        name += metrics.postscript_name;

        const int type0 = writer.reserve();
        const int cid_font = writer.reserve();
        const int descriptor = writer.reserve();
        const int file = writer.reserve();
        const int to_unicode = writer.reserve();

        std::string& t0 = writer.begin(type0);
        t0 += "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H/DescendantFonts[";
        put_int(t0, cid_font);
        t0 += " 0 R]/ToUnicode ";
        put_int(t0, to_unicode);
        t0 += " 0 R>>";
        writer.end();

        std::string& cf = writer.begin(cid_font);
        cf += subset->cff ? "<</Type/Font/Subtype/CIDFontType0" : "<</Type/Font/Subtype/CIDFontType2";
        cf += "/BaseFont/" + name + "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>";
        cf += "/FontDescriptor ";
        put_int(cf, descriptor);
        cf += " 0 R";
        if (!subset->cff) {
            cf += "/CIDToGIDMap/Identity";
        }
        cf += "/W[";
        for (size_t i = 0; i < glyphs.size();) {
            size_t j = i;
            put_int(cf, glyphs[i]);
            cf += '[';
            while (j < glyphs.size() && glyphs[j] == glyphs[i] + (j - i)) {
                if (j > i) {
                    cf += ' ';
                }
                put_int(cf, use.width(glyphs[j]));
                ++j;
            }
            cf += ']';
            i = j;
        }
        cf += "]>>";
        writer.end();

        std::string& fd = writer.begin(descriptor);
        fd += "<</Type/FontDescriptor/FontName/" + name + "/Flags ";
        put_int(fd, metrics.fixed_pitch ? 5 : 4);
        fd += "/FontBBox[";
        for (int i = 0; i < 4; ++i) {
            put_num(fd, std::round(metrics.bbox[i]));
            fd += i < 3 ? " " : "";
        }
        fd += "]/ItalicAngle ";
        put_num(fd, metrics.italic_angle);
        fd += "/Ascent ";
        put_num(fd, std::round(metrics.ascent));
        fd += "/Descent ";
        put_num(fd, std::round(metrics.descent));
        fd += "/CapHeight ";
        put_num(fd, std::round(metrics.cap_height));
        fd += "/StemV 80";
        fd += subset->cff ? "/FontFile3 " : "/FontFile2 ";
        put_int(fd, file);
        fd += " 0 R>>";
        writer.end();

        std::string file_dict = subset->cff ? "/Subtype/OpenType" : "/Length1 " + std::to_string(subset->length);
        file_dict += "/Filter/FlateDecode";
        writer.stream(file, file_dict, subset->data);

        std::string cmap =
            "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<</Registry(Adobe)"
            "/Ordering(UCS)/Supplement 0>>def\n/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
        std::vector<unsigned> mapped;
        for (size_t g = 0; g < use.has_text.size(); ++g) {
            if (use.has_text[g] != 0) {
                mapped.push_back(static_cast<unsigned>(g));
            }
        }
        for (size_t i = 0; i < mapped.size(); i += 100) {
            const size_t n = std::min<size_t>(100, mapped.size() - i);
            put_int(cmap, static_cast<long long>(n));
            cmap += " beginbfchar\n";
            for (size_t k = i; k < i + n; ++k) {
                cmap += '<';
                put_hex4(cmap, mapped[k]);
                cmap += "><";
                put_utf16_hex(cmap, use.text[mapped[k]]);
                cmap += ">\n";
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
        writer.flate_stream(to_unicode, "", cmap);

        resource_dict += "/F" + std::to_string(use.index) + ' ' + std::to_string(type0) + " 0 R";
    }
    resource_dict += ">>";

    if (!graphics_states.empty()) {
        resource_dict += "/ExtGState<<";
        for (size_t i = 0; i < graphics_states.size(); ++i) {
            const GraphicsKey& key = graphics_states[i];
            resource_dict += "/G" + std::to_string(i) + "<</ca ";
            put_num(resource_dict, static_cast<double>(key.alpha) / 1000.0);
            resource_dict += "/CA ";
            put_num(resource_dict, static_cast<double>(key.alpha) / 1000.0);
            resource_dict += key.multiply ? "/BM/Multiply>>" : "/BM/Normal>>";
        }
        resource_dict += ">>";
    }

    if (!images.empty()) {
        resource_dict += "/XObject<<";
        for (size_t i = 0; i < images.size(); ++i) {
            const image::Image& picture = *images[i];
            const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
            std::string rgb(pixels * 3, '\0');
            std::string alpha(pixels, '\0');
            bool opaque = true;
            for (size_t k = 0; k < pixels; ++k) {
                rgb[k * 3] = static_cast<char>(picture.rgba[k * 4]);
                rgb[k * 3 + 1] = static_cast<char>(picture.rgba[k * 4 + 1]);
                rgb[k * 3 + 2] = static_cast<char>(picture.rgba[k * 4 + 2]);
                alpha[k] = static_cast<char>(picture.rgba[k * 4 + 3]);
                opaque = opaque && picture.rgba[k * 4 + 3] == 255;
            }
            const std::string size = "/Width " + std::to_string(picture.width) + "/Height " +
                                     std::to_string(picture.height) + "/BitsPerComponent 8/Interpolate true";
            std::string dict = "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceRGB";
            if (!opaque) {
                const int mask = writer.reserve();
                writer.flate_stream(mask, "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceGray", alpha);
                dict += "/SMask " + std::to_string(mask) + " 0 R";
            }
            const int object = writer.reserve();
            writer.flate_stream(object, dict, rgb);
            resource_dict += "/I" + std::to_string(i) + ' ' + std::to_string(object) + " 0 R";
        }
        resource_dict += ">>";
    }
    resource_dict += ">>";
    writer.begin(resources) += resource_dict;
    writer.end();

    std::string& pages = writer.begin(tree);
    pages += "<</Type/Pages/Count ";
    put_int(pages, static_cast<long long>(page_objects.size()));
    pages += "/Kids[";
    for (size_t i = 0; i < page_objects.size(); ++i) {
        if (i > 0) {
            pages += ' ';
        }
        put_int(pages, page_objects[i]);
        pages += " 0 R";
    }
    pages += "]>>";
    writer.end();

    std::string& meta = writer.begin(info);
    meta += "<<";
    const std::pair<const char*, const std::string*> fields[] = {
        {"/Title", &title_}, {"/Author", &author_}, {"/Subject", &subject_}, {"/Creator", &creator_}};
    for (const auto& [key, value] : fields) {
        if (!value->empty()) {
            meta += key;
            put_text_string(meta, *value);
        }
    }
    meta += "/Producer(Tallyrook)/CreationDate(" + creation_date() + ")>>";
    writer.end();

    writer.begin(catalog) += "<</Type/Catalog/Pages " + std::to_string(tree) + " 0 R>>";
    writer.end();
    return writer.finish(catalog, info);
}

} // namespace tallyrook::core::pdf
