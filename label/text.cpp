#include "label/text.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

namespace inkless::label {

namespace {

// A line under 8 dots (1 mm at 203 dpi) a letter cannot be read off a label.
constexpr int kMinReadableDots = 8;
// Far more than any label shows; a bound keeps a mistaken CSV field from typesetting megabytes.
constexpr std::size_t kMaxTextBytes = 4096;

template <class T>
struct GUnref {
    void operator()(T* object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GUnref<PangoLayout>>;
using ContextPtr = std::unique_ptr<PangoContext, GUnref<PangoContext>>;

struct FontDescriptionFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// fontconfig quietly substitutes a font it does not know; a label says so instead.
void check_font(PangoFontMap* map, const std::string& font) {
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    bool known = false;
    for (int i = 0; i < count && !known; ++i) {
        known = same_ignoring_case(pango_font_family_get_name(families[i]), font);
    }
    g_free(families);
    if (!known) {
        throw LabelError("unknown font \"" + font +
                         "\": 'fc-list : family' lists the fonts installed");
    }
}

ContextPtr crisp_context(PangoFontMap* map) {
    ContextPtr context(pango_font_map_create_context(map));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    return context;
}

PangoAlignment pango_alignment(TextAlign align) {
    switch (align) {
        case TextAlign::left:
            return PANGO_ALIGN_LEFT;
        case TextAlign::right:
            return PANGO_ALIGN_RIGHT;
        case TextAlign::center:
            break;
    }
    return PANGO_ALIGN_CENTER;
}

class Typesetter {
  public:
    Typesetter(PangoContext* context, const LabelText& text)
        : _layout(pango_layout_new(context)), _font(pango_font_description_new()) {
        std::string joined;
        for (std::size_t i = 0; i < text.lines.size(); ++i) {
            if (i > 0) joined += '\n';
            joined += text.lines[i];
        }
        pango_layout_set_text(_layout.get(), joined.c_str(), static_cast<int>(joined.size()));
        pango_layout_set_alignment(_layout.get(), pango_alignment(text.align));
        pango_font_description_set_family(_font.get(), text.font.c_str());
        pango_font_description_set_weight(_font.get(),
                                          text.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    }

    // The inked rectangle at `dots` a letter.
    PangoRectangle ink_at(int dots) {
        pango_font_description_set_absolute_size(_font.get(), dots * PANGO_SCALE);
        pango_layout_set_font_description(_layout.get(), _font.get());
        PangoRectangle ink{};
        pango_layout_get_pixel_extents(_layout.get(), &ink, nullptr);
        return ink;
    }

    // The inked pixels at `dots` a letter, cut to what was inked.
    GrayArea draw_at(int dots) {
        const PangoRectangle ink = ink_at(dots);
        constexpr int kPad = 4;  // the extents are the font's word; the pixels are the truth
        const int w = ink.width + 2 * kPad;
        const int h = ink.height + 2 * kPad;
        std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
            cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
        {
            std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
            cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
            cairo_move_to(cr.get(), kPad - ink.x, kPad - ink.y);
            pango_cairo_update_layout(cr.get(), _layout.get());
            pango_cairo_show_layout(cr.get(), _layout.get());
        }
        cairo_surface_flush(surface.get());
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        int left = w, right = -1, top = h, bottom = -1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (data[y * stride + x] >= 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right < 0) return {};
        GrayArea area(right - left + 1, bottom - top + 1);
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                area.row(y)[x] = data[(top + y) * stride + left + x] >= 128 ? 0 : 255;
            }
        }
        return area;
    }

  private:
    LayoutPtr _layout;
    std::unique_ptr<PangoFontDescription, FontDescriptionFree> _font;
};

bool fits(const PangoRectangle& ink, int width, int height) {
    return ink.width <= width && ink.height <= height;
}

}  // namespace

struct TextSetter::Impl {
    ContextPtr context;
    std::unique_ptr<Typesetter> type;
    int own_dots = 0;  // the text's own size, 0: none
};

TextSetter::TextSetter(const LabelText& text, int dpi) : _impl(std::make_unique<Impl>()) {
    const bool blank = std::all_of(text.lines.begin(), text.lines.end(), [](const auto& line) {
        return std::all_of(line.begin(), line.end(),
                           [](unsigned char c) { return std::isspace(c); });
    });
    if (blank) throw LabelError("a text on the label is empty");
    std::size_t bytes = 0;
    for (const auto& line : text.lines) {
        bytes += line.size() + 1;
        if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
            throw LabelError("a text on the label is not UTF-8");
        }
    }
    if (bytes > kMaxTextBytes) {
        throw LabelError("a text on the label is longer than any label shows (" +
                         std::to_string(kMaxTextBytes) + " bytes at most)");
    }
    // Pango's default map for this thread: fontconfig's fonts, loaded once.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    check_font(map, text.font);
    _impl->context = crisp_context(map);
    _impl->type = std::make_unique<Typesetter>(_impl->context.get(), text);
    if (text.size_pt > 0) {
        _impl->own_dots = static_cast<int>(std::lround(text.size_pt * dpi / 72.0));
        if (_impl->own_dots < kMinReadableDots) {
            std::ostringstream pt;
            pt << text.size_pt;
            throw LabelError("a text size of " + pt.str() + " pt is too small to read on a label");
        }
    }
}

TextSetter::~TextSetter() = default;

bool TextSetter::fixed_size() const { return _impl->own_dots > 0; }

int TextSetter::size_in(int width, int height) {
    Typesetter& type = *_impl->type;
    if (_impl->own_dots > 0) {
        return fits(type.ink_at(_impl->own_dots), width, height) ? _impl->own_dots : 0;
    }
    if (width <= 0 || height <= 0 || !fits(type.ink_at(kMinReadableDots), width, height)) return 0;
    // The largest size that fits: the inked size grows with the letter's size.
    int low = kMinReadableDots, high = std::max(kMinReadableDots, 4 * height);
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (fits(type.ink_at(mid), width, height)) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

std::pair<int, int> TextSetter::extent(int dots) {
    const PangoRectangle ink = _impl->type->ink_at(dots);
    return {ink.width, ink.height};
}

GrayArea TextSetter::draw(int dots) { return _impl->type->draw_at(dots); }

GrayArea draw_text(const LabelText& text, int width, int height, int dpi,
                   const std::string& label) {
    TextSetter setter(text, dpi);
    const auto too_small = [&] {
        return LabelError("the text does not fit on " + label +
                          " at a readable size: use shorter or fewer lines, or a larger label");
    };
    int dots = setter.size_in(width, height);
    if (dots == 0 && setter.fixed_size()) {
        throw LabelError("the text does not fit on " + label +
                         " at its size: use a smaller size, shorter or fewer lines, or a larger "
                         "label");
    }
    // The drawn pixels may stray a dot beyond the extents; step down until they fit.
    for (; dots >= kMinReadableDots; --dots) {
        GrayArea drawn = setter.draw(dots);
        if (drawn.width <= width && drawn.height <= height) return drawn;
        if (setter.fixed_size()) break;
    }
    throw too_small();
}

}  // namespace inkless::label
