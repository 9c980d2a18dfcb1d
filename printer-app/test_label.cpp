/*
 * Draws a label in memory and saves it as a PNG for PAPPL to print. The callback gathers the facts
 * from the printer's state and its supply, the drawing fills a one-byte-per-dot canvas from top to
 * bottom, and libvips both sets the text and writes the file. Each text reports the rows it took,
 * so what follows moves down with it. A null result means that no label was made.
 */
#include "printer-app/test_label.hpp"

#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "printer-app/printer_state.hpp"

namespace inkless::app {

namespace {

struct Canvas {
    int width;
    int height;
    int dpi;
    std::vector<std::uint8_t> gray;

    void dot(int x, int y) {
        // Dots outside the canvas are dropped here, so text, ticks and boxes may run over an edge
        // without writing beyond gray.
        if (x >= 0 && x < width && y >= 0 && y < height) gray[y * width + x] = 0;
    }
    void box(int x0, int y0, int x1, int y1) {  // filled, ends excluded
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) dot(x, y);
        }
    }
};

struct VipsUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using VipsPtr = std::unique_ptr<VipsImage, VipsUnref>;

// `text` set in `width` dots, at the label's resolution, onto the canvas at row `top`; the rows
// it took.
int write_text(Canvas& canvas, const std::string& text, int top, int points) {
    VipsImage* set = nullptr;
    const std::string font = "sans " + std::to_string(points);
    // The 8 dots taken off the width are a margin of 4 on each side; the copy below starts at
    // column 4 to match.
    if (vips_text(&set, text.c_str(), "width", canvas.width - 8, "dpi", canvas.dpi, "font",
                  font.c_str(), nullptr) != 0) {
        vips_error_clear();
        return 0;
    }
    VipsPtr image(set);
    VipsImage* flat = nullptr;
    // One byte for each pixel, as the copy below indexes the buffer by y * w + x.
    if (vips_cast_uchar(image.get(), &flat, nullptr) != 0) {
        vips_error_clear();
        return 0;
    }
    VipsPtr text_image(flat);
    std::size_t length = 0;
    auto* alpha = static_cast<std::uint8_t*>(vips_image_write_to_memory(text_image.get(), &length));
    if (!alpha) return 0;
    const int w = vips_image_get_width(text_image.get());
    const int h = vips_image_get_height(text_image.get());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The smoothed edges of the letters are cut at half strength, since the canvas is to
            // hold only black and white.
            if (alpha[static_cast<std::size_t>(y) * w + x] >= 128) canvas.dot(4 + x, top + y);
        }
    }
    g_free(alpha);
    return h;
}

}  // namespace

std::vector<std::uint8_t> draw_test_label(const TestLabelFacts& facts) {
    const double dots_per_mm = facts.dpi / 25.4;
    // At 203 dpi there are 7.99 dots to a millimetre, so 30 mm make 239.8, rounded to 240 rows.
    const int rows = static_cast<int>(std::lround(kTestLabelMm * dots_per_mm));
    Canvas c{facts.head_width, rows, facts.dpi,
             std::vector<std::uint8_t>(static_cast<std::size_t>(facts.head_width) * rows, 255)};
    // The frame: what lies outside it did not fit the label.
    c.box(0, 0, c.width, 2);
    c.box(0, c.height - 2, c.width, c.height);
    c.box(0, 0, 2, c.height);
    c.box(c.width - 2, 0, c.width, c.height);

    const double mm = facts.head_width / dots_per_mm;
    char width_text[64];
    std::snprintf(width_text, sizeof width_text, "%d dots = %.0f mm", facts.head_width, mm);
    // A 12 mm printhead takes smaller type than a 48 mm one.
    const bool narrow = facts.head_width < 200;
    int y = 6;
    y += write_text(c, facts.model, y, narrow ? 6 : 9) + 2;
    y += write_text(c, width_text, y, narrow ? 5 : 7) + 2;
    if (!facts.roll.empty()) y += write_text(c, facts.roll, y, narrow ? 5 : 7) + 2;

    // The ruler: a line across, a tick each millimetre from the left edge.
    const int ruler = std::max(y + 22, 120);
    // The ruler lies at least 22 rows below the text, so that its longest ticks, 20 rows upwards,
    // stay clear of it.
    c.box(0, ruler, c.width, ruler + 2);
    for (int n = 0; n * dots_per_mm < c.width; ++n) {
        // Rounded afresh from n, so that the error never adds up. On 384 dots at 203 dpi the tick
        // for 48 mm rounds to column 384, just off the canvas, and is dropped.
        const int x = static_cast<int>(std::lround(n * dots_per_mm));
        const int length = n % 10 == 0 ? 20 : n % 5 == 0 ? 14 : 8;
        c.box(x, ruler - length, x + 1, ruler);
    }

    // The darkness scale: five patches, each a fifth more of its dots black.
    constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const int top = ruler + 12;
    // Stays clear of the frame at the bottom. Should long text push the ruler too low, bottom is
    // no greater than top and no patch is drawn.
    const int bottom = std::min(top + 60, c.height - 8);
    const int patch = (c.width - 8) / 5;
    for (int step = 1; step <= 5; ++step) {
        const int x0 = 4 + (step - 1) * patch;
        for (int py = top; py < bottom; ++py) {
            // One column is left white at each side of a patch, which parts neighbours by two.
            for (int px = x0 + 1; px < x0 + patch - 1; ++px) {
                // The matrix holds 0 to 15 once each, so the limit is the number of black dots in
                // every 4 by 4 cell: 3, 6, 9, 12 and 16 for the five steps.
                if (kBayer[py % 4][px % 4] < step * 16 / 5) c.dot(px, py);
            }
        }
    }
    return c.gray;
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
    const std::vector<std::uint8_t> gray = draw_test_label(facts);
    // libvips reads these pixels in place without a copy, so gray must outlive the image; it is
    // declared first and so destroyed last.
    VipsPtr image(vips_image_new_from_memory(gray.data(), gray.size(), facts.head_width,
                                             static_cast<int>(gray.size()) / facts.head_width, 1,
                                             VIPS_FORMAT_UCHAR));
    const int fd = papplCreateTempFile(buffer, size, "test-label", "png");
    if (!image || fd < 0) return nullptr;
    ::close(fd);
    // libvips counts resolution in pixels per millimetre, hence the division by 25.4.
    image.get()->Xres = image.get()->Yres = facts.dpi / 25.4;
    // One bit a pixel loses nothing, as the canvas holds only 0 and 255.
    if (vips_pngsave(image.get(), buffer, "bitdepth", 1, nullptr) != 0) {
        vips_error_clear();
        ::unlink(buffer);
        return nullptr;
    }
    return buffer;
}

}  // namespace inkless::app
