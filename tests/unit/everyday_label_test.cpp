// The labels people make every day, on each model's own roll: each code read back from the 1-bit
// label, the text at least as tall as such a label allows, and nothing in the label's margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "label/compose.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/images.hpp"
#include "tests/support/read_codes.hpp"

namespace inkless {
namespace {

using testing::Pixels;

LabelText text(std::vector<std::string> lines) {
    LabelText t;
    t.lines = std::move(lines);
    return t;
}

Image disc() {
    constexpr int kSide = 120;
    std::vector<std::uint8_t> gray(kSide * kSide, 255);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            if (dx * dx + dy * dy < 50 * 50) gray[y * kSide + x] = 30;
        }
    }
    return Image::from_pixels(kSide, kSide, 1, gray);
}

// The height of the first line of a text: the first band of rows holding ink inside its box.
int first_line_height(const Pixels& p, const label::TextBox& box) {
    int top = -1;
    for (int y = box.top; y < box.top + box.height; ++y) {
        bool ink = false;
        for (int x = box.left; x < box.left + box.width && !ink; ++x) ink = p.at(x, y) == 0;
        if (ink && top < 0) top = y;
        if (!ink && top >= 0) return y - top;
    }
    return top < 0 ? 0 : box.top + box.height - top;
}

struct Everyday {
    const char* name;
    std::vector<LabelElement> elements;
    std::vector<std::string> codes;  // what the label's codes read back as
    double least_height;             // of the text's first line, a share of the label's height
};

const std::vector<Everyday>& everyday() {
    static const std::vector<Everyday> table{
        {"name_and_code128", {text({"Flour"}), LabelCode{"code128", "FL-12"}}, {"FL-12"}, 0.18},
        {"name_and_ean13",
         {text({"Flour"}), LabelCode{"ean13", "590123412345"}},
         {"5901234123457"},
         0.18},
        {"name_and_qr",
         {text({"Box 17"}), LabelCode{"qr", "https://example.org/box/17"}},
         {"https://example.org/box/17"},
         0.2},
        {"long_line", {text({"Organic stone ground whole wheat flour"})}, {}, 0.05},
        {"two_lines_and_qr",
         {text({"Cumin", "ground"}), LabelCode{"qr", "https://example.org/s/cumin"}},
         {"https://example.org/s/cumin"},
         0.09},
        {"picture_and_caption", {LabelPicture{disc()}, text({"Kitchen"})}, {}, 0.2},
    };
    return table;
}

struct Case {
    std::string name;
    Model model;
    std::size_t label;  // in everyday()
};

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const Model& m : models()) {
        for (std::size_t i = 0; i < everyday().size(); ++i) {
            out.push_back({std::string(m.name) + "_" + everyday()[i].name, m, i});
        }
    }
    return out;
}

class EverydayLabels : public ::testing::TestWithParam<Case> {};

TEST_P(EverydayLabels, ReadBackLegibleAndWithinTheLabel) {
    const Case& c = GetParam();
    const Everyday& e = everyday()[c.label];
    Label label = default_label(c.model);
    label.elements = e.elements;
    const label::Composed made = label::compose_label(c.model, label);
    const Pixels dots = testing::read_pixels(made.turned ? made.image.rotated(270) : made.image);
    ASSERT_TRUE(std::ranges::all_of(dots.bytes, [](auto v) { return v == 0 || v == 255; }));

    std::vector<std::string> read = testing::read_codes(dots);
    std::ranges::sort(read);
    EXPECT_EQ(read, e.codes);

    ASSERT_EQ(made.texts.size(), 1u);
    EXPECT_GE(first_line_height(dots, made.texts.front()), e.least_height * dots.height);

    // Nothing in the margin of 1 mm round the label.
    const int margin = static_cast<int>(std::lround(c.model.dpi / 25.4));
    for (int y = 0; y < dots.height; ++y) {
        for (int x = 0; x < dots.width; ++x) {
            const bool inside =
                x >= margin && x < dots.width - margin && y >= margin && y < dots.height - margin;
            if (!inside && dots.at(x, y) == 0) {
                FAIL() << "a dot at " << x << ", " << y << " in the margin";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OnEachModelsRoll, EverydayLabels, ::testing::ValuesIn(cases()),
                         [](const auto& param) { return param.param.name; });

// An arrangement asked for is the one made: side by side the text takes the label's inner
// height, stacked its inner width.
TEST(EverydayLabels, LayoutAskedForIsKept) {
    const Model b21 = find_model("b21").value();
    Label label = default_label(b21);
    label.elements = {text({"Flour"}), LabelCode{"code128", "FL-12"}};
    const int inner_height = static_cast<int>(std::lround(label.height_mm * b21.dpi / 25.4)) - 16;
    const int inner_width = static_cast<int>(std::lround(label.width_mm * b21.dpi / 25.4)) - 16;

    label.layout = LabelLayout::row;
    const label::Composed row = label::compose_label(b21, label);
    ASSERT_EQ(row.texts.size(), 1u);
    EXPECT_EQ(row.texts[0].height, inner_height);
    EXPECT_LT(row.texts[0].width, inner_width / 2);

    label.layout = LabelLayout::column;
    const label::Composed column = label::compose_label(b21, label);
    ASSERT_EQ(column.texts.size(), 1u);
    EXPECT_EQ(column.texts[0].width, inner_width);
    EXPECT_LT(column.texts[0].height, inner_height);
    // Stacked, the name is larger than beside its code on this roll: the engine's own choice.
    label.layout = LabelLayout::automatic;
    EXPECT_EQ(label::compose_label(b21, label).texts[0].dots, column.texts[0].dots);
    EXPECT_GT(column.texts[0].dots, row.texts[0].dots);
}

// A barcode too wide for the label at its narrowest is refused with the width that would hold it.
TEST(EverydayLabels, ABarcodeTooWideSaysWhatWidthHoldsIt) {
    const Model d11 = find_model("d11").value();
    Label label;
    label.width_mm = 20;
    label.height_mm = 12;
    label.elements = {LabelCode{"code128", "ABCDEFGHIJKLMNOP"}};
    try {
        render_label(d11, label);
        FAIL() << "made a label";
    } catch (const LabelError& e) {
        EXPECT_NE(std::string(e.what()).find("use a label at least"), std::string::npos)
            << e.what();
    }
}

// The bands of rows holding ink inside a text's box: its lines as printed.
int line_count(const Pixels& p, const label::TextBox& box) {
    int bands = 0;
    bool in_band = false;
    for (int y = box.top; y < box.top + box.height; ++y) {
        bool ink = false;
        for (int x = box.left; x < box.left + box.width && !ink; ++x) ink = p.at(x, y) == 0;
        if (ink && !in_band) ++bands;
        in_band = ink;
    }
    return bands;
}

struct Made {
    label::TextBox box;
    int lines = 0;
    int first_line = 0;
};

Made made_on(const char* model, int width_mm, int height_mm, const LabelText& t) {
    const Model m = find_model(model).value();
    Label label;
    label.width_mm = width_mm;
    label.height_mm = height_mm;
    label.elements = {t};
    const label::Composed made = label::compose_label(m, label);
    const Pixels dots = testing::read_pixels(made.turned ? made.image.rotated(270) : made.image);
    return {made.texts.at(0), line_count(dots, made.texts.at(0)),
            first_line_height(dots, made.texts.at(0))};
}

// A long line is wrapped at its words to the number of lines that makes it largest: no smaller
// than the same words split by hand, and on more than one line.
TEST(TextWrapping, ALongLineTakesTheLinesThatMakeItLargest) {
    const Made wrapped = made_on("d11", 40, 12, text({"Organic stone ground whole wheat flour"}));
    const Made by_hand =
        made_on("d11", 40, 12, text({"Organic stone ground", "whole wheat flour"}));
    EXPECT_GT(wrapped.lines, 1);
    EXPECT_GE(wrapped.box.dots, by_hand.box.dots);
    // A short word stays on one line, however much room there is below it.
    EXPECT_EQ(made_on("b21", 40, 30, text({"Salt"})).lines, 1);
}

// Lines given are kept: three short lines print as three, not joined or rewrapped.
TEST(TextWrapping, LinesGivenAreKept) {
    EXPECT_EQ(made_on("b21", 40, 30, text({"a", "b", "c"})).lines, 3);
}

// A size given is kept: 16 pt is twice as tall as 8 pt, and a size that does not fit is
// refused rather than shrunk.
TEST(TextSize, SixteenPointIsTwiceEight) {
    LabelText t = text({"Herbes"});
    t.size_pt = 8;
    const Made small = made_on("b21", 50, 30, t);
    t.size_pt = 16;
    const Made large = made_on("b21", 50, 30, t);
    EXPECT_NEAR(static_cast<double>(large.first_line) / small.first_line, 2.0, 0.15);
    t.size_pt = 40;
    EXPECT_THROW(made_on("d11", 40, 12, t), LabelError);
}

struct CodeText {
    const char* name;
    LabelCode code;
    bool text_under;  // the bars carry text under them
};

class CodesText : public ::testing::TestWithParam<CodeText> {};

// Bars are columns: every row of a barcode alone is the same. Text under them makes rows of
// its own; the code reads back all the same.
TEST_P(CodesText, UnderTheBarsWhereAsked) {
    const CodeText& c = GetParam();
    Label label = default_label(find_model("b21").value());
    label.elements = {c.code};
    const Pixels dots = testing::read_pixels(render_label(find_model("b21").value(), label));
    EXPECT_EQ(testing::read_codes(dots).size(), 1u);
    std::set<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < dots.height; ++y) {
        std::vector<std::uint8_t> row(dots.bytes.begin() + y * dots.width,
                                      dots.bytes.begin() + (y + 1) * dots.width);
        if (std::ranges::find(row, 0) != row.end()) rows.insert(std::move(row));
    }
    // The bars, and the guard bars that reach below the others: at most two kinds of rows.
    EXPECT_EQ(rows.size() > 2, c.text_under) << rows.size() << " kinds of rows";
}

INSTANTIATE_TEST_SUITE_P(
    Barcodes, CodesText,
    ::testing::Values(CodeText{"ean13", LabelCode{"ean13", "590123412345"}, true},
                      CodeText{"ean8", LabelCode{"ean8", "9638507"}, true},
                      CodeText{"upca", LabelCode{"upca", "03600029145"}, true},
                      CodeText{"upce", LabelCode{"upce", "0123456"}, true},
                      CodeText{"code128_asked", LabelCode{"code128", "FL-12", true}, true},
                      CodeText{"code128", LabelCode{"code128", "FL-12"}, false},
                      CodeText{"code39_asked", LabelCode{"code39", "AB-12", true}, true}),
    inkless::testing::CaseName());

struct Script {
    const char* name;
    const char* text;
};

class Scripts : public ::testing::TestWithParam<Script> {};

// Every script the installed fonts cover prints: a glyph no font drew would refuse the label.
TEST_P(Scripts, PrintWithoutABox) {
    Label label = default_label(find_model("b21").value());
    label.elements = {text({GetParam().text})};
    const Pixels dots = testing::read_pixels(render_label(find_model("b21").value(), label));
    EXPECT_NE(std::ranges::find(dots.bytes, 0), dots.bytes.end());
}

INSTANTIATE_TEST_SUITE_P(Everyday, Scripts,
                         ::testing::Values(Script{"latin", "Flour"}, Script{"greek", "Αλεύρι"},
                                           Script{"cyrillic", "Мука"}, Script{"arabic", "دقيق"},
                                           Script{"hebrew", "קמח"}, Script{"devanagari", "आटा"},
                                           Script{"thai", "แป้ง"}, Script{"chinese", "面粉"},
                                           Script{"japanese", "小麦粉"}, Script{"korean", "밀가루"},
                                           Script{"emoji", "Bread 🍞"}),
                         inkless::testing::CaseName());

// A frame is a line round the label just inside its margin; what stands inside still reads.
TEST(Frame, RunsRoundInsideTheMargin) {
    const Model b21 = find_model("b21").value();
    Label label = default_label(b21);
    label.elements = {text({"Box 17"}), LabelCode{"qr", "BOX-17"}};
    label.frame = true;
    const Pixels dots = testing::read_pixels(render_label(b21, label));
    EXPECT_EQ(testing::read_codes(dots), std::vector<std::string>{"BOX-17"});
    const int margin = 8;  // 1 mm at 203 dpi
    const auto all_black = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (dots.at(x, y) != 0) return false;
            }
        }
        return true;
    };
    const int right = dots.width - 1 - margin, bottom = dots.height - 1 - margin;
    EXPECT_TRUE(all_black(margin, margin, right, margin + 1));   // top
    EXPECT_TRUE(all_black(margin, bottom - 1, right, bottom));   // bottom
    EXPECT_TRUE(all_black(margin, margin, margin + 1, bottom));  // left
    EXPECT_TRUE(all_black(right - 1, margin, right, bottom));    // right
    EXPECT_EQ(dots.at(margin - 1, dots.height / 2), 255);        // the margin stays blank
}

// Inverted text is white letters in an inked room: mostly black there, and white where the
// letters are.
TEST(Invert, TextIsWhiteOnBlack) {
    const Model b21 = find_model("b21").value();
    Label label = default_label(b21);
    LabelText t = text({"Fragile"});
    t.invert = true;
    label.elements = {t};
    const label::Composed made = label::compose_label(b21, label);
    const Pixels dots = testing::read_pixels(made.image);
    const label::TextBox& box = made.texts.at(0);
    int black = 0, white = 0;
    for (int y = box.top; y < box.top + box.height; ++y) {
        for (int x = box.left; x < box.left + box.width; ++x)
            (dots.at(x, y) == 0 ? black : white)++;
    }
    EXPECT_GT(black, 2 * white);
    EXPECT_GT(white, 0);
}

struct Numbering {
    const char* name;
    const char* text;
    long n;
    const char* filled;
};

class Numbered : public ::testing::TestWithParam<Numbering> {};

TEST_P(Numbered, FillsItsPlaceholders) {
    const Numbering& c = GetParam();
    EXPECT_EQ(fill_numbering(c.text, c.n, "2027-01-04"), c.filled);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Numbered,
    ::testing::Values(Numbering{"number", "Part {n} of 10", 3, "Part 3 of 10"},
                      Numbering{"zero_padded", "ASN{n:05}", 42, "ASN00042"},
                      Numbering{"padded_shorter_than_number", "{n:02}", 1234, "1234"},
                      Numbering{"date", "Packed {date}", 1, "Packed 2027-01-04"},
                      Numbering{"escaped_braces", "{{n}} {name} {n} }}{{", 5, "{n} {name} 5 }{"},
                      Numbering{"lone_closing_brace", "a} {n}}", 5, "a} 5}"},
                      Numbering{"unclosed_brace", "a {n", 5, "a {n"},
                      Numbering{"bad_width", "{n:5} {n:00}", 5, "{n:5} {n:00}"}),
    inkless::testing::CaseName());

// count and start make that many labels, each code holding its own number.
TEST(Numbered, CountLabelsFromStart) {
    LabelRequest request;
    add_label_field(request, "barcode", "code128:BOX-{n:03}");
    add_label_field(request, "text", "Box {n}");
    add_label_field(request, "count", "3");
    add_label_field(request, "start", "9");
    const Model d11 = find_model("d11").value();
    const std::vector<Label> labels = labels_of(request, default_label(d11), {});
    ASSERT_EQ(labels.size(), 3u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string n = std::to_string(9 + i);
        EXPECT_EQ(testing::read_codes(testing::read_pixels(render_label(d11, labels[i]))),
                  std::vector<std::string>{"BOX-" + std::string(3 - n.size(), '0') + n});
        EXPECT_EQ(std::get<LabelText>(labels[i].elements[1]).lines,
                  std::vector<std::string>{"Box " + n});
    }
}

}  // namespace
}  // namespace inkless
