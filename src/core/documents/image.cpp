/*
 * Decodes images to 8-bit RGBA, crops and resamples them, and encodes them as PNG. decode_file
 * reads the bytes itself and joins decode_memory in decode_bytes, whose result has four channels
 * whatever the source had. Both resamplers first build filter taps per axis with make_taps, then
 * run a horizontal pass into a float buffer and a vertical pass back to bytes. crop,
 * resize_lanczos3 and encode_png check an image's size against its buffer before touching pixels;
 * bad sizes and a failed decoder or encoder surface as ImageError.
 */
#include "documents/image.h"

#include "platform/platform.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string_view>
#include <system_error>

namespace tallyrook::core::image {

namespace fs = std::filesystem;

namespace {

// Reach of the kernel on either side of an output pixel's centre, in source pixels when enlarging;
// make_taps multiplies it by the shrink factor when shrinking.
constexpr double LANCZOS_A = 3.0;

// Call it right after the failed decode, since stb keeps just the latest reason. The fallback
// covers a null or empty one.
std::string failure_reason() {
    const char* reason = stbi_failure_reason();
    return reason != nullptr && *reason != '\0' ? reason : "unknown error";
}

// Takes ownership of the decoder's buffer so no exit path leaks it.
Image adopt_decoded(unsigned char* data, int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(data, data + static_cast<size_t>(width) * height * 4);
    stbi_image_free(data);
    return image;
}

// Guards the raw indexing of pixel() and memcpy. The sign test comes first because a negative size
// cast to size_t would turn into a huge number in the buffer test; `what` names the operation in
// the message.
void check_image(const Image& image, const char* what) {
    if (image.width <= 0 || image.height <= 0) {
        throw ImageError(std::string(what) + ": the image is empty (" + std::to_string(image.width) + "x" +
                         std::to_string(image.height) + ")");
    }
    if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        throw ImageError(std::string(what) + ": the pixel buffer does not match " + std::to_string(image.width) + "x" +
                         std::to_string(image.height));
    }
}

// The limit at 0 is returned directly, as sin(0)/0 would give NaN and spoil every weight
// normalised with it.
double sinc(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// The kernel is 1 at 0, about 0 at the other whole numbers and negative in places: at 1.5 it is
// -0.212 * 0.637 = -0.135. Those negative parts are why a resampled value can leave the 0 to 255
// range.
double lanczos3(double x) {
    if (x <= -LANCZOS_A || x >= LANCZOS_A) {
        return 0.0;
    }
    return sinc(x) * sinc(x / LANCZOS_A);
}

// Filter taps of one axis: output pixel i reads `count[i]` input pixels from
// `first[i]`, with weights at `weights[i * stride]`. Computed once per axis so
// the inner loops are plain multiply-adds.
struct AxisTaps {
    // first[i] + count[i] never exceeds the input size, so the passes read without bounds checks
    // of their own.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;
    int stride = 0;
};

// Maps each output pixel's centre back to the input and weighs the input pixels around it. For 4
// pixels to 2, scale is 2, support 6 and stride 13; output 0 has its centre at 1.0, its window of
// -5 to 7 is cut to 0 to 4, and its four pixels lie at kernel positions -0.25, 0.25, 0.75 and
// 1.25. Both sizes must be positive.
AxisTaps make_taps(int in_size, int out_size) {
    const double scale = static_cast<double>(in_size) / out_size;
    // Shrinking stretches the kernel over the source so every input pixel
    // contributes; without this a downscale would alias like point sampling.
    const double filter_scale = std::max(scale, 1.0);
    const double support = LANCZOS_A * filter_scale;

    AxisTaps taps;
    // Widest window any output pixel can have, so all rows of weights share one length and i *
    // stride finds row i.
    taps.stride = static_cast<int>(std::ceil(support)) * 2 + 1;
    taps.first.resize(out_size);
    taps.count.resize(out_size);
    taps.weights.assign(static_cast<size_t>(out_size) * taps.stride, 0.0f);

    std::vector<double> w(taps.stride);
    for (int i = 0; i < out_size; ++i) {
        // Pixel centres sit at half positions; without the 0.5 the result would shift against the
        // source.
        const double center = (i + 0.5) * scale;
        // lo is inclusive and hi exclusive. Adding 0.5 before the floor picks the pixels whose
        // centres fall within the support, and the clamps keep the window inside the input.
        const int lo = std::max(static_cast<int>(std::floor(center - support + 0.5)), 0);
        const int hi = std::min(static_cast<int>(std::floor(center + support + 0.5)), in_size);
        const int n = std::min(hi - lo, taps.stride);
        double sum = 0.0;
        for (int k = 0; k < n; ++k) {
            // Dividing by filter_scale brings the distance back to the kernel's own range of -3 to
            // 3.
            w[k] = lanczos3((lo + k + 0.5 - center) / filter_scale);
            sum += w[k];
        }
        // Edge pixels lose part of the kernel; renormalising keeps flat areas
        // flat right up to the border.
        float* out = &taps.weights[static_cast<size_t>(i) * taps.stride];
        for (int k = 0; k < n; ++k) {
            out[k] = static_cast<float>(sum != 0.0 ? w[k] / sum : w[k]);
        }
        taps.first[i] = lo;
        taps.count[i] = n;
    }
    return taps;
}

// Rounds to the nearest integer, then clamps, because the kernel's negative parts can give values
// such as -4 or 262 that would wrap round in a byte.
std::uint8_t to_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

Image decode_bytes(const std::vector<std::uint8_t>& bytes, const std::string& context) {
    if (bytes.empty()) {
        throw ImageError(context + ": no data");
    }
    // stb takes the length as an int, so a larger size would be cut by the cast below.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        throw ImageError(context + ": the data is too large");
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The last argument asks for four channels whatever the source has, which adopt_decoded relies
    // on when it copies width * height * 4 bytes.
    unsigned char* data =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (data == nullptr) {
        throw ImageError(context + ": " + failure_reason());
    }
    return adopt_decoded(data, width, height);
}

// The encoder's output callback, with the target vector passed as its context. It appends, so
// pieces delivered in turn join up in order.
void write_to_vector(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

Image decode_memory(const std::vector<std::uint8_t>& bytes) {
    return decode_bytes(bytes, "Cannot decode image");
}

Image decode_file(const fs::path& path) {
    const std::string context = "Cannot open image '" + path.string() + "'";
    std::error_code ec;
    // Checked first because on Linux a folder can be opened like a file and fails only on reading.
    // The error_code form does not throw, so a missing path goes on to the open below, which
    // reports the reason.
    if (fs::is_directory(path, ec)) {
        throw ImageError(context + ": it is a folder");
    }
    // The file is read here rather than by the decoder so that paths outside
    // the narrow character set open on every system.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno was cleared before the open, so a nonzero value here is not left over from an
        // earlier call; when it is still zero a general text is used.
        const int err = errno;
        throw ImageError(context + ": " + (err != 0 ? std::generic_category().message(err) : "cannot open the file"));
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw ImageError(context + ": read error");
    }
    return decode_bytes(bytes, "Cannot decode image '" + path.string() + "'");
}

// Copies the box out row by row; right and bottom are exclusive, so a box of (0, 0, width, height)
// gives the whole image. A box reaching outside is refused, not clipped.
Image crop(const Image& image, const Box& box) {
    check_image(image, "crop");
    if (box.left < 0 || box.top < 0 || box.right > image.width || box.bottom > image.height || box.width() <= 0 ||
        box.height() <= 0) {
        throw ImageError("crop: box (" + std::to_string(box.left) + ", " + std::to_string(box.top) + ", " +
                         std::to_string(box.right) + ", " + std::to_string(box.bottom) + ") is empty or outside the " +
                         std::to_string(image.width) + "x" + std::to_string(image.height) + " image");
    }
    Image out;
    out.width = box.width();
    out.height = box.height();
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    const size_t row_bytes = static_cast<size_t>(out.width) * 4;
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.pixel(0, y), image.pixel(box.left, box.top + y), row_bytes);
    }
    return out;
}

// Works in two one-dimensional passes, width first, which costs far fewer multiplications than a
// two-dimensional kernel. Intermediate values stay unrounded floats, so rounding to bytes happens
// once, at the end.
Image resize_lanczos3(const Image& image, int width, int height) {
    check_image(image, "resize");
    if (width <= 0 || height <= 0) {
        throw ImageError("resize: target size " + std::to_string(width) + "x" + std::to_string(height) +
                         " is not positive");
    }
    const int in_w = image.width;
    const int in_h = image.height;
    const AxisTaps xtaps = make_taps(in_w, width);
    const AxisTaps ytaps = make_taps(in_h, height);

    // Horizontal pass into a float buffer of width x in_h, premultiplied so a
    // transparent pixel's hidden colour cannot bleed into its neighbours.
    const size_t mid_row = static_cast<size_t>(width) * 4;
    std::vector<float> mid(mid_row * in_h);
    std::vector<float> row(static_cast<size_t>(in_w) * 4);
    constexpr float INV_255 = 1.0f / 255.0f;
    for (int y = 0; y < in_h; ++y) {
        const std::uint8_t* src = image.pixel(0, y);
        for (int x = 0; x < in_w; ++x) {
            const float a = src[x * 4 + 3];
            const float f = a * INV_255;
            // Colour 200 at alpha 128 becomes about 100.4 here, and the vertical pass multiplies
            // by 255 / 128 to get 200 back. Alpha itself stays on the 0 to 255 scale.
            row[x * 4 + 0] = src[x * 4 + 0] * f;
            row[x * 4 + 1] = src[x * 4 + 1] * f;
            row[x * 4 + 2] = src[x * 4 + 2] * f;
            row[x * 4 + 3] = a;
        }
        float* dst = &mid[mid_row * y];
        for (int x = 0; x < width; ++x) {
            const float* w = &xtaps.weights[static_cast<size_t>(x) * xtaps.stride];
            const float* s = &row[static_cast<size_t>(xtaps.first[x]) * 4];
            float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
            for (int k = 0; k < xtaps.count[x]; ++k) {
                r += w[k] * s[k * 4 + 0];
                g += w[k] * s[k * 4 + 1];
                b += w[k] * s[k * 4 + 2];
                a += w[k] * s[k * 4 + 3];
            }
            dst[x * 4 + 0] = r;
            dst[x * 4 + 1] = g;
            dst[x * 4 + 2] = b;
            dst[x * 4 + 3] = a;
        }
    }

    Image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    // Sums whole rows at a time, so memory is walked in order rather than column by column. It is
    // cleared for each output row.
    std::vector<float> acc(mid_row);
    for (int y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = &ytaps.weights[static_cast<size_t>(y) * ytaps.stride];
        for (int k = 0; k < ytaps.count[y]; ++k) {
            const float wk = w[k];
            const float* src = &mid[mid_row * (ytaps.first[y] + k)];
            for (size_t i = 0; i < mid_row; ++i) {
                acc[i] += wk * src[i];
            }
        }
        std::uint8_t* dst = out.pixel(0, y);
        for (int x = 0; x < width; ++x) {
            const float* p = &acc[static_cast<size_t>(x) * 4];
            const float a = p[3];
            // Anything that would round to fully transparent carries no colour.
            if (a < 0.5f) {
                std::memset(dst + x * 4, 0, 4);
                continue;
            }
            // Undoes the premultiplying. The test above has already turned away alpha below 0.5,
            // so this never divides by zero or a negative sum.
            const float unpremultiply = 255.0f / a;
            dst[x * 4 + 0] = to_byte(p[0] * unpremultiply);
            dst[x * 4 + 1] = to_byte(p[1] * unpremultiply);
            dst[x * 4 + 2] = to_byte(p[2] * unpremultiply);
            dst[x * 4 + 3] = to_byte(a);
        }
    }
    return out;
}

// Follows the two passes of resize_lanczos3 on a single channel. Changes to weights, summing order
// or rounding there belong here too, or the two results drift apart.
std::vector<std::uint8_t> resize_lanczos3_mask(const std::uint8_t* mask, int mask_w, int mask_h, int stride, int width,
                                               int height) {
    // A stride above mask_w is fine: the extra bytes that end each row are never read.
    if (mask == nullptr || mask_w <= 0 || mask_h <= 0 || stride < mask_w) {
        throw ImageError("resize: the mask is empty or malformed");
    }
    if (width <= 0 || height <= 0) {
        throw ImageError("resize: target size " + std::to_string(width) + "x" + std::to_string(height) +
                         " is not positive");
    }
    const AxisTaps xtaps = make_taps(mask_w, width);
    const AxisTaps ytaps = mask_h == mask_w && height == width ? xtaps : make_taps(mask_h, height);

    // A mask is mostly empty: a span of empty pixels adds nothing, so it is
    // skipped, which leaves every sum exactly as the full loops make it.
    // covered[i] counts the non-empty pixels of the row before i.
    std::vector<float> mid(static_cast<size_t>(width) * mask_h, 0.0f);
    std::vector<char> row_used(static_cast<size_t>(mask_h), 0);
    // One entry more than the row has pixels; covered[0] stays 0. A row of 0, 0, 255, 0 gives 0,
    // 0, 0, 1, 1, so the span of pixels 0 and 1 is empty (covered[2] == covered[0]) and the span
    // of 1 and 2 is not.
    std::vector<int> covered(static_cast<size_t>(mask_w) + 1);
    for (int y = 0; y < mask_h; ++y) {
        const std::uint8_t* src = mask + static_cast<size_t>(stride) * y;
        for (int x = 0; x < mask_w; ++x) {
            covered[x + 1] = covered[x] + (src[x] != 0 ? 1 : 0);
        }
        // The row's part of mid is already zero, and row_used stays 0 so that the vertical pass
        // skips it as well.
        if (covered[mask_w] == 0) {
            continue;
        }
        row_used[y] = 1;
        float* dst = &mid[static_cast<size_t>(width) * y];
        for (int x = 0; x < width; ++x) {
            const int first = xtaps.first[x];
            if (covered[first + xtaps.count[x]] == covered[first]) {
                continue;
            }
            const float* w = &xtaps.weights[static_cast<size_t>(x) * xtaps.stride];
            const std::uint8_t* s = src + first;
            float a = 0.0f;
            for (int k = 0; k < xtaps.count[x]; ++k) {
                a += w[k] * static_cast<float>(s[k]);
            }
            dst[x] = a;
        }
    }

    std::vector<std::uint8_t> out(static_cast<size_t>(width) * height);
    std::vector<float> acc(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = &ytaps.weights[static_cast<size_t>(y) * ytaps.stride];
        for (int k = 0; k < ytaps.count[y]; ++k) {
            if (row_used[static_cast<size_t>(ytaps.first[y] + k)] == 0) {
                continue;
            }
            const float wk = w[k];
            const float* src = &mid[static_cast<size_t>(width) * (ytaps.first[y] + k)];
            for (int x = 0; x < width; ++x) {
                acc[x] += wk * src[x];
            }
        }
        for (int x = 0; x < width; ++x) {
            // The same cut at 0.5 as for alpha in resize_lanczos3, needed for the two to agree
            // byte for byte.
            out[static_cast<size_t>(width) * y + x] = acc[x] < 0.5f ? 0 : to_byte(acc[x]);
        }
    }
    return out;
}

// Only ever shrinks. For 1000x333 into 200x200 the width binds at 200 and the exact height is
// 66.6; 200/67 lies closer to the aspect of 3.003 than 200/66, so the result is 200x67.
std::pair<int, int> fit_within(int w, int h, int max_w, int max_h) {
    if (w <= 0 || h <= 0 || max_w <= 0 || max_h <= 0) {
        throw ImageError("fit_within: sizes must be positive (" + std::to_string(w) + "x" + std::to_string(h) +
                         " into " + std::to_string(max_w) + "x" + std::to_string(max_h) + ")");
    }
    if (w <= max_w && h <= max_h) {
        return {w, h};
    }
    const double aspect = static_cast<double>(w) / h;
    // The bound that binds is kept exactly; the other side takes whichever of
    // its floor and ceiling keeps the aspect ratio closer (the floor on a tie).
    // Neither exceeds its bound, since the exact value is already within it.
    const auto closest = [aspect](double exact, auto aspect_of) {
        // At least 1, so a very thin picture keeps a visible side: 1000x1 into 100x100 gives
        // 100x1, not a height of 0.
        const int lo = std::max(static_cast<int>(std::floor(exact)), 1);
        const int hi = std::max(static_cast<int>(std::ceil(exact)), 1);
        return std::abs(aspect - aspect_of(hi)) < std::abs(aspect - aspect_of(lo)) ? hi : lo;
    };
    // A box at least as wide in proportion as the picture is bound by its height, otherwise by its
    // width.
    if (static_cast<double>(max_w) / max_h >= aspect) {
        return {closest(max_h * aspect, [max_h](int n) { return static_cast<double>(n) / max_h; }), max_h};
    }
    return {max_w, closest(max_w / aspect, [max_w](int n) { return static_cast<double>(max_w) / n; })};
}

std::vector<std::uint8_t> encode_png(const Image& image) {
    check_image(image, "encode_png");
    std::vector<std::uint8_t> out;
    if (stbi_write_png_to_func(&write_to_vector, &out, image.width, image.height, 4, image.rgba.data(),
                               image.width * 4) == 0) {
        throw ImageError("encode_png: the PNG encoder failed");
    }
    return out;
}

// The PNG is complete in memory before the path is touched, so an encoding failure leaves an
// existing file as it was.
void write_png(const Image& image, const fs::path& path) {
    const std::vector<std::uint8_t> bytes = encode_png(image);
    platform::write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace tallyrook::core::image
