// The everyday labels on each model's default roll: the height of their text's first line in
// dots, and the time to make and check them all. Prints one line a label, tab-separated:
//   model  label  height-of-the-first-line-in-dots (or "refused: why")
// then "ms  model  label  milliseconds" to make and check each, the median of `runs` rounds.
//   everyday_labels [RUNS]
// The text's dots are told from the codes' and pictures' by where the engine says its texts
// stand; an engine that does not say (one that only stood elements side by side, text taking
// the room the others left) is asked again with each line drawn as nothing (a zero-width space),
// which moves nothing else.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "image/pixels.hpp"
#include "inkless/inkless.hpp"
#if __has_include("label/compose.hpp")
#include "label/compose.hpp"
#define WHERE_TEXTS_STAND 1
#endif

namespace {

using inkless::Label;
using inkless::LabelCode;
using inkless::LabelElement;
using inkless::LabelPicture;
using inkless::LabelText;

struct Everyday {
    const char* name;
    std::vector<LabelElement> elements;
};

LabelText text(std::vector<std::string> lines) {
    LabelText t;
    t.lines = std::move(lines);
    return t;
}

// A plain picture: a dark disc on white, as a logo or an icon is.
inkless::Image disc() {
    constexpr int kSide = 200;
    std::vector<std::uint8_t> pixels(kSide * kSide, 255);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            if (dx * dx + dy * dy < 80 * 80) pixels[y * kSide + x] = 40;
        }
    }
    return inkless::Image::from_pixels(kSide, kSide, 1, pixels);
}

std::vector<Everyday> everyday() {
    return {
        {"name + Code 128", {text({"Flour"}), LabelCode{"code128", "FL-12"}}},
        {"name + EAN-13", {text({"Flour"}), LabelCode{"ean13", "590123412345"}}},
        {"name + QR", {text({"Box 17"}), LabelCode{"qr", "https://example.org/box/17"}}},
        {"a long line", {text({"Organic stone ground whole wheat flour"})}},
        {"two lines + QR",
         {text({"Cumin", "ground"}), LabelCode{"qr", "https://example.org/s/cumin"}}},
        {"a picture + caption", {LabelPicture{disc()}, text({"Kitchen"})}},
        {"name + QR + Code 128",
         {text({"Flour"}), LabelCode{"qr", "https://example.org/flour"},
          LabelCode{"code128", "FL-12"}}},
        {"two lines + QR + Code 128",
         {text({"Cumin", "ground"}), LabelCode{"qr", "https://example.org/s/cumin"},
          LabelCode{"code128", "CU-7"}}},
        {"name + EAN-13 + QR",
         {text({"Oats"}), LabelCode{"ean13", "590123412345"}, LabelCode{"qr", "OATS-1"}}},
    };
}

// The label's dots, as read (turned back when the engine turned it to the printhead).
struct Dots {
    int width = 0, height = 0;
    std::vector<bool> black;
    bool at(int x, int y) const { return black[static_cast<std::size_t>(y) * width + x]; }
};

Dots dots_of(const inkless::Image& label, bool turned) {
    const inkless::Image upright = turned ? label.rotated(270) : label;
    const inkless::PixelRows rows = inkless::eight_bit_pixels(upright);
    Dots d{rows.width, rows.height, {}};
    d.black.resize(static_cast<std::size_t>(d.width) * d.height);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x)
            d.black[y * d.width + x] = rows.row(y)[x * rows.bands] < 128;
    }
    return d;
}

// The height of the first band of rows that hold text dots.
int first_line_height(const Dots& with, const Dots& without) {
    int top = -1;
    for (int y = 0; y < with.height; ++y) {
        bool text = false;
        for (int x = 0; x < with.width && !text; ++x) text = with.at(x, y) && !without.at(x, y);
        if (text && top < 0) top = y;
        if (!text && top >= 0) return y - top;
    }
    return top < 0 ? 0 : with.height - top;
}

Label blanked(Label label) {
    for (auto& e : label.elements) {
        if (auto* t = std::get_if<LabelText>(&e)) {
            for (auto& line : t->lines) line = "\u200b";
        }
    }
    return label;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<std::pair<inkless::Model, Label>> table;
    std::vector<std::string> names;
    for (const auto& model : inkless::models()) {
        for (auto& e : everyday()) {
            Label label = inkless::default_label(model);
            label.elements = std::move(e.elements);
            table.emplace_back(model, std::move(label));
            names.push_back(std::string(model.name) + "\t" + e.name);
        }
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& [model, label] = table[i];
        std::string result;
        try {
            const inkless::Image made = inkless::render_label(model, label);
            const bool turned = made.width() != std::lround(label.width_mm * model.dpi / 25.4);
            const inkless::Image bare = inkless::render_label(model, blanked(label));
            result =
                std::to_string(first_line_height(dots_of(made, turned), dots_of(bare, turned)));
        } catch (const inkless::Error& e) {
            result = std::string("refused: ") + e.what();
        }
        std::printf("%s\t%s\n", names[i].c_str(), result.c_str());
    }
    // Each label's time, the median of `runs` rounds; the rounds go through the table in turn.
    std::vector<std::vector<double>> times(table.size());
    for (int r = 0; r < runs; ++r) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            try {
                (void)inkless::render_label(table[i].first, table[i].second);
            } catch (const inkless::Error&) {
                // A refusal costs its time too: it is what the user waits for.
            }
            times[i].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::ranges::sort(times[i]);
        std::printf("ms\t%s\t%.3f\n", names[i].c_str(), times[i][times[i].size() / 2]);
    }
}
