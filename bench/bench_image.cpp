// Times the Lanczos-3 downscale used for logos against a plain box filter on
// the same image, so the ratio stays meaningful on any machine.

#include "documents/image.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace img = tallyrook::core::image;

namespace {

// Both axes shrink by 2.5, so the box filter's cells are alternately two and three source pixels
// wide and high.
constexpr int SRC_W = 2000;
constexpr int SRC_H = 1000;
constexpr int DST_W = 800;
constexpr int DST_H = 400;
constexpr double RATIO_GOAL = 20.0;

// The static is built on the first call, which both benchmarks make ahead of their timing loop, so
// they share the same pixels and pay nothing for them in the measured time.
const img::Image& source_image() {
    static const img::Image image = [] {
        img::Image out;
        out.width = SRC_W;
        out.height = SRC_H;
        out.rgba.resize(static_cast<size_t>(SRC_W) * SRC_H * 4);
        // A busy pattern with varying alpha, so neither filter meets flat data.
        std::uint32_t state = 12345;
        // A linear congruential generator with a fixed seed gives the same image on every run. The
        // top byte is used because the low bits of such a generator repeat after short periods.
        for (auto& byte : out.rgba) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        return out;
    }();
    return image;
}

// The reference: each output pixel is the plain average of the source pixels
// whose centres fall inside it, on straight alpha.
img::Image box_downscale(const img::Image& src, int width, int height) {
    img::Image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    // One boundary more than there are columns: column x covers the source from x0[x] up to, but
    // not including, x0[x + 1]. For 2000 to 800 the boundaries run 0, 2, 5, 7, 10, so no source
    // column is skipped or counted twice.
    std::vector<int> x0(width + 1);
    for (int x = 0; x <= width; ++x) {
        x0[x] = static_cast<int>(static_cast<long long>(x) * src.width / width);
    }
    std::vector<std::uint32_t> sums(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        const int y_begin = static_cast<int>(static_cast<long long>(y) * src.height / height);
        const int y_end = static_cast<int>(static_cast<long long>(y + 1) * src.height / height);
        // The sums serve one output row at a time and must start from zero for the next.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int sy = y_begin; sy < y_end; ++sy) {
            const std::uint8_t* row = src.pixel(0, sy);
            for (int x = 0; x < width; ++x) {
                std::uint32_t* acc = &sums[static_cast<size_t>(x) * 4];
                for (int sx = x0[x]; sx < x0[x + 1]; ++sx) {
                    acc[0] += row[sx * 4 + 0];
                    acc[1] += row[sx * 4 + 1];
                    acc[2] += row[sx * 4 + 2];
                    acc[3] += row[sx * 4 + 3];
                }
            }
        }
        std::uint8_t* dst = out.pixel(0, y);
        for (int x = 0; x < width; ++x) {
            // Between 4 and 9 pixels at these sizes. The target may not exceed the source in
            // either direction: an empty cell would make this divisor zero.
            const std::uint32_t count = static_cast<std::uint32_t>((x0[x + 1] - x0[x]) * (y_end - y_begin));
            for (int c = 0; c < 4; ++c) {
                // Adding half the divisor rounds to nearest: a sum of 10 over 4 pixels gives (10 +
                // 2) / 4 = 3, where plain division would give 2.
                dst[x * 4 + c] = static_cast<std::uint8_t>((sums[static_cast<size_t>(x) * 4 + c] + count / 2) / count);
            }
        }
    }
    return out;
}

void BM_ResizeLanczos3(benchmark::State& state) {
    const img::Image& src = source_image();
    for (auto _ : state) {
        img::Image out = img::resize_lanczos3(src, DST_W, DST_H);
        benchmark::DoNotOptimize(out.rgba.data());
    }
}
BENCHMARK(BM_ResizeLanczos3)->Unit(benchmark::kMillisecond);

void BM_BoxDownscale(benchmark::State& state) {
    const img::Image& src = source_image();
    for (auto _ : state) {
        img::Image out = box_downscale(src, DST_W, DST_H);
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(out.rgba.data());
    }
}
BENCHMARK(BM_BoxDownscale)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return tallyrook::bench::run_and_compare(argc, argv, "image.lanczos_vs_box", "BM_ResizeLanczos3", "BM_BoxDownscale", RATIO_GOAL);
}
