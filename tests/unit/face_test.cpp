// What the library's face offers beyond the client: the model table and the log handler.
#include <gtest/gtest.h>

#include <vector>

#include "inkless/inkless.hpp"
#include "tests/support/scripted_client.hpp"

namespace inkless {
namespace {

// The rows are compared as one list, so the order of the table counts as well as its values.
// Adding a model means adding its row here in the same place.
TEST(Models, EveryModelWithItsWidthAndDensityLimit) {
    std::vector<std::string> rows;
    for (const auto& m : models()) {
        rows.push_back(std::string(m.name) + " " + std::string(m.shown) + " " +
                       std::to_string(m.printhead_width) + " " + std::to_string(m.max_density));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"b1 B1 384 5", "b18 B18 384 3", "b21 B21 384 5",
                                              "d11 D11 96 3", "d110 D110 96 3"}));
}

// Each model's labels: the common rolls for its printhead, none wider than the widest roll it
// takes, at its resolution.
TEST(Models, LabelSizesAndResolution) {
    for (const auto& m : models()) {
        EXPECT_EQ(m.dpi, 203) << m.name;
        // The models come in two printhead widths, 384 and 96 dots. At 203 dpi these are about 48
        // mm and 12 mm, a little less than the widest rolls of 50 mm and 15 mm.
        const bool wide = m.printhead_width == 384;
        EXPECT_EQ(m.largest_label, (wide ? LabelSize{50, 200} : LabelSize{15, 200})) << m.name;
        ASSERT_FALSE(m.label_sizes.empty()) << m.name;
        // The first size matters beyond its place in the list: it matches the size a default label
        // gets.
        EXPECT_EQ(m.label_sizes.front(), (wide ? LabelSize{40, 30} : LabelSize{12, 40})) << m.name;
        for (const LabelSize& size : m.label_sizes) {
            EXPECT_LE(size.width_mm, m.largest_label.width_mm) << m.name;
            EXPECT_LE(size.length_mm, m.largest_label.length_mm) << m.name;
        }
    }
}

// A print's settings held to its model once: a density above the model's highest is lowered,
// with the line a user reads; the default is the model's highest, which needs no lowering.
TEST(PrintSettings, DensityHeldToTheModel) {
    struct Case {
        const char* model;
        int asked;  // 0: the default
        int density;
        const char* lowered;  // null: nothing lowered
    } cases[] = {
        {"b21", 5, 5, nullptr},
        {"b1", 4, 4, nullptr},
        {"b21", 1, 1, nullptr},
        {"d11", 4, 3, "D11 only supports density up to 3"},
        {"d110", 5, 3, "D110 only supports density up to 3"},
        {"b18", 5, 3, "B18 only supports density up to 3"},
        {"b18", 3, 3, nullptr},
        {"d11", 2, 2, nullptr},
        {"b21", 0, 5, nullptr},
        {"b1", 0, 5, nullptr},
        {"b18", 0, 3, nullptr},
        {"d11", 0, 3, nullptr},
        {"d110", 0, 3, nullptr},
    };
    for (const Case& c : cases) {
        const Model model = find_model(c.model).value();
        // Zero selects the constructor without a density. Passed on as a number it would be
        // refused.
        const PrintSettings settings =
            c.asked ? PrintSettings(model, c.asked) : PrintSettings(model);
        const std::string name = std::string(c.model) + " at " + std::to_string(c.asked);
        EXPECT_EQ(settings.density(), c.density) << name;
        // The text alone cannot tell an absent message from an empty one, so the next check looks
        // at whether there is a message at all.
        EXPECT_EQ(settings.lowered().value_or(""), c.lowered ? c.lowered : "") << name;
        EXPECT_EQ(settings.lowered().has_value(), c.lowered != nullptr) << name;
    }
}

TEST(PrintSettings, DensityOutsideOneToFiveIsRefused) {
    // The values just outside the range, and a negative one. The range is the same for each model:
    // the D11 lowers 4 to 3 but refuses 6.
    for (int density : {0, 6, -1}) {
        for (const Model& model : models()) {
            EXPECT_THROW(PrintSettings(model, density), ArgumentError)
                << model.name << " at " << density;
        }
    }
}

TEST(Models, LookupIgnoresCaseAndKnowsNoOthers) {
    // Stops the test here if the lookup fails, because the next line dereferences the result.
    ASSERT_TRUE(find_model("D110"));
    EXPECT_EQ(find_model("D110")->name, "d110");
    EXPECT_EQ(find_model("b18")->shown, "B18");
    // Names must match whole: d1 is a prefix of d11, b210 runs on past b21, and the trailing space
    // in "d110 " is not trimmed.
    for (const char* unknown : {"", "d1", "b210", "d110 ", "niimbot"}) {
        EXPECT_FALSE(find_model(unknown)) << '"' << unknown << '"';
    }
}

class LogHandler : public ::testing::Test {
  protected:
    // The handler made by recorder() points into this fixture, so it has to be taken out before
    // the fixture is destroyed.
    void TearDown() override { set_log_handler(nullptr); }

    // Owns copies of the record's texts, so the checks can read them after the handler has
    // returned.
    struct Line {
        LogLevel level;
        std::string unit, function, message;
        int line;
    };
    std::vector<Line> lines;
    // The handler captures this and appends to lines. It must not be called once the test object
    // is gone.
    inkless::LogHandler recorder() {
        return [this](const LogRecord& r) {
            lines.push_back({r.level, std::string(r.unit), std::string(r.function),
                             std::string(r.message), r.line});
        };
    }
};

TEST_F(LogHandler, TrafficLinesReachTheHandlerAtDebug) {
    set_log_handler(recorder(), LogLevel::debug);
    // Type 2 is the reply start_print() waits for, so one frame is enough and the exchange leaves
    // exactly two lines, one sent and one received.
    testing::ScriptedClient ex({testing::frame(2)});
    ex.client.start_print();
    // An assertion, since the checks below index both lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LogLevel::debug);
    EXPECT_EQ(lines[0].unit, "protocol.printer");
    EXPECT_EQ(lines[0].function, "_log_buffer");
    EXPECT_GT(lines[0].line, 0);
    EXPECT_EQ(lines[0].message, "send: 55:55:01:01:01:01:aa:aa");
    EXPECT_EQ(lines[1].message, "recv: 55:55:02:01:01:02:aa:aa");
}

TEST_F(LogHandler, ThresholdAboveDebugAndNoHandlerAreSilent) {
    set_log_handler(recorder(), LogLevel::info);
    // Two replies, one for each start_print() below.
    testing::ScriptedClient ex({testing::frame(2), testing::frame(2)});
    ex.client.start_print();
    // The threshold would let the traffic through now, but there is no handler to receive it. Both
    // ways of being silent are thus covered by the one empty list.
    set_log_handler(nullptr, LogLevel::debug);
    ex.client.start_print();
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace inkless
