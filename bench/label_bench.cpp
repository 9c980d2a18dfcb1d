// The cost of making a label in a running program, past the process's one-time start-up
// (libvips' modules, fontconfig's cache): a text + QR label and a text label of two lines.
#include <benchmark/benchmark.h>

#include "inkless/inkless.hpp"

namespace {

inkless::Label label(int width_mm, int height_mm, std::vector<inkless::LabelElement> elements) {
    inkless::Label l;
    l.width_mm = width_mm;
    l.height_mm = height_mm;
    l.elements = std::move(elements);
    return l;
}

inkless::LabelText text(std::vector<std::string> lines) {
    inkless::LabelText t;
    t.lines = std::move(lines);
    return t;
}

void BM_TextAndQrOnB21(benchmark::State& state) {
    const auto model = inkless::find_model("b21").value();
    const auto l =
        label(50, 30, {inkless::LabelCode{"qr", "https://example.org/box/17"}, text({"Box 17"})});
    for (auto _ : state) benchmark::DoNotOptimize(inkless::render_label(model, l));
}
BENCHMARK(BM_TextAndQrOnB21)->Unit(benchmark::kMillisecond);

void BM_TwoLinesOnD11(benchmark::State& state) {
    const auto model = inkless::find_model("d11").value();
    const auto l = label(40, 12, {text({"Cumin", "ground"})});
    for (auto _ : state) benchmark::DoNotOptimize(inkless::render_label(model, l));
}
BENCHMARK(BM_TwoLinesOnD11)->Unit(benchmark::kMillisecond);

void BM_Code128OnD110(benchmark::State& state) {
    const auto model = inkless::find_model("d110").value();
    const auto l = label(50, 12, {inkless::LabelCode{"code128", "BX-17-2026"}});
    for (auto _ : state) benchmark::DoNotOptimize(inkless::render_label(model, l));
}
BENCHMARK(BM_Code128OnD110)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
