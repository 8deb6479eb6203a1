/*
 * Exercises the image functions: decoding from memory and from disk, PNG encoding, cropping,
 * fitting into a maximum size, and Lanczos resizing of RGBA pictures and of alpha-only masks. The
 * helpers build pictures in memory, either one flat colour or seeded noise, and read pixels back
 * as ints, so a test typically builds an input, calls one function and compares the result with
 * values known beforehand. Tests that touch the disk run in a fixture with its own temporary
 * folder. Bad input is expected to surface as ImageError.
 */
#include "documents/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace img = tallyrook::core::image;
namespace fs = std::filesystem;

namespace {

using Rgba = std::array<int, 4>;

// The buffer is sized before the loops because pixel() gives access to bytes inside rgba. Four
// bytes per pixel means a 7 by 5 image takes 140. Channel values are ints cut down to a byte, so
// callers keep them within 0 to 255.
img::Image filled(int w, int h, Rgba colour) {
    img::Image image;
    image.width = w;
    image.height = h;
    image.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                image.pixel(x, y)[c] = static_cast<std::uint8_t>(colour[c]);
            }
        }
    }
    return image;
}

// Overwrites all four channels, alpha included. The fringe test depends on this to place green
// underneath an alpha of 0.
void set(img::Image& image, int x, int y, Rgba colour) {
    for (int c = 0; c < 4; ++c) {
        image.pixel(x, y)[c] = static_cast<std::uint8_t>(colour[c]);
    }
}

// Returns ints so that the result compares directly with an Rgba literal and a failed check prints
// plain numbers.
Rgba at(const img::Image& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Every pixel different, with alpha never 0, so any misplaced or altered
// pixel shows and nothing is lost to "transparent carries no colour".
img::Image noise(int w, int h, unsigned seed) {
    img::Image image = filled(w, h, {0, 0, 0, 0});
    // The standard fixes the output of mt19937 for a given seed, so the same seed gives the same
    // picture on every run and a failure can be repeated.
    std::mt19937 rng(seed);
    for (auto& byte : image.rgba) {
        byte = static_cast<std::uint8_t>(rng() % 256);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Runs after the byte loop, which may have left an alpha of 0. The remainder lies in 0
            // to 254, so adding 1 gives 1 to 255.
            image.pixel(x, y)[3] = static_cast<std::uint8_t>(1 + rng() % 255);
        }
    }
    return image;
}

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The random number keeps this folder apart from one left by an earlier run or used by a
        // test process running at the same time.
        dir_ = fs::temp_directory_path() /
               (std::string("tallyrook_image_") + info->name() + "_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // With an error_code, a folder that cannot be removed does not throw out of the teardown
        // and fail a test that passed.
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

} // namespace

// --- Decoding and PNG output -------------------------------------------------

TEST(ImageCodec, PngRoundTripInMemoryIsExact) {
    const img::Image original = noise(7, 5, 1);
    const std::vector<std::uint8_t> png = img::encode_png(original);
    // The PNG signature is eight bytes long and carries these letters at positions 1 to 3. The
    // ASSERT ends the test before a shorter result is indexed.
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[2], 'N');
    EXPECT_EQ(png[3], 'G');

    const img::Image decoded = img::decode_memory(png);
    EXPECT_EQ(decoded.width, 7);
    EXPECT_EQ(decoded.height, 5);
    // The noise has alpha values down to 1, so a detour through premultiplied colour would lose
    // precision and show here.
    EXPECT_EQ(decoded.rgba, original.rgba);
}

TEST(ImageCodec, RgbSourceGainsOpaqueAlpha) {
    // A two-pixel binary PPM: the decoder is asked for four channels.
    const std::string ppm = std::string("P6\n2 1\n255\n") + "\x10\x20\x30\xF0\xE0\xD0";
    // The header declares width 2, height 1 and a maximum of 255, followed by three bytes per
    // pixel. PPM stores no alpha, so 255 has to be filled in. None of the six sample bytes is
    // zero, which is why appending them as a C string loses nothing.
    const img::Image decoded = img::decode_memory(std::vector<std::uint8_t>(ppm.begin(), ppm.end()));
    ASSERT_EQ(decoded.width, 2);
    ASSERT_EQ(decoded.height, 1);
    EXPECT_EQ(at(decoded, 0, 0), (Rgba{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(at(decoded, 1, 0), (Rgba{0xF0, 0xE0, 0xD0, 255}));
}

TEST(ImageCodec, GarbageAndTruncatedDataThrow) {
    const std::string text = "not an image at all";
    EXPECT_THROW(img::decode_memory(std::vector<std::uint8_t>(text.begin(), text.end())), img::ImageError);
    EXPECT_THROW(img::decode_memory({}), img::ImageError);

    // Random bytes hardly compress, so half of this file still holds the signature and header. The
    // decoder has to notice the missing pixel data.
    std::vector<std::uint8_t> png = img::encode_png(noise(16, 16, 2));
    png.resize(png.size() / 2);
    EXPECT_THROW(img::decode_memory(png), img::ImageError);
}

TEST(ImageCodec, EncodeRefusesInconsistentImage) {
    img::Image empty;
    EXPECT_THROW(img::encode_png(empty), img::ImageError);
    img::Image short_buffer = filled(4, 4, {1, 2, 3, 4});
    // Leaves 63 bytes where 4 by 4 pixels need 64; an encoder that relied on width and height
    // alone would read past the end.
    short_buffer.rgba.pop_back();
    EXPECT_THROW(img::encode_png(short_buffer), img::ImageError);
}

TEST_F(ImageFiles, WrittenPngDecodesFromFileExactly) {
    const fs::path path = dir_ / "logo.png";
    // Puts a smaller picture there first, so the second write has to replace an existing file.
    // Reading back 3 by 3 would mean the old one survived.
    img::write_png(filled(3, 3, {9, 9, 9, 9}), path);
    const img::Image replacement = noise(6, 4, 3);
    img::write_png(replacement, path);

    const img::Image decoded = img::decode_file(path);
    EXPECT_EQ(decoded.width, 6);
    EXPECT_EQ(decoded.height, 4);
    EXPECT_EQ(decoded.rgba, replacement.rgba);
    // Nothing but the target is left behind by the atomic write.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ImageFiles, TextFileIsRejectedNamingTheFile) {
    const fs::path path = dir_ / "notes.png";
    // The stream is a temporary, destroyed and therefore flushed and closed at the end of this
    // statement, before the file is decoded.
    std::ofstream(path) << "Shop notes: restock rice on Monday.\n";
    try {
        img::decode_file(path);
        FAIL() << "a text file decoded as an image";
    } catch (const img::ImageError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("notes.png"), std::string::npos) << message;
        // The decoder's own reason follows the file name.
        const size_t reason = message.find("': ");
        ASSERT_NE(reason, std::string::npos) << message;
        // The closing quote, colon and space are three characters, so the message must be longer
        // than their position plus 3 for any reason to follow.
        EXPECT_GT(message.size(), reason + 3) << message;
    }
}

TEST_F(ImageFiles, MissingFileAndFolderThrow) {
    EXPECT_THROW(img::decode_file(dir_ / "absent.png"), img::ImageError);
    // The folder does exist, so a test for existence alone would let it through.
    EXPECT_THROW(img::decode_file(dir_), img::ImageError);
}

TEST_F(ImageFiles, FailedWriteLeavesEarlierFile) {
    const fs::path path = dir_ / "logo.png";
    const img::Image original = noise(2, 2, 4);
    img::write_png(original, path);
    img::Image broken = filled(2, 2, {0, 0, 0, 0});
    // Width and height stay 2 while the buffer is empty, so the write must fail, and the earlier
    // logo.png must still decode to the original pixels.
    broken.rgba.clear();
    EXPECT_THROW(img::write_png(broken, path), img::ImageError);
    EXPECT_EQ(img::decode_file(path).rgba, original.rgba);
}

// --- Crop --------------------------------------------------------------------

TEST(ImageCrop, TakesTheBoxWithExclusiveEdges) {
    const img::Image source = noise(10, 8, 5);
    // Right and bottom lie just outside the box: 7 - 2 gives a width of 5 and 5 - 3 a height of 2.
    const img::Box box{2, 3, 7, 5};
    const img::Image part = img::crop(source, box);
    ASSERT_EQ(part.width, 5);
    ASSERT_EQ(part.height, 2);
    for (int y = 0; y < part.height; ++y) {
        for (int x = 0; x < part.width; ++x) {
            EXPECT_EQ(at(part, x, y), at(source, box.left + x, box.top + y)) << x << "," << y;
        }
    }
    EXPECT_EQ(img::crop(source, {0, 0, 10, 8}).rgba, source.rgba);
}

TEST(ImageCrop, RejectsEmptyOrOutsideBoxes) {
    const img::Image source = noise(10, 8, 6);
    // In order: one past the right edge, one past the bottom, negative left, negative top, no
    // width, no height, and right before left.
    const img::Box bad[] = {
        {0, 0, 11, 8}, {0, 0, 10, 9}, {-1, 0, 5, 5}, {0, -1, 5, 5}, {3, 3, 3, 5}, {3, 3, 5, 3}, {6, 2, 4, 5},
    };
    for (const img::Box& box : bad) {
        SCOPED_TRACE(std::to_string(box.left) + "," + std::to_string(box.top) + "," + std::to_string(box.right) + "," +
                     std::to_string(box.bottom));
        EXPECT_THROW(img::crop(source, box), img::ImageError);
    }
}

// --- Fitting -----------------------------------------------------------------

TEST(ImageFit, KeepsAspectAndNeverEnlarges) {
    // The expected sizes follow from the smaller of max_w / w and max_h / h, capped at 1. For
    // 2000x1000 into 800x800 that is 0.4, giving 800x400; for 1000x1000 into 400x300 the height
    // decides with 0.3, giving 300x300. The other side is rounded to the nearest whole number but
    // kept at 1 or more.
    struct Case {
        int w, h, max_w, max_h, want_w, want_h;
    };
    // clang-format off
    const Case cases[] = {
        {2000, 1000, 800, 800, 800, 400},
        {1000, 2000, 800, 800, 400, 800},
        {800, 800, 800, 800, 800, 800},
        {300, 200, 800, 800, 300, 200},  // already fits: no upscale
        {801, 100, 800, 800, 800, 100},  // 99.875 rounds to the closer aspect
        {1000, 4, 800, 800, 800, 3},     // 3.2 → 3
        {3000, 1, 800, 800, 800, 1},     // would round to 0
        {1, 3000, 800, 800, 1, 800},
        {1234, 567, 800, 800, 800, 368}, // 367.58 → 368
        {1000, 1000, 400, 300, 300, 300},
        {1600, 900, 320, 320, 320, 180},
        {900, 1600, 100, 50, 28, 50},    // 28.125 → 28
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " into " + std::to_string(c.max_w) + "x" +
                     std::to_string(c.max_h));
        EXPECT_EQ(img::fit_within(c.w, c.h, c.max_w, c.max_h), std::make_pair(c.want_w, c.want_h));
    }
}

TEST(ImageFit, RejectsNonPositiveSizes) {
    EXPECT_THROW(img::fit_within(0, 10, 800, 800), img::ImageError);
    EXPECT_THROW(img::fit_within(10, -1, 800, 800), img::ImageError);
    EXPECT_THROW(img::fit_within(10, 10, 0, 800), img::ImageError);
    EXPECT_THROW(img::fit_within(10, 10, 800, -5), img::ImageError);
}

// --- Lanczos resampling ------------------------------------------------------

TEST(ImageResize, ConstantColourStaysThatColour) {
    // Kernel weights that add up to 1 leave a flat picture unchanged. Where the kernel hangs over
    // an edge, the remaining weights must be scaled back to 1, or the borders would drift from the
    // colour.
    struct Case {
        int w, h, to_w, to_h;
        Rgba colour;
    };
    const Case cases[] = {
        {40, 30, 13, 7, {200, 100, 50, 255}},  // shrink, edges renormalised
        {5, 4, 23, 17, {12, 240, 130, 255}},   // enlarge
        {64, 64, 64, 9, {90, 180, 30, 128}},   // one axis only, semi-transparent
        {17, 11, 3, 29, {255, 255, 255, 255}}, // overshoot must not wrap past 255
        {9, 9, 1, 1, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.to_w) + "x" +
                     std::to_string(c.to_h));
        const img::Image out = img::resize_lanczos3(filled(c.w, c.h, c.colour), c.to_w, c.to_h);
        ASSERT_EQ(out.width, c.to_w);
        ASSERT_EQ(out.height, c.to_h);
        ASSERT_EQ(out.rgba.size(), static_cast<size_t>(c.to_w) * c.to_h * 4);
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                const Rgba got = at(out, x, y);
                for (int ch = 0; ch < 4; ++ch) {
                    // One step of rounding is allowed. A value wrapped from 256 to 0 would be off
                    // by 255 and fail.
                    EXPECT_LE(std::abs(got[ch] - c.colour[ch]), 1) << "pixel " << x << "," << y << " channel " << ch;
                }
            }
        }
    }
}

TEST(ImageResize, SameSizeIsIdentity) {
    // Sample centres on pixel centres make the kernel pick exactly one pixel;
    // any half-pixel shift blurs this noise.
    const img::Image source = noise(12, 9, 7);
    EXPECT_EQ(img::resize_lanczos3(source, 12, 9).rgba, source.rgba);
}

TEST(ImageResize, TransparentPixelsLeaveNoFringe) {
    // Left half fully transparent but holding green, right half opaque red.
    img::Image source = filled(40, 20, {255, 0, 0, 255});
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            set(source, x, y, {0, 255, 0, 0});
        }
    }
    // 40 to 10 is a whole factor, 40 to 13 is not, and 97 enlarges, so the border falls
    // differently on each sample grid.
    const std::pair<int, int> sizes[] = {{13, 7}, {10, 5}, {97, 41}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const img::Image out = img::resize_lanczos3(source, w, h);
        int partly_transparent = 0;
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                const Rgba p = at(out, x, y);
                // A fully transparent result has no visible colour to check. Any other pixel must
                // be pure red, because green occurs only under alpha 0 and may carry no weight.
                if (p[3] == 0) {
                    continue;
                }
                partly_transparent += p[3] < 250 ? 1 : 0;
                EXPECT_EQ(p[0], 255) << x << "," << y;
                EXPECT_EQ(p[1], 0) << x << "," << y;
                EXPECT_EQ(p[2], 0) << x << "," << y;
            }
        }
        // The border really was blended, or the check above proved nothing.
        EXPECT_GT(partly_transparent, 0);
        // At width 10 each step is 4 source pixels and the widened kernel reaches 12, so the first
        // column, centred at 2, ends at 14, short of the border at 20.
        EXPECT_EQ(at(out, 0, 0)[3], 0);
        EXPECT_EQ(at(out, out.width - 1, 0)[3], 255);
    }
}

TEST(ImageResize, ShrinkingACheckerboardGivesGrey) {
    // A factor of 3 puts every sample centre on a source pixel centre, where an
    // unwidened kernel would pick just that pixel and return black or white.
    img::Image board = filled(48, 48, {0, 0, 0, 255});
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            if ((x + y) % 2 == 0) {
                set(board, x, y, {255, 255, 255, 255});
            }
        }
    }
    // 48 to 16 is the factor 3 described above; 48 to 11 is about 4.36, which puts the sample
    // centres at varying offsets.
    for (const int size : {16, 11}) {
        SCOPED_TRACE(size);
        const img::Image out = img::resize_lanczos3(board, size, size);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const Rgba p = at(out, x, y);
                // Half the squares are white, so the mean is 127.5; the tolerance leaves room for
                // kernel ripple and edges.
                EXPECT_NEAR(p[0], 128, 4) << x << "," << y;
                EXPECT_EQ(p[0], p[1]);
                EXPECT_EQ(p[0], p[2]);
                EXPECT_EQ(p[3], 255);
            }
        }
    }
}

TEST(ImageResize, ShrinkStaysCentred) {
    // Black left half, white right half: the result must be mirror-symmetric,
    // which a sample grid shifted by any fraction of a pixel breaks.
    img::Image source = filled(40, 6, {255, 255, 255, 255});
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 20; ++x) {
            set(source, x, y, {0, 0, 0, 255});
        }
    }
    for (const int width : {10, 8, 7}) {
        SCOPED_TRACE(width);
        const img::Image out = img::resize_lanczos3(source, width, 3);
        for (int x = 0; x < width; ++x) {
            // Each column and its mirror image must add up to 255. At width 7 the middle column, x
            // = 3, is its own partner, so only 127 or 128 passes there.
            EXPECT_NEAR(at(out, x, 1)[0] + at(out, width - 1 - x, 1)[0], 255, 1) << x;
        }
        // The ends must stay pure. At width 7 a step is 40 / 7 source pixels, and the first column
        // reaches half a step plus three steps, exactly 20, which is where white begins.
        EXPECT_EQ(at(out, 0, 1)[0], 0);
        EXPECT_EQ(at(out, width - 1, 1)[0], 255);
    }
}

TEST(ImageResize, UpscaleKeepsRequestedSizeAndEdges) {
    // Left half one colour, right half another; the outermost output pixels
    // only reach source pixels of their own half.
    img::Image source = filled(8, 2, {10, 20, 30, 255});
    for (int y = 0; y < 2; ++y) {
        for (int x = 4; x < 8; ++x) {
            set(source, x, y, {250, 240, 230, 255});
        }
    }
    const img::Image out = img::resize_lanczos3(source, 33, 21);
    EXPECT_EQ(out.width, 33);
    EXPECT_EQ(out.height, 21);
    EXPECT_EQ(out.rgba.size(), 33u * 21u * 4u);
    // Column 0 is centred at 0.5 * 8 / 33, about 0.12, and the kernel reaches three source pixels
    // when enlarging, so it ends near 3.12, before the colour change at 4.
    EXPECT_EQ(at(out, 0, 10), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(at(out, 32, 10), (Rgba{250, 240, 230, 255}));
}

TEST(ImageResize, RejectsBadArguments) {
    const img::Image source = filled(4, 4, {1, 2, 3, 255});
    EXPECT_THROW(img::resize_lanczos3(source, 0, 4), img::ImageError);
    EXPECT_THROW(img::resize_lanczos3(source, 4, -1), img::ImageError);
    EXPECT_THROW(img::resize_lanczos3(img::Image{}, 4, 4), img::ImageError);
}

// A one-colour picture reduced as its mask: the alpha must be exactly what the
// whole picture's reduction gives, for shrinking, enlarging, uneven axes, a
// mask whose rows are padded, and masks drawn in one small part of the canvas
// as icons are, whose empty rows and spans the reduction skips.
TEST(ImageResize, MaskMatchesTheAlphaOfTheWholePicture) {
    // The stride is the distance in bytes from one mask row to the next: 120 pixels with a stride
    // of 128 leave 8 bytes of padding.
    struct Case {
        int w, h, stride, out_w, out_h;
        bool sparse;
    };
    std::mt19937 rng(7);
    for (const Case& c : {Case{144, 144, 144, 18, 18, false}, Case{120, 80, 128, 15, 10, false},
                          Case{9, 13, 12, 31, 40, false}, Case{64, 64, 64, 64, 64, false},
                          Case{50, 7, 52, 3, 2, false}, Case{144, 144, 144, 18, 18, true},
                          Case{192, 128, 200, 24, 16, true}}) {
        // Only the w real bytes of each row are overwritten below, so padding keeps 0xEE and would
        // visibly raise the alpha if the reduction read it.
        std::vector<std::uint8_t> mask(static_cast<size_t>(c.stride) * c.h, 0xEE);
        img::Image picture = filled(c.w, c.h, {40, 90, 200, 0});
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                // Mostly empty or full, as a drawn icon is, with soft edges between.
                const unsigned roll = rng() % 4;
                // Sparse: only a band of rows and two blocks of columns are drawn.
                const bool drawn = !c.sparse || (y > c.h / 3 && y < c.h / 2 && (x % 70 < 9 || x % 70 > 60));
                // In the sparse 144 by 144 case, rows 49 to 71 are drawn, in columns 0 to 8, 61 to
                // 78 and 131 to 143.
                const auto a = static_cast<std::uint8_t>(!drawn || roll == 0 ? 0 : roll == 1 ? 255 : rng() % 256);
                mask[static_cast<size_t>(c.stride) * y + x] = a;
                picture.pixel(x, y)[3] = a;
            }
        }
        const img::Image whole = img::resize_lanczos3(picture, c.out_w, c.out_h);
        const std::vector<std::uint8_t> reduced = img::resize_lanczos3_mask(mask.data(), c.w, c.h, c.stride, c.out_w, c.out_h);
        ASSERT_EQ(reduced.size(), static_cast<size_t>(c.out_w) * c.out_h);
        int partial = 0;
        for (int y = 0; y < c.out_h; ++y) {
            for (int x = 0; x < c.out_w; ++x) {
                const std::uint8_t a = reduced[static_cast<size_t>(c.out_w) * y + x];
                // No tolerance here: the mask reduction has to round exactly as the four-channel
                // one does.
                ASSERT_EQ(a, at(whole, x, y)[3]) << c.w << "x" << c.h << " at " << x << "," << y;
                partial += a > 0 && a < 255 ? 1 : 0;
            }
        }
        EXPECT_GT(partial, 0) << c.w << "x" << c.h;
    }
}

TEST(ImageResize, MaskRejectsBadArguments) {
    // Sixteen bytes fill a 4 by 4 mask. The calls below spoil one thing each: output width 0, a
    // stride of 3 below the width of 4, a null pointer, and source width 0.
    const std::vector<std::uint8_t> mask(16, 255);
    EXPECT_THROW(img::resize_lanczos3_mask(mask.data(), 4, 4, 4, 0, 4), img::ImageError);
    EXPECT_THROW(img::resize_lanczos3_mask(mask.data(), 4, 4, 3, 2, 2), img::ImageError);
    EXPECT_THROW(img::resize_lanczos3_mask(nullptr, 4, 4, 4, 2, 2), img::ImageError);
    EXPECT_THROW(img::resize_lanczos3_mask(mask.data(), 0, 4, 4, 2, 2), img::ImageError);
}
