// A batch's order of work: every label made once before any is used, then each made and used
// before the next is made; a bad label named, and with keep_going left out and named at the end.
#include "cli/batch.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/case_name.hpp"

namespace inkless::cli {
namespace {

struct BatchCase {
    const char* name;
    std::size_t count;
    std::set<std::size_t> bad;
    bool keep_going;
    std::string events;  // "m0" made, "u0" used, in order
    std::string error;   // the message raised, if any
};

class BatchOrder : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchOrder, MakesAndUsesInTurn) {
    const auto& c = GetParam();
    std::string events;
    Batch batch;
    batch.count = c.count;
    batch.make = [&](std::size_t i) {
        events += "m" + std::to_string(i) + " ";
        if (c.bad.contains(i)) throw LabelError("a text on the label is empty");
        return Image::from_pixels(1, 1, 1, std::vector<std::uint8_t>{255});
    };
    batch.name = [](std::size_t i) { return "line " + std::to_string(i + 2); };
    batch.use = [&](const Image&, std::size_t i) { events += "u" + std::to_string(i) + " "; };
    std::string error;
    try {
        run_batch(batch, c.keep_going);
    } catch (const Error& e) {
        error = e.what();
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchOrder,
    ::testing::Values(
        BatchCase{"one_label_is_made_once", 1, {}, false, "m0 u0 ", ""},
        BatchCase{"all_checked_then_each_in_turn", 3, {}, false, "m0 m1 m2 m0 u0 m1 u1 m2 u2 ", ""},
        BatchCase{"a_bad_label_stops_before_any_is_used",
                  3,
                  {1},
                  false,
                  "m0 m1 ",
                  "line 3: a text on the label is empty"},
        BatchCase{"keep_going_uses_the_rest_and_names_the_bad",
                  4,
                  {1, 2},
                  true,
                  "m0 u0 m1 m2 m3 u3 ",
                  "line 3: a text on the label is empty\nline 4: a text on the label is "
                  "empty\n2 of 4 labels could not be made"},
        BatchCase{"keep_going_with_all_good_raises_nothing", 2, {}, true, "m0 u0 m1 u1 ", ""}),
    testing::CaseName());

}  // namespace
}  // namespace inkless::cli
