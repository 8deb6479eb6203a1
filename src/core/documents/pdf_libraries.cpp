/*
 * Hands out three tables of function pointers, one per library, which the PDF code calls through
 * instead of the linked symbols. Each accessor builds its library object and then its table as
 * function-local statics, so the first call does the work and later calls return the same
 * reference. The accessors share no state, so using one library doesn't open the others.
 */
#include "documents/pdf_libraries.h"

#include "platform/late_library.h"

namespace tallyrook::core::pdf::detail {

namespace {

constexpr const char* PURPOSE = "writing PDF documents";

} // namespace

// C++ runs the initialisers once even when threads race to the first call. If one throws, that
// static stays uninitialised and the next call tries it again.
const CairoApi& libcairo() {
    static const platform::LateLibrary library(TALLYROOK_CAIRO_NAME, PURPOSE);
    // Filled by position, so the entries must follow the field order of CairoApi; a field added at
    // its end without an entry here would be a null pointer.
    static const CairoApi api{
        TALLYROOK_LATE_FUNCTION(library, cairo_font_face_destroy),
        TALLYROOK_LATE_FUNCTION(library, cairo_font_face_set_user_data),
        TALLYROOK_LATE_FUNCTION(library, cairo_font_options_create),
        TALLYROOK_LATE_FUNCTION(library, cairo_font_options_destroy),
        TALLYROOK_LATE_FUNCTION(library, cairo_font_options_set_hint_metrics),
        TALLYROOK_LATE_FUNCTION(library, cairo_font_options_set_hint_style),
        TALLYROOK_LATE_FUNCTION(library, cairo_ft_font_face_create_for_ft_face),
        TALLYROOK_LATE_FUNCTION(library, cairo_ft_font_face_create_for_pattern),
        TALLYROOK_LATE_FUNCTION(library, cairo_glyph_free),
        TALLYROOK_LATE_FUNCTION(library, cairo_matrix_init_identity),
        TALLYROOK_LATE_FUNCTION(library, cairo_matrix_init_scale),
        TALLYROOK_LATE_FUNCTION(library, cairo_scaled_font_create),
        TALLYROOK_LATE_FUNCTION(library, cairo_scaled_font_destroy),
        TALLYROOK_LATE_FUNCTION(library, cairo_scaled_font_status),
        TALLYROOK_LATE_FUNCTION(library, cairo_scaled_font_text_extents),
        TALLYROOK_LATE_FUNCTION(library, cairo_scaled_font_text_to_glyphs),
        TALLYROOK_LATE_FUNCTION(library, cairo_status_to_string),
        TALLYROOK_LATE_FUNCTION(library, cairo_text_cluster_free),
    };
    return api;
}

const SubsetApi& libharfbuzz_subset() {
    static const platform::LateLibrary library(TALLYROOK_HARFBUZZ_SUBSET_NAME, PURPOSE);
    // Declared after the library because each entry is looked up through it.
    static const SubsetApi api{
        TALLYROOK_LATE_FUNCTION(library, hb_subset_input_create_or_fail),
        TALLYROOK_LATE_FUNCTION(library, hb_subset_input_destroy),
        TALLYROOK_LATE_FUNCTION(library, hb_subset_input_glyph_set),
        TALLYROOK_LATE_FUNCTION(library, hb_subset_input_set),
        TALLYROOK_LATE_FUNCTION(library, hb_subset_input_set_flags),
        TALLYROOK_LATE_FUNCTION(library, hb_subset_or_fail),
    };
    return api;
}

// Deflater calls this in its constructor and again in its destructor, so the table must stay
// usable until each thread that compressed has ended.
const DeflateApi& libdeflate() {
    static const platform::LateLibrary library(TALLYROOK_LIBDEFLATE_NAME, PURPOSE);
    static const DeflateApi api{
        TALLYROOK_LATE_FUNCTION(library, libdeflate_alloc_compressor),
        TALLYROOK_LATE_FUNCTION(library, libdeflate_free_compressor),
        TALLYROOK_LATE_FUNCTION(library, libdeflate_zlib_compress),
        TALLYROOK_LATE_FUNCTION(library, libdeflate_zlib_compress_bound),
    };
    return api;
}

} // namespace tallyrook::core::pdf::detail
