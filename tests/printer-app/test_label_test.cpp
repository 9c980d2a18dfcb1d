// The printer page's test label on every model: made by the label engine as wide as the printhead
// and 30 mm long, even on a 12 mm printhead with a long roll name, its ruler's ticks a millimetre
// apart and its darkness scale darker patch by patch.
#include "printer-app/test_label.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/support/images.hpp"

namespace inkless::app {
namespace {

class TestLabel : public ::testing::TestWithParam<Model> {};

TEST_P(TestLabel, RulerAndScaleAcrossThePrinthead) {
    const Model& model = GetParam();
    TestLabelFacts facts;
    facts.model = "Niimbot " + std::string(model.shown);
    facts.head_width = model.printhead_width;
    facts.dpi = model.dpi;
    facts.roll = "Labels 40 x 30 mm, 93% left";
    const testing::Pixels dots = testing::read_pixels(test_label_image(model, facts));
    ASSERT_EQ(dots.width, model.printhead_width);
    ASSERT_EQ(dots.height, std::lround(kTestLabelMm * model.dpi / 25.4));
    const double dots_per_mm = model.dpi / 25.4;
    const int margin = static_cast<int>(std::lround(dots_per_mm));
    const int left = margin, right = dots.width - margin - 1;
    const auto black = [&](int x, int y) { return dots.at(x, y) == 0; };

    int line = -1;  // the ruler's line: black from one side of the margin to the other
    for (int y = 0; y < dots.height && line < 0; ++y) {
        bool across = true;
        for (int x = left; x <= right && across; ++x) across = black(x, y);
        if (across) line = y;
    }
    ASSERT_GT(line, 3 * margin) << "no ruler line, or no text above it";
    std::set<int> ticks, expected;
    for (int x = left; x <= right; ++x) {
        if (black(x, line - 3)) ticks.insert(x - left);
    }
    for (int n = 0; std::lround(n * dots_per_mm) <= right - left; ++n)
        expected.insert(static_cast<int>(std::lround(n * dots_per_mm)));
    EXPECT_EQ(ticks, expected);

    // Below the ruler: five patches, each with more dots than the one before.
    const int patch = (right - left + 1) / 5;
    std::vector<int> inked(5, 0);
    for (int y = line + 2; y < dots.height; ++y) {
        for (int k = 0; k < 5; ++k) {
            for (int x = left + k * patch + 2; x < left + (k + 1) * patch - 2; ++x)
                inked[k] += black(x, y);
        }
    }
    for (int k = 1; k < 5; ++k) EXPECT_LT(inked[k - 1], inked[k]) << "patch " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(EachModel, TestLabel, ::testing::ValuesIn(models()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace inkless::app
