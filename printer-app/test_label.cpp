// The test label is a label like any other: made by the label engine from texts and pictures, and
// printed as the label page's labels are, so that what it shows is what labels get.
#include "printer-app/test_label.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "printer-app/printer_state.hpp"

namespace inkless::app {

namespace {

constexpr int kRulerRows = 24;
constexpr int kScaleRows = 40;

// Every label keeps a margin of 1 mm round its elements; a picture as wide as what is left
// stands there unscaled.
int inside_width(const TestLabelFacts& facts) {
    return facts.head_width - 2 * static_cast<int>(std::lround(facts.dpi / 25.4));
}

// A line along the bottom, a tick each millimetre from the left end (longer each 5 and 10 mm).
Image ruler(const TestLabelFacts& facts) {
    const int width = inside_width(facts);
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(width) * kRulerRows, 255);
    const auto ink = [&](int x, int y) { gray[static_cast<std::size_t>(y) * width + x] = 0; };
    for (int y = kRulerRows - 2; y < kRulerRows; ++y) {
        for (int x = 0; x < width; ++x) ink(x, y);
    }
    const double dots_per_mm = facts.dpi / 25.4;
    for (int n = 0; std::lround(n * dots_per_mm) < width; ++n) {
        const int x = static_cast<int>(std::lround(n * dots_per_mm));
        const int length = n % 10 == 0 ? 20 : n % 5 == 0 ? 14 : 8;
        for (int y = kRulerRows - 2 - length; y < kRulerRows - 2; ++y) ink(x, y);
    }
    return Image::from_pixels(width, kRulerRows, 1, gray);
}

// Five patches of gray from a fifth to all black, dithered as any picture on a label is.
Image darkness_scale(const TestLabelFacts& facts) {
    constexpr int kSteps = 5;
    const int width = inside_width(facts);
    const int patch = width / kSteps;
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(width) * kScaleRows, 255);
    for (int y = 0; y < kScaleRows; ++y) {
        for (int x = 0; x < patch * kSteps; ++x) {
            const int step = x / patch + 1;
            if (x % patch == 0 || x % patch == patch - 1) continue;  // white between patches
            gray[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(255 - 255 * step / kSteps);
        }
    }
    return Image::from_pixels(width, kScaleRows, 1, gray);
}

}  // namespace

Label test_label(const TestLabelFacts& facts) {
    Label label;
    label.width_mm = static_cast<int>(std::lround(facts.head_width * 25.4 / facts.dpi));
    label.height_mm = kTestLabelMm;
    label.layout = LabelLayout::column;
    char width_text[64];
    std::snprintf(width_text, sizeof width_text, "%d dots = %.0f mm", facts.head_width,
                  facts.head_width * 25.4 / facts.dpi);
    // A fact a text of its own: a single line wraps at its words where a 12 mm printhead is too
    // narrow for it.
    for (const std::string& fact : {facts.model, std::string(width_text), facts.roll}) {
        if (fact.empty()) continue;
        LabelText text;
        text.lines = {fact};
        label.elements.emplace_back(std::move(text));
    }
    label.elements.emplace_back(LabelPicture{ruler(facts)});
    label.elements.emplace_back(LabelPicture{darkness_scale(facts)});
    return label;
}

Image test_label_image(const Model& model, const TestLabelFacts& facts) {
    try {
        return render_label(model, test_label(facts));
    } catch (const LabelError&) {
        if (facts.roll.empty()) throw;
        // A 12 mm printhead has no room for a long roll name beside the rest at a readable size.
        TestLabelFacts fewer = facts;
        fewer.roll.clear();
        return render_label(model, test_label(fewer));
    }
}

const char* test_label_file(pappl_printer_t* printer, char* buffer, std::size_t size) {
    const PrinterState* state = find_state(printer);
    if (!state) return nullptr;
    TestLabelFacts facts;
    facts.model = "Niimbot " + std::string(state->model.shown);
    facts.head_width = state->model.printhead_width;
    facts.dpi = state->model.dpi;
    pappl_supply_t supply{};
    if (papplPrinterGetSupplies(printer, 1, &supply) == 1 && supply.level >= 0) {
        facts.roll =
            std::string(supply.description) + ", " + std::to_string(supply.level) + "% left";
    }
    const int fd = papplCreateTempFile(buffer, size, "test-label", "png");
    if (fd < 0) return nullptr;
    ::close(fd);
    try {
        test_label_image(state->model, facts).write_png(buffer, facts.dpi);
    } catch (const Error& e) {
        // A roll's name no installed font draws, say: PAPPL reports the page as not printed.
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "The test label cannot be made: %s",
                        e.what());
        ::unlink(buffer);
        return nullptr;
    }
    return buffer;
}

}  // namespace inkless::app
