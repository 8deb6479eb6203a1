/*
 * Turns a picked picture into the stored logo: decode, find the content box, crop, shrink if
 * needed, write as PNG. Cropping comes before scaling, so the size limit is spent on the content
 * and not on an empty margin. An absent box means the picture goes on uncropped.
 */
#include "documents/logo.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "storage/config.h"
#include "storage/paths.h"

namespace tallyrook::core::logo {

namespace fs = std::filesystem;

std::optional<image::Box> logo_trim_box(const image::Image& img) {
    if (img.width <= 0 || img.height <= 0) {
        return std::nullopt;
    }
    const int w = img.width;
    const int h = img.height;
    auto bound = [&](auto is_content) -> std::optional<image::Box> {
        // Starts inside out so the first match sets all four sides. Right and bottom are
        // exclusive: a lone match at x = 5 gives left 5, right 6.
        image::Box box{w, h, 0, 0};
        bool any = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (is_content(img.pixel(x, y))) {
                    any = true;
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
            }
        }
        if (!any) {
            return std::nullopt;
        }
        return box;
    };

    std::uint8_t min_alpha = 255;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            min_alpha = std::min(min_alpha, img.pixel(x, y)[3]);
        }
    }
    std::optional<image::Box> box;
    if (min_alpha < 255) {
        box = bound([](const std::uint8_t* p) { return p[3] != 0; });
    }
    // Also reached when transparency exists but no pixel is visible.
    if (!box) {
        const std::uint8_t* bg = img.pixel(0, 0);
        const int br = bg[0], bgc = bg[1], bb = bg[2];
        box = bound([&](const std::uint8_t* p) {
            // One channel off by more than 20 is enough: against a 255 background, 235 is still
            // margin and 234 is content.
            return std::abs(p[0] - br) > 20 || std::abs(p[1] - bgc) > 20 || std::abs(p[2] - bb) > 20;
        });
    }
    if (!box || box->width() < 8 || box->height() < 8) {
        return std::nullopt;
    }
    // Both sides must reach 97%: in a 1000 × 1000 picture a 980 × 960 box is still cropped.
    if (box->width() >= 0.97 * w && box->height() >= 0.97 * h) {
        return std::nullopt;
    }
    return box;
}

std::string copy_logo_to_assets(const fs::path& src_path) {
    image::Image img = image::decode_file(src_path);
    try {
        if (auto box = logo_trim_box(img)) {
            img = image::crop(img, *box);
        }
    } catch (const std::exception&) {
        // A failed trim keeps the image as it came.
    }
    if (img.width > MAX_DIM || img.height > MAX_DIM) {
        auto [w, h] = image::fit_within(img.width, img.height, MAX_DIM, MAX_DIM);
        img = image::resize_lanczos3(img, w, h);
    }
    image::write_png(img, paths::logo_path());
    return config::LOGO_REFERENCE;
}

} // namespace tallyrook::core::logo
