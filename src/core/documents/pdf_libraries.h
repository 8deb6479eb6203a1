#pragma once

// The libraries that only the PDF writer needs, opened when the first
// document is written rather than at every start of the programs (see
// platform/late_library.h): cairo with its FreeType faces (the core-font
// stand-in's glyphs and extents), HarfBuzz's font subsetter and libdeflate.
// cairo alone brings pixman and four X libraries with it.
//
// Each member is the function of the same name. A library that cannot be
// opened throws platform::LibraryError, which names it.

#include <cairo-ft.h>
#include <hb-subset.h>
#include <libdeflate.h>

namespace tallyrook::core::pdf::detail {

struct CairoApi {
    decltype(&::cairo_font_face_destroy) cairo_font_face_destroy;
    decltype(&::cairo_font_face_set_user_data) cairo_font_face_set_user_data;
    decltype(&::cairo_font_options_create) cairo_font_options_create;
    decltype(&::cairo_font_options_destroy) cairo_font_options_destroy;
    decltype(&::cairo_font_options_set_hint_metrics) cairo_font_options_set_hint_metrics;
    decltype(&::cairo_font_options_set_hint_style) cairo_font_options_set_hint_style;
    decltype(&::cairo_ft_font_face_create_for_ft_face) cairo_ft_font_face_create_for_ft_face;
    decltype(&::cairo_ft_font_face_create_for_pattern) cairo_ft_font_face_create_for_pattern;
    decltype(&::cairo_glyph_free) cairo_glyph_free;
    decltype(&::cairo_matrix_init_identity) cairo_matrix_init_identity;
    decltype(&::cairo_matrix_init_scale) cairo_matrix_init_scale;
    decltype(&::cairo_scaled_font_create) cairo_scaled_font_create;
    decltype(&::cairo_scaled_font_destroy) cairo_scaled_font_destroy;
    decltype(&::cairo_scaled_font_status) cairo_scaled_font_status;
    decltype(&::cairo_scaled_font_text_extents) cairo_scaled_font_text_extents;
    decltype(&::cairo_scaled_font_text_to_glyphs) cairo_scaled_font_text_to_glyphs;
    decltype(&::cairo_status_to_string) cairo_status_to_string;
    decltype(&::cairo_text_cluster_free) cairo_text_cluster_free;
};

struct SubsetApi {
    decltype(&::hb_subset_input_create_or_fail) hb_subset_input_create_or_fail;
    decltype(&::hb_subset_input_destroy) hb_subset_input_destroy;
    decltype(&::hb_subset_input_glyph_set) hb_subset_input_glyph_set;
    decltype(&::hb_subset_input_set) hb_subset_input_set;
    decltype(&::hb_subset_input_set_flags) hb_subset_input_set_flags;
    decltype(&::hb_subset_or_fail) hb_subset_or_fail;
};

struct DeflateApi {
    decltype(&::libdeflate_alloc_compressor) libdeflate_alloc_compressor;
    decltype(&::libdeflate_free_compressor) libdeflate_free_compressor;
    decltype(&::libdeflate_zlib_compress) libdeflate_zlib_compress;
    decltype(&::libdeflate_zlib_compress_bound) libdeflate_zlib_compress_bound;
};

const CairoApi& libcairo();
const SubsetApi& libharfbuzz_subset();
const DeflateApi& libdeflate();

} // namespace tallyrook::core::pdf::detail
