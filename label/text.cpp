#include "label/text.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace inkless::label {

namespace {

// A line under 8 dots (1 mm at 203 dpi) a letter cannot be read off a label.
constexpr int kMinReadableDots = 8;
constexpr double kMinCapMm = 1.2;
constexpr int kSlackSizes = 3;
// Far more than any label shows; a bound keeps a mistaken CSV field from typesetting megabytes.
constexpr std::size_t kMaxTextBytes = 4096;

// Layouts and contexts are reference counted GObjects: this drops one reference, and the object
// goes when the last holder lets go.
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
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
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
    // The caller owns the array but not the families in it. It is freed before the throw below,
    // which would otherwise leak it.
    g_free(families);
    if (!known) {
        throw LabelError("unknown font \"" + font +
                         "\": 'fc-list : family' lists the fonts installed");
    }
}

// The height of a capital H as a share of the letter size, in the text's font and weight.
double cap_share(PangoContext* context, const LabelText& text);

ContextPtr crisp_context(PangoFontMap* map) {
    ContextPtr context(pango_font_map_create_context(map));
    cairo_font_options_t* options = cairo_font_options_create();
    // Without antialiasing a dot is inked or not, so the cut at 128 in draw_at does not have to
    // judge gray edges.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context.get(), options);
    // Pango has made its own copy of the options by now.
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

// How a text's lines may be broken to fit a width.
enum class Wrap { none, words, anywhere };

class Typesetter {
  public:
    Typesetter(PangoContext* context, std::string text, const LabelText& style)
        : _layout(pango_layout_new(context)),
          _font(pango_font_description_new()),
          _text(std::move(text)) {
        pango_layout_set_text(_layout.get(), _text.c_str(), static_cast<int>(_text.size()));
        pango_layout_set_alignment(_layout.get(), pango_alignment(style.align));
        pango_font_description_set_family(_font.get(), style.font.c_str());
        pango_font_description_set_weight(_font.get(),
                                          style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    }

    // The inked rectangle at `dots` a letter, its lines broken as `wrap` says to `width`.
    // `slack` widens the lines Pango breaks: it breaks at the logical width, which passes the
    // ink by the side bearings, while the ink alone has to fit.
    PangoRectangle ink_at(int dots, Wrap wrap = Wrap::none, int width = 0, int slack = 0) {
        pango_font_description_set_absolute_size(_font.get(), dots * PANGO_SCALE);
        pango_layout_set_font_description(_layout.get(), _font.get());
        if (wrap == Wrap::none || width <= 0) {
            pango_layout_set_width(_layout.get(), -1);
        } else {
            // Pango's word wrap lets a word wider than the line stand out of it, so that a
            // size at which a word would break does not fit; word-char wrap breaks it.
            pango_layout_set_wrap(_layout.get(),
                                  wrap == Wrap::words ? PANGO_WRAP_WORD : PANGO_WRAP_WORD_CHAR);
            pango_layout_set_width(_layout.get(), (width + slack) * PANGO_SCALE);
        }
        PangoRectangle ink{};
        pango_layout_get_pixel_extents(_layout.get(), &ink, nullptr);
        return ink;
    }

    // The first character no font drew (Pango shows it as a box), after a layout at `dots`.
    std::optional<gunichar> missing_glyph(int dots) {
        ink_at(dots);
        if (pango_layout_get_unknown_glyphs_count(_layout.get()) == 0) return std::nullopt;
        PangoLayoutIter* iter = pango_layout_get_iter(_layout.get());
        std::optional<gunichar> missing;
        do {
            PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
            if (!run) continue;
            const PangoGlyphString* glyphs = run->glyphs;
            for (int i = 0; i < glyphs->num_glyphs && !missing; ++i) {
                if (!(glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG)) continue;
                const int at = run->item->offset + glyphs->log_clusters[i];
                missing = g_utf8_get_char(_text.c_str() + at);
            }
        } while (!missing && pango_layout_iter_next_run(iter));
        pango_layout_iter_free(iter);
        return missing;
    }

    // The characters of the text from its start that fit in `width` x `height` at `dots`.
    long characters_fitting(int dots, int width, int height) {
        const long total = g_utf8_strlen(_text.c_str(), static_cast<gssize>(_text.size()));
        long low = 0, high = total;
        const auto fits_with = [&](long n) {
            const char* end = g_utf8_offset_to_pointer(_text.c_str(), n);
            pango_layout_set_text(_layout.get(), _text.c_str(),
                                  static_cast<int>(end - _text.c_str()));
            const PangoRectangle ink = ink_at(dots, Wrap::anywhere, width);
            return ink.width <= width && ink.height <= height;
        };
        while (low < high) {
            const long mid = (low + high + 1) / 2;
            if (fits_with(mid)) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        pango_layout_set_text(_layout.get(), _text.c_str(), static_cast<int>(_text.size()));
        return low;
    }

    // The inked pixels at `dots` a letter, cut to what was inked.
    GrayArea draw_at(int dots, Wrap wrap = Wrap::none, int width = 0, int slack = 0) {
        const PangoRectangle ink = ink_at(dots, wrap, width, slack);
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
    std::string _text;
};

// Debian's package of fonts that draw `c`'s script.
const char* font_package(gunichar c) {
    switch (g_unichar_get_script(c)) {
        case G_UNICODE_SCRIPT_HAN:
        case G_UNICODE_SCRIPT_HIRAGANA:
        case G_UNICODE_SCRIPT_KATAKANA:
        case G_UNICODE_SCRIPT_HANGUL:
        case G_UNICODE_SCRIPT_BOPOMOFO:
            return "fonts-noto-cjk";
        case G_UNICODE_SCRIPT_COMMON:
            // Symbols and emoji.
            return c >= 0x2000 ? "fonts-symbola" : "fonts-noto-core";
        default:
            return "fonts-noto-core";
    }
}

// "no installed font draws 'ह' (U+0939): install a font for it, e.g. fonts-noto-core"
std::string missing_glyph_message(gunichar c) {
    char utf8[8] = {};
    g_unichar_to_utf8(c, utf8);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return std::string("no installed font draws '") + utf8 + "' (" + code +
           "): install a font for it, e.g. " + font_package(c);
}

double cap_share(PangoContext* context, const LabelText& text) {
    constexpr int kProbe = 100;
    Typesetter capital(context, "H", text);
    return std::max(1, capital.ink_at(kProbe).height) / static_cast<double>(kProbe);
}

bool fits(const PangoRectangle& ink, int width, int height) {
    return ink.width <= width && ink.height <= height;
}

}  // namespace

struct TextSetter::Impl {
    ContextPtr context;
    std::unique_ptr<Typesetter> type;
    Wrap wrap = Wrap::none;  // a single line may be wrapped; lines given are kept
    int own_dots = 0;        // the text's own size, 0: none
    int least_dots = 0;      // the smallest size that reads
    long characters = 0;
};

TextSetter::TextSetter(const LabelText& text, int dpi) : _impl(std::make_unique<Impl>()) {
    const bool blank = std::all_of(text.lines.begin(), text.lines.end(), [](const auto& line) {
        return std::all_of(line.begin(), line.end(),
                           [](unsigned char c) { return std::isspace(c); });
    });
    if (blank) throw LabelError("a text on the label is empty");
    std::size_t bytes = 0;
    std::string joined;
    for (const auto& line : text.lines) {
        bytes += line.size() + 1;
        if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
            throw LabelError("a text on the label is not UTF-8");
        }
        if (!joined.empty() || &line != &text.lines.front()) joined += '\n';
        joined += line;
    }
    if (bytes > kMaxTextBytes) {
        throw LabelError("a text on the label is longer than any label shows (" +
                         std::to_string(kMaxTextBytes) + " bytes at most)");
    }
    // Pango's default map for this thread: fontconfig's fonts, loaded once.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    check_font(map, text.font);
    _impl->context = crisp_context(map);
    _impl->type = std::make_unique<Typesetter>(_impl->context.get(), joined, text);
    _impl->wrap = text.lines.size() == 1 ? Wrap::words : Wrap::none;
    if (const auto missing = _impl->type->missing_glyph(kMinReadableDots)) {
        throw LabelError(missing_glyph_message(*missing));
    }
    _impl->characters = g_utf8_strlen(joined.c_str(), static_cast<gssize>(joined.size())) -
                        static_cast<long>(text.lines.size() - 1);
    // A capital under 1.2 mm is not read off a label at arm's length: the least size is the one
    // whose capital H is that tall in the text's own font.
    _impl->least_dots = std::max(
        kMinReadableDots, static_cast<int>(std::ceil(kMinCapMm * dpi / 25.4 /
                                                     cap_share(_impl->context.get(), text))));
    if (text.size_pt > 0) {
        _impl->own_dots = static_cast<int>(std::lround(text.size_pt * dpi / 72.0));
        if (_impl->own_dots < _impl->least_dots) {
            std::ostringstream pt;
            pt << text.size_pt;
            throw LabelError("a text size of " + pt.str() + " pt is too small to read on a label");
        }
    }
}

TextSetter::~TextSetter() = default;

bool TextSetter::fixed_size() const { return _impl->own_dots > 0; }

TextFit TextSetter::size_in(int width, int height) {
    Typesetter& type = *_impl->type;
    if (width <= 0 || height <= 0) return {};
    const auto fits_at = [&](int dots, Wrap wrap) {
        return fits(type.ink_at(dots, wrap, width), width, height);
    };
    // Whole words first; a word broken only where no readable size keeps them whole.
    std::vector<Wrap> ways{Wrap::none};
    if (_impl->wrap != Wrap::none) ways = {Wrap::words, Wrap::anywhere};
    for (const Wrap wrap : ways) {
        if (_impl->own_dots > 0) {
            if (fits_at(_impl->own_dots, wrap))
                return {_impl->own_dots, wrap != Wrap::none, wrap == Wrap::anywhere};
            continue;
        }
        if (!fits_at(_impl->least_dots, wrap)) continue;
        // The largest size that fits: the inked size grows with the letter's size, and wrapped
        // it takes the number of lines that lets it grow most. Unwrapped, the ink at the least
        // size scales to a close guess; wrapped, no size passes the one at which a single line
        // fills the height.
        const PangoRectangle least = type.ink_at(_impl->least_dots);
        const double scale_h = static_cast<double>(height) / std::max(1, least.height);
        const double scale_w = static_cast<double>(width) / std::max(1, least.width);
        const int by_height = static_cast<int>(_impl->least_dots * scale_h) + 2;
        int low = _impl->least_dots;
        int high = std::max(low, by_height);
        const int unwrapped = static_cast<int>(_impl->least_dots * std::min(scale_h, scale_w));
        if (wrap == Wrap::none) high = std::max(low, std::min(high, unwrapped + 2));
        // What fits on one line fits wrapped: the search starts there.
        if (unwrapped - 2 > low && fits_at(unwrapped - 2, wrap)) low = unwrapped - 2;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            if (fits_at(mid, wrap)) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        TextFit fit{low, wrap != Wrap::none, wrap == Wrap::anywhere};
        // Lines broken a little wider may still ink within the width, at a size or two more.
        if (wrap != Wrap::none) {
            for (int more = low + 1; more <= low + kSlackSizes; ++more) {
                const int slack = more / 3;
                if (fits(type.ink_at(more, wrap, width, slack), width, height)) {
                    fit.dots = more;
                    fit.slack = slack;
                }
            }
        }
        return fit;
    }
    return {};
}

long TextSetter::characters_fitting(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    return _impl->type->characters_fitting(_impl->least_dots, width, height);
}

long TextSetter::characters() const { return _impl->characters; }

namespace {
Wrap wrap_of(const TextFit& fit) {
    return !fit.wrapped ? Wrap::none : fit.broken_words ? Wrap::anywhere : Wrap::words;
}
}  // namespace

std::pair<int, int> TextSetter::extent(const TextFit& fit, int width) {
    const PangoRectangle ink = _impl->type->ink_at(fit.dots, wrap_of(fit), width, fit.slack);
    return {ink.width, ink.height};
}

GrayArea TextSetter::draw(const TextFit& fit, int width) {
    return _impl->type->draw_at(fit.dots, wrap_of(fit), width, fit.slack);
}

}  // namespace inkless::label

namespace inkless {

std::vector<std::string> label_fonts() {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    std::vector<std::string> generic{"Sans", "Serif", "Monospace"}, installed;
    for (int i = 0; i < count; ++i) {
        std::string name = pango_font_family_get_name(families[i]);
        if (std::find(generic.begin(), generic.end(), name) == generic.end())
            installed.push_back(std::move(name));
    }
    g_free(families);
    // (std::ranges::unique's subrange does not compile with clang 14 and libstdc++ 12.)
    std::sort(installed.begin(), installed.end());
    installed.erase(std::unique(installed.begin(), installed.end()), installed.end());
    generic.insert(generic.end(), installed.begin(), installed.end());
    return generic;
}

}  // namespace inkless
