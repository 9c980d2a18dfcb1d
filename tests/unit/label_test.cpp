// Labels as they print: each code read back from the 1-bit dots by a reader of its own, text
// within the label and filling it, the label turned to the printhead, and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "tests/support/case_name.hpp"
#include "tests/support/images.hpp"
#include "tests/support/read_codes.hpp"

namespace inkless {
namespace {

using testing::Pixels;

// For names known to be in the table; value() throws on any other.
Model model(const char* name) { return find_model(name).value(); }

// Width and height are given as the label is read, not as it leaves the printer. render_label()
// does the turning.
Label label_of(int width_mm, int height_mm, std::vector<LabelElement> elements) {
    Label label;
    label.width_mm = width_mm;
    label.height_mm = height_mm;
    label.elements = std::move(elements);
    return label;
}

LabelText text(std::vector<std::string> lines) {
    LabelText t;
    t.lines = std::move(lines);
    return t;
}

// One band, and no value but 0 or 255: anything between would mean that smoothing from text or
// scaling got through to the printed dots.
bool black_and_white(const Pixels& p) {
    return p.bands == 1 && std::ranges::all_of(p.bytes, [](auto v) { return v == 0 || v == 255; });
}

struct Ink {
    int left, top, right, bottom;  // inclusive; right < left when there is none
};
// The box around the black dots.
Ink ink_of(const Pixels& p) {
    // Starts inside out, with left and top past the far edge and right and bottom at -1. The first
    // black dot then sets all four sides, and a blank image keeps right < left.
    Ink ink{p.width, p.height, -1, -1};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.at(x, y) != 0) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

struct CodeCase {
    const char* name;
    const char* symbology;
    const char* data;
    const char* reads;  // what a reader gives back: a regular expression, for ZXing 1.x and 2.x
                        // differ in Codabar's guards and GS1's brackets
    const char* model = "d11";
    // The defaults describe a common D11 label, so a case names a model and size only where its
    // code needs more room or another printhead.
    int width_mm = 40;
    int height_mm = 12;
};

class Codes : public ::testing::TestWithParam<CodeCase> {};

// Read from the dots as the printer prints them, turned and all, by a reader that is told
// nothing about the code.
TEST_P(Codes, ReadBackFromThePrintedDots) {
    const auto& c = GetParam();
    // The image is checked in the orientation the printer gets. On a D11 the 40 x 12 mm label is
    // turned, so the reader has to find the code on its side.
    const Image printed = render_label(
        model(c.model), label_of(c.width_mm, c.height_mm, {LabelCode{c.symbology, c.data}}));
    const Pixels dots = testing::read_pixels(printed);
    ASSERT_TRUE(black_and_white(dots));
    EXPECT_LE(printed.width(), model(c.model).printhead_width);
    const auto texts = testing::read_codes(dots);
    // Exactly one: a second find would mean that stray dots also read as a code. The next line
    // needs the first one to exist.
    ASSERT_EQ(texts.size(), 1u) << c.symbology;
    EXPECT_TRUE(std::regex_match(texts.front(), std::regex(c.reads))) << texts.front();
}

// Where the data leaves out the check digit, the reader shows the one that was added. For
// 590123412345 the digits in odd places sum to 17 and those in even places to 22, so 17 + 3 * 22 =
// 83, and 7 brings it to 90: 5901234123457. With the digit already given, the result is the same.
// ITF-14 and GS1-128 are wide for their data and get 50 mm instead of 40.
INSTANTIATE_TEST_SUITE_P(
    Label, Codes,
    ::testing::Values(
        CodeCase{"qr", "qr", "https://example.org/a?b=1", "https://example\\.org/a\\?b=1"},
        CodeCase{"qr_in_other_scripts", "qr", "Grüße, 東京", "Grüße, 東京"},
        CodeCase{"microqr", "microqr", "12345", "12345"},
        CodeCase{"datamatrix", "datamatrix", "SHELF-0042", "SHELF-0042"},
        CodeCase{"aztec", "aztec", "Aztec 123", "Aztec 123"},
        CodeCase{"pdf417", "pdf417", "PDF 417", "PDF 417", "b21", 50, 30},
        CodeCase{"code128", "code128", "ABC-123", "ABC-123"},
        CodeCase{"code39", "code39", "CODE 39", "CODE 39"},
        CodeCase{"code93", "code93", "CODE93", "CODE93"},
        CodeCase{"codabar", "codabar", "A40156B", "A?40156B?"},
        CodeCase{"ean13_check_digit_added", "ean13", "590123412345", "5901234123457"},
        CodeCase{"ean13_with_check_digit", "ean13", "5901234123457", "5901234123457"},
        CodeCase{"ean8", "ean8", "9638507", "96385074"},
        CodeCase{"upca", "upca", "03600029145", "036000291452"},
        CodeCase{"upce", "upce", "0123456", "01234565"},
        CodeCase{"itf14", "itf14", "1540014128876", "15400141288763", "d11", 50},
        CodeCase{"gs1_128", "gs1-128", "[01]09501101530003", "\\(?01\\)?09501101530003", "d11", 50},
        CodeCase{"qr_on_a_b21", "qr", "b21", "b21", "b21", 40, 30}),
    testing::CaseName());

TEST(Label, SizesAsReadAndTurnedToThePrinthead) {
    // The size as read goes in, the size in dots comes out: width across the printhead, height
    // along the feed.
    struct Case {
        const char* model;
        int width_mm, height_mm;
        int width, height;  // as printed
    };
    // 203 dpi is about 7.99 dots per mm, so 40 mm gives 320 dots and 80 mm gives 639. The longer
    // side goes across the printhead where the model takes it: 30 x 40 on a B21 comes out 320
    // wide, like 40 x 30. A side of 100 mm does not fit across, so there the 40 mm side does.
    // Widths stop at the printhead: 15 mm would be 120 dots but is held to 96 on the D110, and 50
    // mm would be 400 but is held to 384 on the B1.
    for (const Case& c : {Case{"d11", 40, 12, 96, 320}, Case{"d110", 30, 15, 96, 240},
                          Case{"b21", 40, 30, 320, 240}, Case{"b21", 30, 40, 320, 240},
                          Case{"b1", 50, 80, 384, 639}, Case{"b21", 100, 40, 320, 799}}) {
        const Image printed =
            render_label(model(c.model), label_of(c.width_mm, c.height_mm, {text({"A"})}));
        EXPECT_EQ(printed.width(), c.width) << c.model << " " << c.width_mm << "x" << c.height_mm;
        EXPECT_EQ(printed.height(), c.height) << c.model << " " << c.width_mm << "x" << c.height_mm;
    }
}

TEST(Label, DefaultSizeIsTheMostCommonRollReadAlongItsLongerSide) {
    // The D11's first roll is listed as 12 mm wide and 40 mm long, so width and length change
    // places here. The B21's 40 x 30 is already wider than it is long and stays.
    EXPECT_EQ(default_label(model("d11")).width_mm, 40);
    EXPECT_EQ(default_label(model("d11")).height_mm, 12);
    EXPECT_EQ(default_label(model("b21")).width_mm, 40);
    EXPECT_EQ(default_label(model("b21")).height_mm, 30);
}

// Lines added one after another make one block in the style of its first; a code between
// them starts a new block, and a style's own lines are never copied in.
TEST(Label, TextLinesInARowMakeOneBlock) {
    Label label;
    LabelText serif;
    // A style may be a block that already has text. This line must not turn up in the label.
    serif.lines = {"not a line of the label"};
    serif.font = "Serif";
    serif.bold = true;
    serif.align = TextAlign::left;
    add_text_line(label, "one", serif);
    // A plain style is passed on purpose: the line joins the block above it, so its own style is
    // ignored and the block stays Serif, bold and left-aligned.
    add_text_line(label, "two", LabelText{});
    label.elements.emplace_back(LabelCode{"qr", "x"});
    // The last element is now a code, so there is no block to join and this style takes effect.
    add_text_line(label, "three", LabelText{});

    // The first block, the code and the second block. The indexes used below rely on this count.
    ASSERT_EQ(label.elements.size(), 3u);
    const auto& first = std::get<LabelText>(label.elements[0]);
    EXPECT_EQ(first.lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(first.font, "Serif");
    EXPECT_TRUE(first.bold);
    EXPECT_EQ(first.align, TextAlign::left);
    const auto& after_code = std::get<LabelText>(label.elements[2]);
    EXPECT_EQ(after_code.lines, (std::vector<std::string>{"three"}));
    EXPECT_EQ(after_code.font, "Sans");
    EXPECT_FALSE(after_code.bold);
}

// Sized to fit, the text fills the label's height or its width, within the margins.
TEST(Label, TextFillsTheLabelWithinItsMargins) {
    // Short text, which is held back by the height, long text, which has to be wrapped or shrunk
    // to the width, two given lines, and accents, a descender and East Asian characters that may
    // reach beyond the usual line box.
    for (const auto& lines : std::vector<std::vector<std::string>>{
             {"Hello"}, {"A much longer line of text"}, {"Two", "lines"}, {"Ärger ÿ 東京"}}) {
        const Pixels dots =
            testing::read_pixels(render_label(model("b21"), label_of(40, 30, {text(lines)})));
        ASSERT_TRUE(black_and_white(dots));
        const Ink ink = ink_of(dots);
        // A blank render would pass the margin checks below, or fail them for a misleading reason,
        // so it is caught first.
        ASSERT_GE(ink.right, ink.left) << lines.front();
        // The margin is 8 dots, about 1 mm. On the 320 x 240 dots of this label the ink may span
        // columns 8 to 311 and rows 8 to 231.
        EXPECT_GE(ink.left, 8);
        EXPECT_GE(ink.top, 8);
        EXPECT_LT(ink.right, dots.width - 8);
        EXPECT_LT(ink.bottom, dots.height - 8);
        // The inner area is 304 x 224 dots, so the ink must be at least 273 wide or 201 high. One
        // of the two is enough, because the text keeps its proportions and is stopped by whichever
        // side it reaches first.
        const int inner_w = dots.width - 16, inner_h = dots.height - 16;
        const bool fills = ink.right - ink.left + 1 >= inner_w * 9 / 10 ||
                           ink.bottom - ink.top + 1 >= inner_h * 9 / 10;
        EXPECT_TRUE(fills) << lines.front() << ": " << ink.right - ink.left + 1 << " x "
                           << ink.bottom - ink.top + 1;
    }
}

TEST(Label, TextAlignsLeftOrRight) {
    auto with = [](TextAlign align) {
        // Two lines that are stopped by the label's height, which leaves spare width for the block
        // to move in. Text that filled the width would have the same left edge for both
        // alignments.
        LabelText t = text({"Wide line", "x"});
        t.align = align;
        return ink_of(testing::read_pixels(render_label(model("b21"), label_of(40, 30, {t}))));
    };
    const Ink left = with(TextAlign::left), right = with(TextAlign::right);
    EXPECT_EQ(left.left, 8);  // at the margin
    // The last column is 319, and 8 columns of margin put the last one with ink at 311.
    EXPECT_EQ(right.right, 320 - 1 - 8);
    EXPECT_GT(right.left, left.left);
}

// A code beside text: the code keeps whole modules and reads back; the text takes the rest.
TEST(Label, CodeAndTextSideBySideInTheOrderGiven) {
    const Image printed =
        render_label(model("b21"), label_of(50, 30, {LabelCode{"qr", "BOX 17"}, text({"Box 17"})}));
    const Pixels dots = testing::read_pixels(printed);
    EXPECT_EQ(testing::read_codes(dots), std::vector<std::string>{"BOX 17"});
    // The code stands on the left: the right half holds text, no code.
    const Ink whole = ink_of(dots);
    // A copy with its left half painted white. If the code stood on the right, or reached far
    // across the middle, it could still be found in what is left.
    Pixels right_half = dots;
    for (int y = 0; y < dots.height; ++y) {
        for (int x = 0; x < dots.width / 2; ++x) right_half.bytes[y * dots.width + x] = 255;
    }
    EXPECT_TRUE(testing::read_codes(right_half).empty());
    // A blank right half would give -1 here, so this also proves that the text is printed there.
    EXPECT_GT(ink_of(right_half).right, whole.right - 8);
}

TEST(Label, PictureIsDitheredAsAPrintWould) {
    std::vector<std::uint8_t> gray(64 * 64);
    // A ramp from black at the left, 0, to nearly white at the right, 63 * 4 = 252. The greys
    // between have to become patterns of black and white dots.
    for (std::size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<std::uint8_t>(i % 64 * 4);
    const Image picture = Image::from_pixels(64, 64, 1, gray);
    const Pixels dots =
        testing::read_pixels(render_label(model("b21"), label_of(40, 30, {LabelPicture{picture}})));
    ASSERT_TRUE(black_and_white(dots));
    const Ink ink = ink_of(dots);
    // Scaled to the label's inner height, centred.
    EXPECT_EQ(ink.bottom - ink.top + 1, dots.height - 16);
    // The picture is square, so it is as wide as the inner height and leaves equal space at both
    // sides. The two dots of slack allow for rounding and for the nearly white right edge, where
    // the last columns may hold no ink.
    EXPECT_NEAR((ink.left + ink.right) / 2, dots.width / 2, 2);
}

struct Refusal {
    const char* name;
    const char* model;
    Label label;
    // It has to match the whole message, so characters such as $, + and brackets are escaped where
    // they are meant literally.
    const char* message;  // a regular expression
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

// The message is the point of the test: it should name the limit or the choices, so that the user
// knows what to change.
TEST_P(Refusals, SayWhatToChange) {
    const auto& c = GetParam();
    try {
        render_label(model(c.model), c.label);
        // Reached only when nothing was thrown. Without it a label that was wrongly accepted would
        // pass the test. An exception of another type is not caught here and fails the test
        // through the framework.
        ADD_FAILURE() << "made a label";
    } catch (const LabelError& e) {
        EXPECT_TRUE(std::regex_match(e.what(), std::regex(c.message))) << e.what();
    }
}

LabelText in_font(const char* font) {
    LabelText t = text({"x"});
    t.font = font;
    return t;
}

// The size is in points. A text without one is sized to fit the label instead.
LabelText at_size(double pt) {
    LabelText t = text({"Sized"});
    t.size_pt = pt;
    return t;
}

// A size given is kept: smaller than the size that fits, and refused where it cannot fit.
TEST(Label, TextAtTheSizeGiven) {
    // Measures the height of the ink, not of the line box, so the result depends on the letters.
    // Both sizes must be compared on the same word.
    const auto height_at = [](LabelText t) {
        const Ink ink =
            ink_of(testing::read_pixels(render_label(model("b21"), label_of(40, 30, {t}))));
        return ink.bottom - ink.top + 1;
    };
    const int small = height_at(at_size(8)), larger = height_at(at_size(16));
    // Twice the size should give about twice the ink. Asking for more than one and a half times
    // leaves room for rounding to whole dots.
    EXPECT_GT(larger, small * 3 / 2);
    EXPECT_GT(height_at(text({"Sized"})), larger);  // fitted: larger still
}

// Several cases sit just past a limit. A 40 x 20 mm label has no side that fits the D11's 15 mm,
// 300 mm is beyond the 200 mm allowed along the label, and 4 mm is under the least side of 5 mm.
// 5901234123458 ends in 8 where the check digit is 7. The byte E9 opens a three-byte UTF-8
// sequence that never follows, and 5000 bytes pass the limit of 4096. Code 39 has no small
// letters, so "abc" is refused rather than printed as something that reads back differently.
INSTANTIATE_TEST_SUITE_P(
    Label, Refusals,
    ::testing::Values(
        Refusal{"nothing_on_it", "b21", label_of(40, 30, {}),
                "a label needs a text, a code or a picture"},
        Refusal{"too_large", "d11", label_of(40, 20, {text({"x"})}),
                "a label of 40 x 20 mm is larger than the D11 prints: at most 15 mm across its "
                "printhead and 200 mm along the label"},
        Refusal{"too_long", "b21", label_of(300, 30, {text({"x"})}),
                "a label of 300 x 30 mm is larger than the B21 prints: .*"},
        Refusal{"too_small", "b21", label_of(4, 30, {text({"x"})}),
                "a label of 4 x 30 mm is too small: each side takes at least 5 mm"},
        Refusal{"text_too_long", "d11",
                label_of(20, 12,
                         {text({"This line is far too long to be read on a label this "
                                "small at any size a person can read, even wrapped on as many "
                                "lines as the label has room for"})}),
                "the text does not fit on a 20 x 12 mm label at a readable size: \\d+ of its 145 "
                "characters would; use a shorter text or a larger label"},
        Refusal{"text_empty", "b21", label_of(40, 30, {text({"", " "})}),
                "a text on the label is empty"},
        Refusal{"unknown_font", "b21", label_of(40, 30, {in_font("No Such Font")}),
                "unknown font \"No Such Font\": 'fc-list : family' lists the fonts installed"},
        Refusal{"unknown_code", "b21", label_of(40, 30, {LabelCode{"qrcode", "x"}}),
                "unknown code \"qrcode\": the codes are aztec, codabar, code128, .*, upce"},
        Refusal{"letters_in_ean13", "b21", label_of(40, 30, {LabelCode{"ean13", "ABC"}}),
                "the EAN-13 barcode cannot hold \"ABC\": it takes 12 digits, or 13 with the "
                "check digit"},
        Refusal{"ean13_bad_check_digit", "b21",
                label_of(40, 30, {LabelCode{"ean13", "5901234123458"}}),
                "the EAN-13 barcode cannot hold \"5901234123458\": its check digit is wrong"},
        Refusal{"code39_lower_case_reads_back_as_capitals", "b21",
                label_of(40, 30, {LabelCode{"code39", "abc"}}),
                "the Code 39 barcode reads back as \"ABC\", not \"abc\": it takes capital "
                "letters, digits, spaces and - . \\$ / \\+ %"},
        Refusal{"microqr_too_long", "b21",
                label_of(40, 30, {LabelCode{"microqr", std::string(50, 'A')}}),
                "the Micro QR code cannot hold \"A+\\.\\.\\.\": it takes .*"},
        Refusal{"qr_does_not_fit", "d11",
                label_of(40, 12, {LabelCode{"qr", std::string(120, 'x')}}),
                "the QR code does not fit in \\d+ x \\d+ mm: use a larger label or shorter "
                "data"},
        Refusal{"text_size_too_large", "b21", label_of(40, 30, {at_size(60)}),
                "the text does not fit on a 40 x 30 mm label at its size: use a smaller size, "
                "a shorter text or a larger label"},
        Refusal{"text_size_unreadable", "b21", label_of(40, 30, {at_size(2)}),
                "a text size of 2 pt is too small to read on a label"},
        Refusal{"text_not_utf8", "b21", label_of(40, 30, {text({"caf\xe9"})}),
                "a text on the label is not UTF-8"},
        Refusal{"text_huge", "b21", label_of(40, 30, {text({std::string(5000, 'x')})}),
                "a text on the label is longer than any label shows \\(4096 bytes at most\\)"},
        Refusal{"too_many_elements", "d11",
                label_of(10, 12, {text({"a"}), text({"b"}), text({"c"}), text({"d"})}),
                "a 10 x 12 mm label has no room for 4 elements side by side or stacked: use "
                "fewer or a larger label"},
        Refusal{"code_without_data", "b21", label_of(40, 30, {LabelCode{"code128", ""}}),
                "the Code 128 barcode has no data"}),
    testing::CaseName());

}  // namespace
}  // namespace inkless
