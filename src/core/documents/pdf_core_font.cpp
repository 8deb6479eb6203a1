#include "documents/pdf_fonts.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include <fontconfig/fontconfig.h>

#include "documents/pdf_libraries.h"

namespace tallyrook::core::pdf::detail {

namespace {

// The highest code point of the core font's character set (the trade mark sign).
constexpr char32_t LAST_CORE_CODE_POINT = 0x2122;

struct CharSetDeleter {
    void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// Every character the degraded mode passes through to the font unchanged.
std::unique_ptr<FcCharSet, CharSetDeleter> core_charset() {
    std::unique_ptr<FcCharSet, CharSetDeleter> set(FcCharSetCreate());
    for (char32_t c = 0x20; c <= LAST_CORE_CODE_POINT; ++c) {
        if (in_core_repertoire(c)) {
            FcCharSetAddChar(set.get(), c);
        }
    }
    return set;
}

// The document carries the stand-in as a subset, which needs TrueType or CFF
// outlines in an OpenType file; older Type 1 files cannot be cut down.
bool is_embeddable_outline_font(const FcPattern* font) {
    FcBool outline = FcFalse;
    FcChar8* format = nullptr;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || outline != FcTrue ||
        FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) {
        return false;
    }
    const std::string_view name(reinterpret_cast<const char*>(format));
    return name == "TrueType" || name == "CFF";
}

} // namespace

// The document promises every letter of the core font's set, so the stand-in
// must have a glyph for each: fontconfig's first choice for "Helvetica" is
// whatever the machine happens to have (Nimbus Sans, Noto Sans, DejaVu Sans, or
// with a narrow configuration a font without Latin letters at all). Of its
// candidates, in its order of preference, the first outline font that covers
// the whole set is taken; failing that, the one that misses the fewest.
CoreStandIn create_core_stand_in(bool bold) {
    std::unique_ptr<FcPattern, PatternDeleter> wanted(FcPatternCreate());
    FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("Helvetica"));
    FcPatternAddInteger(wanted.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(wanted.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());

    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, FontSetDeleter> candidates(
        FcFontSort(nullptr, wanted.get(), FcFalse, nullptr, &result));
    if (!candidates) {
        return {};
    }
    const auto required = core_charset();
    const FcPattern* best = nullptr;
    FcChar32 best_missing = std::numeric_limits<FcChar32>::max();
    for (int i = 0; i < candidates->nfont && best_missing > 0; ++i) {
        const FcPattern* font = candidates->fonts[i];
        FcCharSet* covered = nullptr;
        if (!is_embeddable_outline_font(font) || FcPatternGetCharSet(font, FC_CHARSET, 0, &covered) != FcResultMatch) {
            continue;
        }
        const FcChar32 missing = FcCharSetSubtractCount(required.get(), covered);
        if (missing < best_missing) {
            best = font;
            best_missing = missing;
        }
    }
    FcChar8* file = nullptr;
    int index = 0;
    if (best == nullptr || FcPatternGetString(best, FC_FILE, 0, &file) != FcResultMatch) {
        return {};
    }
    FcPatternGetInteger(best, FC_INDEX, 0, &index);
    std::unique_ptr<FcPattern, PatternDeleter> chosen(
        FcFontRenderPrepare(nullptr, wanted.get(), const_cast<FcPattern*>(best)));
    if (!chosen) {
        return {};
    }
    return {libcairo().cairo_ft_font_face_create_for_pattern(chosen.get()), reinterpret_cast<const char*>(file),
            static_cast<unsigned>(std::max(index, 0))};
}

} // namespace tallyrook::core::pdf::detail
