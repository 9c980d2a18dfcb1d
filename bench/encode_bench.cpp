// Encoding speed of decoded pixels: BT.601 gray, inversion, Floyd-Steinberg and row packing,
// on a 384 x 20000 image, reported in nanoseconds per pixel.
#include <benchmark/benchmark.h>

#include <random>

#include "image/pixels.hpp"
#include "protocol/raster.hpp"
#include "tests/support/reference_dither.hpp"

namespace {

constexpr int kWidth = 384;
constexpr int kHeight = 20000;

// A photo-like picture: smooth gradients with noise, so the dither has real work everywhere.
std::vector<std::uint8_t> picture(int bands) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kWidth) * kHeight *
                                 static_cast<std::size_t>(bands));
    std::mt19937 rng(42);
    std::size_t i = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int b = 0; b < bands; ++b) {
                const int base = (x * 255 / kWidth + y / 40 + b * 60) % 256;
                px[i++] =
                    static_cast<std::uint8_t>(std::clamp(base + int(rng() % 31) - 15, 0, 255));
            }
    return px;
}

// A rate of pixels per nanosecond, inverted: nanoseconds per pixel.
void report_ns_per_pixel(benchmark::State& state) {
    const double pixels = static_cast<double>(kWidth) * kHeight;
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void encode(benchmark::State& state, int bands) {
    auto image = inkless::Image::from_pixels(kWidth, kHeight, bands, picture(bands));
    auto rows = inkless::eight_bit_pixels(image);
    for (auto _ : state) {
        auto dots = inkless::to_dots(rows);
        benchmark::DoNotOptimize(dots.bits.data());
    }
    report_ns_per_pixel(state);
}

// The plain scalar pipeline (luma, then the textbook loop), for a ratio measured in the same run.
void BM_PlainScalarRgb(benchmark::State& state) {
    auto px = picture(3);
    for (auto _ : state) {
        auto dots =
            inkless::testing::reference_dots(inkless::testing::reference_luma(px), kWidth, kHeight);
        benchmark::DoNotOptimize(dots.data());
    }
    report_ns_per_pixel(state);
}

void BM_EncodeRgb(benchmark::State& state) { encode(state, 3); }
void BM_EncodeGray(benchmark::State& state) { encode(state, 1); }

BENCHMARK(BM_PlainScalarRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGray)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
