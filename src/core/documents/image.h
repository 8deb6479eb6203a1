#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A small RGBA image toolkit, free of Qt: decoding of common formats, crop,
// Lanczos-3 resampling and PNG output. Used by the logo import and the icons.
namespace tallyrook::core::image {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Straight (not premultiplied) 8-bit RGBA, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4

    std::uint8_t* pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const std::uint8_t* pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Box&) const = default;
};

// Opens PNG, JPEG, BMP, GIF, TGA, PNM and PSD files; throws ImageError when the
// file is missing or not an image.
Image decode_file(const std::filesystem::path& path);
Image decode_memory(const std::vector<std::uint8_t>& bytes);

Image crop(const Image& image, const Box& box);

// Resamples with a separable Lanczos-3 filter (widened when shrinking, so it
// also anti-aliases), on premultiplied alpha so transparent pixels leave no fringe.
Image resize_lanczos3(const Image& image, int width, int height);

// One channel (a coverage mask, `stride` bytes a row) resampled as
// resize_lanczos3 resamples alpha: the same weights, order and rounding, so a
// one-colour picture reduced as its mask has exactly the alpha resize_lanczos3
// gives it, for a quarter of the work. The result is width x height bytes.
std::vector<std::uint8_t> resize_lanczos3_mask(const std::uint8_t* mask, int mask_w, int mask_h, int stride, int width,
                                               int height);

// The size that fits (w, h) within (max_w, max_h) keeping the aspect ratio;
// unchanged when it already fits.
std::pair<int, int> fit_within(int w, int h, int max_w, int max_h);

std::vector<std::uint8_t> encode_png(const Image& image);

// Writes the PNG atomically (temporary file, then rename).
void write_png(const Image& image, const std::filesystem::path& path);

} // namespace tallyrook::core::image
