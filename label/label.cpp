// Labels: the size as read turned to the printhead, the elements laid side by side, pictures
// dithered as a print dithers them, and every code read back from the finished dots.
#include <algorithm>
#include <cmath>
#include <string>

#include "image/pixels.hpp"
#include "image/scale.hpp"
#include "inkless/inkless.hpp"
#include "label/area.hpp"
#include "label/code.hpp"
#include "label/read_back.hpp"
#include "label/symbologies.hpp"
#include "label/text.hpp"
#include "protocol/raster.hpp"

namespace inkless {

namespace {

using label::GrayArea;

constexpr int kMinSideMm = 5;
constexpr double kMarginMm = 1;
constexpr double kGapMm = 2;

int dots(double mm, int dpi) { return static_cast<int>(std::lround(mm * dpi / 25.4)); }

std::string mm_of(int n, int dpi) {
    return std::to_string(std::max(1L, std::lround(n * 25.4 / dpi)));
}

std::string size_text(int width_mm, int height_mm) {
    return std::to_string(width_mm) + " x " + std::to_string(height_mm) + " mm";
}

// The label's dots as read, and whether they turn to reach the printhead.
struct Frame {
    int width = 0;
    int height = 0;
    bool turned = false;
};

bool listed(const Model& model, int across, int along) {
    return std::ranges::find(model.label_sizes, LabelSize{across, along}) !=
           model.label_sizes.end();
}

Frame frame_for(const Model& model, const Label& label) {
    const int w = label.width_mm, h = label.height_mm;
    if (w < kMinSideMm || h < kMinSideMm) {
        throw LabelError("a label of " + size_text(w, h) +
                         " is too small: each side takes at least " + std::to_string(kMinSideMm) +
                         " mm");
    }
    const LabelSize most = model.largest_label;
    const bool as_is = w <= most.width_mm && h <= most.length_mm;
    const bool turned = h <= most.width_mm && w <= most.length_mm;
    if (!as_is && !turned) {
        throw LabelError("a label of " + size_text(w, h) + " is larger than the " +
                         std::string(model.shown) + " prints: at most " +
                         std::to_string(most.width_mm) + " mm across its printhead and " +
                         std::to_string(most.length_mm) + " mm along the label");
    }
    // A roll the model takes decides; otherwise the label's width lies across the printhead when
    // it fits there.
    bool turn = !as_is;
    if (as_is && turned) turn = !listed(model, w, h) && listed(model, h, w);
    Frame frame;
    frame.turned = turn;
    frame.width = dots(w, model.dpi);
    frame.height = dots(h, model.dpi);
    int& across = turn ? frame.height : frame.width;
    across = std::min(across, model.printhead_width);
    return frame;
}

// A picture as its dots will print: the print's own conversion, done here so that the whole
// label is black and white and prints unchanged.
GrayArea dithered(const Image& picture, int width, int height) {
    const Image scaled = scaled_to_fit(picture, width, height);
    const DotRaster dots_of = to_dots(eight_bit_pixels(scaled));
    GrayArea area(dots_of.width, dots_of.height);
    for (int y = 0; y < area.height; ++y) {
        const auto bits = dots_of.row(y);
        const int filler = static_cast<int>(bits.size()) * 8 - area.width;
        for (int x = 0; x < area.width; ++x) {
            const int bit = filler + x;
            area.row(y)[x] = (bits[bit / 8] >> (7 - bit % 8)) & 1 ? 0 : 255;
        }
    }
    return area;
}

std::string without(std::string text, std::string_view drop) {
    std::erase_if(text, [drop](char c) { return drop.find(c) != std::string_view::npos; });
    return text;
}

bool reads_as(const label::CodeKind& kind, const std::string& data, const std::string& read) {
    using label::Comparison;
    switch (kind.comparison) {
        case Comparison::exact:
            return read == data;
        case Comparison::digits:
            // The data, and its check digit when the encoder added it.
            return read.size() == static_cast<std::size_t>(kind.max_digits) &&
                   read.starts_with(data);
        case Comparison::gs1:
            return without(read, "[]()\x1d") == without(data, "[]()\x1d");
        case Comparison::without_guards:
            return read == data || (data.size() > 2 && read == data.substr(1, data.size() - 2));
    }
    return false;
}

struct Placed {
    std::size_t element;
    GrayArea area;
    int room = 0;  // the width it stands in
    const label::CodeKind* code = nullptr;
    int left = 0, top = 0;  // where its area lies on the label
};

}  // namespace

Label default_label(const Model& model) {
    const LabelSize roll = model.label_sizes.front();
    Label label;
    label.width_mm = std::max(roll.width_mm, roll.length_mm);
    label.height_mm = std::min(roll.width_mm, roll.length_mm);
    return label;
}

void add_text_line(Label& label, std::string line, const LabelText& style) {
    if (!label.elements.empty()) {
        if (auto* block = std::get_if<LabelText>(&label.elements.back())) {
            block->lines.push_back(std::move(line));
            return;
        }
    }
    LabelText block = style;
    block.lines = {std::move(line)};
    label.elements.emplace_back(std::move(block));
}

Image render_label(const Model& model, const Label& label) {
    if (label.elements.empty()) throw LabelError("a label needs a text, a code or a picture");
    const Frame frame = frame_for(model, label);
    const std::string label_name = "a " + size_text(label.width_mm, label.height_mm) + " label";
    const int margin = dots(kMarginMm, model.dpi);
    const int gap = dots(kGapMm, model.dpi);
    const int n = static_cast<int>(label.elements.size());
    const int inner_height = frame.height - 2 * margin;
    const int available = frame.width - 2 * margin - gap * (n - 1);
    if (available < n * gap) {
        throw LabelError("a " + size_text(label.width_mm, label.height_mm) +
                         " label has no room for " + std::to_string(n) +
                         " elements side by side: use fewer or a longer label");
    }
    const auto texts = static_cast<int>(std::ranges::count_if(
        label.elements, [](const auto& e) { return std::holds_alternative<LabelText>(e); }));
    // Codes and pictures take what they need: 2D codes and pictures as much of the height as they
    // can, barcodes beside text their narrowest (two dots a module), alone an equal share of the
    // width. Text keeps at least a quarter of the width and takes what is left.
    const int others = n - texts;
    const int budget = texts > 0 ? available - available / 4 : available;
    std::vector<Placed> placed(label.elements.size());
    const auto make = [&](std::size_t i, int width) {
        Placed& p = placed[i];
        p.element = i;
        if (const auto* code = std::get_if<LabelCode>(&label.elements[i])) {
            const auto& kind = label::find_code_kind(code->symbology);
            p.area = label::draw_code(
                kind, code->data, width, inner_height, kind.linear && texts > 0,
                mm_of(width, model.dpi) + " x " + mm_of(inner_height, model.dpi) + " mm");
            p.code = &kind;
        } else if (const auto* picture = std::get_if<LabelPicture>(&label.elements[i])) {
            if (picture->image.width() == 0 || picture->image.height() == 0) {
                throw LabelError("a picture on the label has no pixels");
            }
            p.area = dithered(picture->image, width, inner_height);
        }
        p.room = p.area.width;
    };
    const auto is_text = [&](std::size_t i) {
        return std::holds_alternative<LabelText>(label.elements[i]);
    };
    const auto flexible = [&](std::size_t i) {
        return !is_text(i) && !(placed[i].code && placed[i].code->linear);
    };
    int used = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (is_text(i)) continue;
        make(i, texts > 0 ? budget : budget / std::max(1, others));
        used += placed[i].room;
    }
    if (texts > 0 && used > budget) {
        // Too much beside the text: the codes and pictures that can shrink share what the
        // barcodes leave.
        int fixed = 0, shrinking = 0;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (is_text(i)) continue;
            if (flexible(i)) {
                ++shrinking;
            } else {
                fixed += placed[i].room;
            }
        }
        used = fixed;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (!flexible(i)) continue;
            make(i, (budget - fixed) / std::max(1, shrinking));
            used += placed[i].room;
        }
    }
    const int text_room = texts > 0 ? (available - used) / texts : 0;
    for (std::size_t i = 0; i < label.elements.size(); ++i) {
        if (const auto* text = std::get_if<LabelText>(&label.elements[i])) {
            placed[i].element = i;
            placed[i].area =
                label::draw_text(*text, text_room, inner_height, model.dpi, label_name);
            placed[i].room = text_room;
        }
    }

    GrayArea canvas(frame.width, frame.height);
    int x = margin;
    if (texts == 0) x += (available - used) / 2;  // codes and pictures alone stand in the middle
    for (std::size_t i = 0; i < placed.size(); ++i) {
        auto& p = placed[i];
        int offset = (p.room - p.area.width) / 2;
        if (const auto* text = std::get_if<LabelText>(&label.elements[i])) {
            if (text->align == TextAlign::left) offset = 0;
            if (text->align == TextAlign::right) offset = p.room - p.area.width;
        }
        p.left = x + offset;
        p.top = margin + (inner_height - p.area.height) / 2;
        canvas.paste(p.area, p.left, p.top);
        x += p.room + gap;
    }

    // Each code is read from the label's own dots around it.
    for (const auto& p : placed) {
        if (!p.code) continue;
        const int left = std::max(0, p.left - gap / 2);
        const int right = std::min(frame.width, p.left + p.area.width + gap / 2);
        GrayArea around(right - left, frame.height);
        around.paste(canvas, -left, 0);
        const auto& data = std::get<LabelCode>(label.elements[p.element]).data;
        const auto read = label::read_codes(around, p.code->zxing_format);
        const bool good = std::ranges::any_of(
            read, [&](const std::string& r) { return reads_as(*p.code, data, r); });
        if (good) continue;
        const std::string code = "the " + std::string(p.code->face.shown);
        if (read.size() == 1) {
            // It reads, as something else: the encoder changed the data to fit the code.
            throw LabelError(code + " reads back as " + label::quoted(read.front()) + ", not " +
                             label::quoted(data) + ": it takes " + std::string(p.code->face.takes));
        }
        throw LabelError(code + " does not read back at " + mm_of(p.area.width, model.dpi) + " x " +
                         mm_of(p.area.height, model.dpi) +
                         " mm: use a larger label or shorter data");
    }

    const Image as_read = Image::from_pixels(canvas.width, canvas.height, 1, canvas.pixels);
    return frame.turned ? as_read.rotated(90) : as_read;
}

}  // namespace inkless
