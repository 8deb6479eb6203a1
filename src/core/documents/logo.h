#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "documents/image.h"

// The company logo import: the uploaded picture trimmed of its empty margin,
// scaled to fit within MAX_DIM pixels and stored as the data folder's
// "company_logo.png", which the settings refer to and invoices print.
namespace tallyrook::core::logo {

inline constexpr int MAX_DIM = 800;

// Imports an image as the logo file; returns the reference the settings keep
// ("company_logo.png"). Throws image::ImageError for a file that is not an
// image; the stored logo is then untouched.
std::string copy_logo_to_assets(const std::filesystem::path& src_path);

// The content box the import crops to, or absent to keep the image as it is:
// the non-transparent pixels of an image with transparency, else the pixels
// that differ from the top-left one; absent when that box is tiny (under 8
// pixels either way) or nearly the whole image.
std::optional<image::Box> logo_trim_box(const image::Image& img);

} // namespace tallyrook::core::logo
