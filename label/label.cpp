// Labels: the size as read turned to the printhead, the elements side by side, stacked, or the
// text beside or above the codes and pictures as a group (whichever gives the text the largest
// size), pictures dithered as a print dithers them, and every code read back from the finished
// dots.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "image/pixels.hpp"
#include "image/scale.hpp"
#include "inkless/inkless.hpp"
#include "label/area.hpp"
#include "label/code.hpp"
#include "label/compose.hpp"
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
constexpr double kFrameLineMm = 0.3;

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
    across = printed_width(model, across);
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

// A code as it stands on the label, to be read back there.
struct Placed {
    std::size_t element;
    const label::CodeKind* code;
    int left, top, width, height;
};

// One element, ready to be given room: its text typeset, its code encoded once.
struct Part {
    enum class Type { text, linear, square, picture };
    Type type = Type::text;
    std::unique_ptr<label::TextSetter> text;
    TextAlign align = TextAlign::center;
    bool invert = false;
    const label::CodeKind* code = nullptr;
    const std::string* data = nullptr;
    bool show_data = false;
    label::CodeShape shape;
    int module = 0;  // a barcode's dots a module where it has room for them
    const Image* picture = nullptr;
};

// The room an arrangement gives one element.
struct Slot {
    int left = 0, top = 0, width = 0, height = 0;
    int module = 0;      // of a code
    label::TextFit fit;  // of a text
};

struct Plan {
    bool fits = false;
    std::vector<Slot> slots;
    int text_dots = 0;    // the smallest of its texts' sizes
    std::string why_not;  // when it does not fit: what would make it
    long fitting = -1;    // when its text does not fit: the characters that would
};

enum class Direction { row, column };

// The inside of the label, where elements stand.
struct Inner {
    int left = 0, top = 0, width = 0, height = 0;
    int gap = 0;
    int dpi = 0;
    std::string label_name;  // "a 40 x 12 mm label"
};

// GS1 draws EAN and UPC at 0.33 mm a module (100%); the nearest whole number of dots keeps a
// retail scanner's expectations where the label has room for it.
int preferred_module(const label::CodeKind& kind, int dpi) {
    constexpr double kGs1ModuleMm = 0.33;
    const std::string_view name = kind.face.name;
    const bool retail = name == "ean13" || name == "ean8" || name == "upca" || name == "upce";
    return retail ? std::max(label::kMinBarModuleDots, dots(kGs1ModuleMm, dpi))
                  : label::kMinBarModuleDots;
}

// Pictures keep their proportions inside `width` x `height`.
std::pair<int, int> scaled_size(const Image& picture, int width, int height) {
    const double scale = std::min(static_cast<double>(width) / picture.width(),
                                  static_cast<double>(height) / picture.height());
    return {std::max(1, static_cast<int>(picture.width() * scale)),
            std::max(1, static_cast<int>(picture.height() * scale))};
}

// Stands the elements `which` (in their order) side by side or stacked inside `inner`, writing
// their slots into `plan`. Codes and pictures beside text keep to three quarters of the room and
// take no more than they need; `beside_text` says the same of a group of them that a text stands
// beside or above, so that it leaves that text its room.
Plan arrange(std::vector<Part>& parts, const std::vector<std::size_t>& which, Direction dir,
             const Inner& inner, bool beside_text = false) {
    Plan plan;
    plan.slots.resize(parts.size());
    const int n = static_cast<int>(which.size());
    const bool row = dir == Direction::row;
    const int main = row ? inner.width : inner.height;
    const int cross = row ? inner.height : inner.width;
    const int available = main - inner.gap * (n - 1);
    const auto texts = static_cast<int>(std::ranges::count_if(
        which, [&](std::size_t i) { return parts[i].type == Part::Type::text; }));
    const int others = n - texts;
    const bool with_text = texts > 0 || beside_text;
    if (available < n * inner.gap) {
        plan.why_not = inner.label_name + " has no room for " + std::to_string(n) + " elements " +
                       (row ? "side by side" : "stacked") + ": use fewer or a larger label";
        return plan;
    }
    // Codes and pictures first: with text beside them they keep to three quarters of the room,
    // alone they share it. A group beside text gives its barcodes what they need and its other
    // elements the rest.
    int cap = texts > 0 ? available * 3 / 4 / std::max(1, others) : available / std::max(1, others);
    // A barcode stacked over text keeps bars 5 mm high, enough for a scanner's line to find.
    const int bars_dots = dots(5, inner.dpi);
    if (beside_text && texts == 0) {
        int needed = 0, sized = 0;
        for (const std::size_t i : which) {
            const Part& p = parts[i];
            if (p.type != Part::Type::linear) continue;
            ++sized;
            const int module =
                p.shape.across * p.module > available ? label::kMinBarModuleDots : p.module;
            needed += row ? p.shape.across * module
                          : bars_dots + label::text_height(*p.code, *p.data, module, p.show_data);
        }
        if (sized < n) cap = std::max(0, available - needed) / (n - sized);
    }
    const int min_bars = beside_text ? bars_dots : std::min(cap, bars_dots);
    std::vector<int> extent(parts.size(), 0);  // along the main direction
    int used = 0;
    for (const std::size_t i : which) {
        Part& p = parts[i];
        Slot& slot = plan.slots[i];
        if (p.type == Part::Type::linear) {
            // Across the bars: whole dots a module, the preferred where they fit, never below 2.
            // Side by side a barcode takes the width it needs, and text what it leaves.
            const int across_room = row ? (with_text ? available : cap) : cross;
            int module = p.module;
            if (p.shape.across * module > across_room) module = label::kMinBarModuleDots;
            if (!with_text) module = std::max(module, across_room / std::max(1, p.shape.across));
            if (p.shape.across * module > across_room) {
                const int needed = p.shape.across * label::kMinBarModuleDots;
                plan.why_not =
                    "the " + std::string(p.code->face.shown) + " needs " +
                    mm_of(needed, inner.dpi) +
                    " mm across at 2 dots a module with its quiet zones: use a label "
                    "at least " +
                    mm_of(needed + (row ? inner.width - available : 0) + (inner.left * 2),
                          inner.dpi) +
                    " mm wide or shorter data";
                return plan;
            }
            slot.module = module;
            extent[i] = row ? p.shape.across * module
                            : (with_text ? min_bars + label::text_height(*p.code, *p.data, module,
                                                                         p.show_data)
                                         : cap);
        } else if (p.type == Part::Type::square) {
            const int side_room = std::min(cross, cap);
            const int module = std::min(side_room / std::max(1, p.shape.across),
                                        side_room / std::max(1, p.shape.down));
            if (module < label::kMinBarModuleDots) {
                plan.why_not = "the " + std::string(p.code->face.shown) + " does not fit in " +
                               mm_of(inner.width, inner.dpi) + " x " +
                               mm_of(inner.height, inner.dpi) +
                               " mm: use a larger label or shorter data";
                return plan;
            }
            slot.module = module;
            extent[i] = (row ? p.shape.across : p.shape.down) * module;
        } else if (p.type == Part::Type::picture) {
            const auto [w, h] =
                row ? scaled_size(*p.picture, cap, cross) : scaled_size(*p.picture, cross, cap);
            extent[i] = row ? w : h;
        }
        used += extent[i];
    }
    if (texts == 0 && used > available) {
        plan.why_not = inner.label_name + " has no room for " + std::to_string(n) + " elements " +
                       (row ? "side by side" : "stacked") + ": use fewer or a larger label";
        return plan;
    }
    const int text_room = texts > 0 ? (available - used) / texts : 0;
    plan.text_dots = texts > 0 ? std::numeric_limits<int>::max() : 0;
    int spare = 0;  // what the texts leave of their room, for taller bars in a column
    for (const std::size_t i : which) {
        Part& p = parts[i];
        if (p.type != Part::Type::text) continue;
        const int w = row ? text_room : cross;
        const int h = row ? cross : text_room;
        const label::TextFit fit = p.text->size_in(w, h);
        if (fit.dots == 0) {
            if (p.text->fixed_size()) {
                plan.why_not = "the text does not fit on " + inner.label_name +
                               " at its size: use a smaller size, a shorter text or a larger "
                               "label";
            } else {
                plan.fitting = p.text->characters_fitting(w, h);
                plan.why_not = "the text does not fit on " + inner.label_name +
                               " at a readable size: " + std::to_string(plan.fitting) + " of its " +
                               std::to_string(p.text->characters()) +
                               " characters would; use a shorter text or a larger label";
            }
            return plan;
        }
        plan.slots[i].fit = fit;
        plan.text_dots = std::min(plan.text_dots, fit.dots);
        extent[i] = text_room;
        if (!row) {
            const int need = p.text->extent(fit, w).second;
            spare += std::max(0, text_room - need);
            extent[i] = std::min(text_room, need);
        }
    }
    const auto bars = static_cast<int>(std::ranges::count_if(
        which, [&](std::size_t i) { return parts[i].type == Part::Type::linear; }));
    if (!row && texts > 0 && bars > 0) {
        for (const std::size_t i : which) {
            if (parts[i].type == Part::Type::linear) extent[i] += spare / bars;
        }
        spare = 0;
    }
    // Along the main direction in the order given; what is left over centres the whole.
    int total = inner.gap * (n - 1);
    for (const std::size_t i : which) total += extent[i];
    int at = (main - total) / 2;
    for (const std::size_t i : which) {
        Slot& slot = plan.slots[i];
        if (row) {
            slot.left = inner.left + at;
            slot.top = inner.top;
            slot.width = extent[i];
            slot.height = cross;
        } else {
            slot.left = inner.left;
            slot.top = inner.top + at;
            slot.width = cross;
            slot.height = extent[i];
        }
        at += extent[i] + inner.gap;
    }
    plan.fits = true;
    return plan;
}

std::vector<std::size_t> all_of(const std::vector<Part>& parts) {
    std::vector<std::size_t> all(parts.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
}

// How far an element placed in `slot` reaches across its group's direction: the dots it needs
// there, where the slot gives it the whole cross room.
int reach(const Part& p, const Slot& slot, Direction group) {
    const bool row = group == Direction::row;
    switch (p.type) {
        case Part::Type::square:
            return (row ? p.shape.down : p.shape.across) * slot.module;
        case Part::Type::linear:
            // Bars stretch to the height they are given; their width is their modules'.
            return row ? slot.height : p.shape.across * slot.module;
        case Part::Type::picture: {
            const auto [w, h] = scaled_size(*p.picture, slot.width, slot.height);
            return row ? h : w;
        }
        case Part::Type::text:
            break;
    }
    return row ? slot.height : slot.width;
}

// Text beside (`outer` row) or above (`outer` column) the codes and pictures, which stand as a
// group of their own across the other way: a column of them beside the text, a row under it.
class Mixed {
  public:
    Mixed(std::vector<Part>& parts, Direction outer, const Inner& inner)
        : _parts(parts), _inner(inner), _beside(outer == Direction::row) {
        for (std::size_t i = 0; i < parts.size(); ++i)
            (parts[i].type == Part::Type::text ? _texts : _group).push_back(i);
    }

    // The group as large as it can be without making the text smaller than with the group at its
    // smallest: the text gets its largest size, the codes the room it leaves.
    Plan best() {
        const int most = (main() - _inner.gap) * 3 / 4;
        int low = 1, high = most;  // the least room the group fits in
        if (Plan widest = group_at(most); !widest.fits) return widest;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (group_at(mid).fits) {
                high = mid;
            } else {
                low = mid + 1;
            }
        }
        Plan least = at(low);
        if (!least.fits) return least;
        if (const Plan widest = at(most); widest.fits && widest.text_dots >= least.text_dots)
            return widest;
        high = most - 1;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            const Plan plan = at(mid);
            if (plan.fits && plan.text_dots >= least.text_dots) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        return at(low);
    }

  private:
    int main() const { return _beside ? _inner.width : _inner.height; }
    Direction across() const { return _beside ? Direction::column : Direction::row; }

    // The group within `extent` dots along the outer direction.
    Plan group_at(int extent, Inner* where = nullptr) const {
        Inner room = _inner;
        (_beside ? room.width : room.height) = extent;
        if (where) *where = room;
        return arrange(_parts, _group, across(), room, true);
    }

    // The group given `extent` dots, then only what its largest element reaches (so that
    // barcodes in a row stand no taller than the rest); the texts, stacked, take what is left.
    Plan at(int extent) const {
        Inner room;
        Plan plan = group_at(extent, &room);
        if (!plan.fits) return plan;
        int reached = 0;
        for (const std::size_t i : _group) {
            const Part& p = _parts[i];
            // Barcodes in a row stretch to its height: they need their bars' 5 mm and their text.
            const int needs =
                p.type == Part::Type::linear && across() == Direction::row
                    ? dots(5, _inner.dpi) +
                          label::text_height(*p.code, *p.data, plan.slots[i].module, p.show_data)
                    : reach(p, plan.slots[i], across());
            reached = std::max(reached, needs);
        }
        int& group_extent = _beside ? room.width : room.height;
        group_extent = std::min(group_extent, reached);
        Inner text_room = _inner;
        int& text_extent = _beside ? text_room.width : text_room.height;
        text_extent = main() - group_extent - _inner.gap;
        if (_texts.front() < _group.front()) {
            (_beside ? room.left : room.top) += text_extent + _inner.gap;
        } else {
            (_beside ? text_room.left : text_room.top) += group_extent + _inner.gap;
        }
        plan = arrange(_parts, _group, across(), room, true);
        if (!plan.fits) return plan;
        Plan words = arrange(_parts, _texts, Direction::column, text_room);
        if (!words.fits) return words;
        for (const std::size_t i : _texts) plan.slots[i] = words.slots[i];
        plan.text_dots = words.text_dots;
        return plan;
    }

    std::vector<Part>& _parts;
    const Inner& _inner;
    bool _beside;
    std::vector<std::size_t> _texts, _group;
};

// The arrangement the label asks for, or, when it leaves that to the engine, the one that gives
// its text the largest size (side by side on a tie, as labels have long been made; then all
// stacked; then the mixed ones).
Plan choose(std::vector<Part>& parts, LabelLayout layout, const Inner& inner) {
    const std::vector<std::size_t> all = all_of(parts);
    if (layout == LabelLayout::row) return arrange(parts, all, Direction::row, inner);
    if (layout == LabelLayout::column) return arrange(parts, all, Direction::column, inner);
    Plan row = arrange(parts, all, Direction::row, inner);
    if (parts.size() == 1) return row;
    Plan column = arrange(parts, all, Direction::column, inner);
    Plan best = row;
    if (column.fits && (!best.fits || column.text_dots > best.text_dots)) best = column;
    const auto texts =
        std::ranges::count_if(parts, [](const Part& p) { return p.type == Part::Type::text; });
    // With one code or picture, text beside or above it is the row or the column already.
    if (texts > 0 && parts.size() - static_cast<std::size_t>(texts) > 1) {
        for (const Direction outer : {Direction::row, Direction::column}) {
            Plan mixed = Mixed(parts, outer, inner).best();
            if (mixed.fits && (!best.fits || mixed.text_dots > best.text_dots)) best = mixed;
        }
    }
    if (best.fits) return best;
    if (column.fitting > row.fitting) return column;
    if (row.why_not.find("no room") != std::string::npos &&
        column.why_not.find("no room") != std::string::npos) {
        row.why_not = inner.label_name + " has no room for " + std::to_string(parts.size()) +
                      " elements side by side or stacked: use fewer or a larger label";
    }
    return row;
}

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

bool label_turned(const Model& model, const Label& label) { return frame_for(model, label).turned; }

Image render_label(const Model& model, const Label& label) {
    return label::compose_label(model, label).image;
}

label::Composed label::compose_label(const Model& model, const Label& label) {
    if (label.elements.empty()) throw LabelError("a label needs a text, a code or a picture");
    const Frame frame = frame_for(model, label);
    Inner inner;
    const int margin = dots(kMarginMm, model.dpi);
    inner.left = inner.top = margin;
    inner.width = frame.width - 2 * margin;
    inner.height = frame.height - 2 * margin;
    inner.gap = dots(kGapMm, model.dpi);
    inner.dpi = model.dpi;
    inner.label_name = "a " + size_text(label.width_mm, label.height_mm) + " label";
    // A frame's line runs round the inside of the margin; the elements keep a gap inside it.
    const int frame_line = label.frame ? std::max(2, dots(kFrameLineMm, model.dpi)) : 0;
    if (label.frame) {
        const int inset = frame_line + inner.gap / 2;
        inner.left += inset;
        inner.top += inset;
        inner.width -= 2 * inset;
        inner.height -= 2 * inset;
        if (inner.width <= 0 || inner.height <= 0) {
            throw LabelError(inner.label_name + " has no room inside a frame: use a larger label");
        }
    }

    std::vector<Part> parts(label.elements.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Part& p = parts[i];
        if (const auto* text = std::get_if<LabelText>(&label.elements[i])) {
            p.type = Part::Type::text;
            p.text = std::make_unique<label::TextSetter>(*text, model.dpi);
            p.align = text->align;
            p.invert = text->invert;
        } else if (const auto* code = std::get_if<LabelCode>(&label.elements[i])) {
            p.code = &label::find_code_kind(code->symbology);
            p.data = &code->data;
            p.show_data = code->show_data;
            p.shape = label::code_shape(*p.code, code->data);
            p.type = p.code->linear ? Part::Type::linear : Part::Type::square;
            p.module = preferred_module(*p.code, model.dpi);
        } else if (const auto* picture = std::get_if<LabelPicture>(&label.elements[i])) {
            if (picture->image.width() == 0 || picture->image.height() == 0) {
                throw LabelError("a picture on the label has no pixels");
            }
            p.type = Part::Type::picture;
            p.picture = &picture->image;
        }
    }
    const Plan plan = choose(parts, label.layout, inner);
    if (!plan.fits) throw LabelError(plan.why_not);

    GrayArea canvas(frame.width, frame.height);
    if (label.frame) {
        for (int y = margin; y < frame.height - margin; ++y) {
            const bool edge = y < margin + frame_line || y >= frame.height - margin - frame_line;
            for (int x = margin; x < frame.width - margin; ++x) {
                if (edge || x < margin + frame_line || x >= frame.width - margin - frame_line) {
                    canvas.row(y)[x] = 0;
                }
            }
        }
    }
    std::vector<label::TextBox> text_boxes;
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Part& p = parts[i];
        const Slot& slot = plan.slots[i];
        GrayArea area;
        switch (p.type) {
            case Part::Type::text:
                // The drawn pixels may stray a dot beyond the extents; step down until they fit.
                for (label::TextFit fit = slot.fit; fit.dots > 0; --fit.dots) {
                    area = p.text->draw(fit, slot.width);
                    if (area.width <= slot.width && area.height <= slot.height) break;
                }
                break;
            case Part::Type::linear:
                area = label::draw_code_at(*p.code, *p.data, slot.module, slot.height, p.show_data);
                break;
            case Part::Type::square:
                area = label::draw_code_at(*p.code, *p.data, slot.module, 0);
                break;
            case Part::Type::picture:
                area = dithered(*p.picture, slot.width, slot.height);
                break;
        }
        int offset = (slot.width - area.width) / 2;
        if (p.type == Part::Type::text && p.align == TextAlign::left) offset = 0;
        if (p.type == Part::Type::text && p.align == TextAlign::right) {
            offset = slot.width - area.width;
        }
        const int left = slot.left + offset;
        const int top = slot.top + (slot.height - area.height) / 2;
        if (p.type == Part::Type::text && p.invert) {
            // White on black: the text's room inked, the letters left white.
            for (int y = slot.top; y < slot.top + slot.height; ++y) {
                std::fill_n(canvas.row(y) + slot.left, slot.width, std::uint8_t{0});
            }
            for (auto& v : area.pixels) v = static_cast<std::uint8_t>(255 - v);
        }
        canvas.paste(area, left, top);
        if (p.type == Part::Type::text) {
            text_boxes.push_back({slot.left, slot.top, slot.width, slot.height, slot.fit.dots});
        }
        if (p.code) placed.push_back({i, p.code, left, top, area.width, area.height});
    }

    // Each code is read from the label's own dots around it.
    const int gap = inner.gap;
    for (const auto& p : placed) {
        const int left = std::max(0, p.left - gap / 2);
        const int right = std::min(frame.width, p.left + p.width + gap / 2);
        const int top = std::max(0, p.top - gap / 2);
        const int bottom = std::min(frame.height, p.top + p.height + gap / 2);
        GrayArea around(right - left, bottom - top);
        around.paste(canvas, -left, -top);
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
        throw LabelError(code + " does not read back at " + mm_of(p.width, model.dpi) + " x " +
                         mm_of(p.height, model.dpi) + " mm: use a larger label or shorter data");
    }

    const Image as_read = Image::from_pixels(canvas.width, canvas.height, 1, canvas.pixels);
    return {frame.turned ? as_read.rotated(90) : as_read, frame.turned, std::move(text_boxes)};
}

}  // namespace inkless
