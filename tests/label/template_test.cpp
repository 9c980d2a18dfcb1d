// Templates: JSON label requests with {name} placeholders, read, filled by name and numbered
// into the labels they make; and every way a template or its values are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "inkless/inkless.hpp"
#include "tests/support/case_name.hpp"

namespace inkless {
namespace {

// Each label's texts and codes as "text:LINE" and "code:SYMBOLOGY:DATA", in order.
std::vector<std::vector<std::string>> shown(const std::vector<Label>& labels) {
    std::vector<std::vector<std::string>> out;
    for (const Label& label : labels) {
        // The label's list is added before its elements are looked at, so a label without elements
        // still shows as an empty list and the outer size stays the number of labels. The
        // reference holds because the outer vector grows again only in the next round.
        auto& items = out.emplace_back();
        for (const auto& element : label.elements) {
            if (const auto* text = std::get_if<LabelText>(&element)) {
                for (const auto& line : text->lines) items.push_back("text:" + line);
            } else if (const auto* code = std::get_if<LabelCode>(&element)) {
                items.push_back("code:" + code->symbology + ":" + code->data);
            } else {
                // Whatever is neither text nor code counts as a picture; its pixels are not
                // compared, only its place among the elements.
                items.emplace_back("picture");
            }
        }
    }
    return out;
}

// The map is captured by copy, so the returned function outlives the temporary a test passes in. A
// missing name gives nullopt and a name mapped to "" gives an empty string; the fill refuses the
// first and accepts the second.
LabelValues values_of(const std::map<std::string, std::string, std::less<>>& values) {
    return [values](std::string_view name) -> std::optional<std::string> {
        // The transparent std::less<> lets find take the string_view as it is, without building a
        // string key.
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

// Takes a template the whole way: read, filled by name, then made into labels from the b21's
// default label. A refusal at any step leaves here as an exception and fails the calling test.
std::vector<Label> made(const std::string& json,
                        const std::map<std::string, std::string, std::less<>>& values) {
    const LabelTemplate t = read_label_template(json);
    const Label blank = default_label(find_model("b21").value());
    return labels_of(fill_label_template(t, values_of(values)), blank, [](const std::string&) {
        // One white pixel stands in for every picture whatever its bytes, so a case can use base64
        // of plain words. Being static, the array outlives the callback.
        static const std::uint8_t white[] = {255};
        return Image::from_pixels(1, 1, 1, white);
    });
}

struct Filled {
    const char* name;
    std::string json;
    std::map<std::string, std::string, std::less<>> values;
    // Each name once, in order of first use across the elements. The numbering's {n} is not among
    // them.
    std::vector<std::string> placeholders;
    // One inner list per label made, so a count of 2 needs two lists.
    std::vector<std::vector<std::string>> labels;
};

// Once instantiated, the parameterized cases run as Templates/Fills, which leaves the plain name
// Fills free for an ordinary TEST beside them.
class Fills : public ::testing::TestWithParam<Filled> {};

TEST_P(Fills, TheLabelsTexts) {
    const Filled& c = GetParam();
    EXPECT_EQ(read_label_template(c.json).placeholders, c.placeholders);
    EXPECT_EQ(shown(made(c.json, c.values)), c.labels);
}

// Filling comes before numbering, and the cases pin down where they meet. With start 41 and count
// 2, "ASN{n:05}" keeps its placeholder through the fill and becomes ASN00041, then ASN00042. A
// value of "{n} {{y}} {z" must reach both labels letter for letter, neither numbered nor
// unescaped, while {{literal}} in the template itself becomes {literal}. A count multiplies the
// labels; copies of 2 still gives one.
INSTANTIATE_TEST_SUITE_P(
    Templates, Fills,
    ::testing::Values(
        Filled{"TextAndQr",
               R"({"text": "{product}", "qr": "https://example.org/p/{id}", "size": "50x30"})",
               {{"product", "Tea"}, {"id", "7"}},
               {"product", "id"},
               {{"text:Tea", "code:qr:https://example.org/p/7"}}},
        Filled{"NamesInOrderOfFirstUse",
               R"({"text": ["{b} {a}", "{b} {c}"], "barcode": "code128:{a}-{c}"})",
               {{"a", "1"}, {"b", "2"}, {"c", "3"}},
               {"b", "a", "c"},
               {{"text:2 1", "text:2 3", "code:code128:1-3"}}},
        Filled{"NumberingStaysTheLabels",
               R"({"qr": "ASN{n:05}", "text": "{who} {n}", "count": 2, "start": 41})",
               {{"who", "Al"}},
               {"who"},
               {{"code:qr:ASN00041", "text:Al 41"}, {"code:qr:ASN00042", "text:Al 42"}}},
        Filled{"EscapedBraces",
               R"({"text": "{{literal}} {x} }}"})",
               {{"x", "1"}},
               {"x"},
               {{"text:{literal} 1 }"}}},
        Filled{"AValuesBracesAreItsOwn",
               R"({"text": "{x}", "count": 2})",
               {{"x", "{n} {{y}} {z"}},
               {"x"},
               {{"text:{n} {{y}} {z"}, {"text:{n} {{y}} {z"}}},
        Filled{"NamesWithDotsAndDashes",
               R"({"text": "{due.date} {lot-no} {_x9}"})",
               {{"due.date", "2027-02-01"}, {"lot-no", "L4"}, {"_x9", "z"}},
               {"due.date", "lot-no", "_x9"},
               {{"text:2027-02-01 L4 z"}}},
        Filled{"ScalarsAsText",
               R"({"text": [5, true], "qr": 12.5, "copies": 2})",
               {},
               {},
               {{"text:5", "text:true", "code:qr:12.5"}}},
        Filled{"AnEmptyValueIsAValue",
               R"({"text": ["Lot {lot}", "x"]})",
               {{"lot", ""}},
               {"lot"},
               {{"text:Lot ", "text:x"}}},
        Filled{"PictureBesideText",
               R"({"image": "aGVsbG8=", "text": "{a}"})",
               {{"a", "A"}},
               {"a"},
               {{"picture", "text:A"}}}),
    inkless::testing::CaseName());

// The template's settings come through the fill unchanged; its picture is the file's bytes.
TEST(Fills, KeepsSettingsAndPictureBytes) {
    // In the raw string, \n is JSON's escape, so the base64 text holds a real line break that the
    // decoder has to skip to give "hello". Copies and count differ so that one taken for the other
    // would show.
    const LabelTemplate t = read_label_template(
        R"({"image": "aGVs\nbG8=", "text": "{a}", "size": "50x30", "copies": 3, "font": "Serif",
            "bold": true, "layout": "column", "count": 4})");
    const LabelRequest r = fill_label_template(t, values_of({{"a", "x"}}));
    // ASSERT rather than EXPECT: the next line indexes the elements, so a short list must end the
    // test here.
    ASSERT_EQ(r.elements.size(), 2u);
    EXPECT_EQ(r.elements[0].value, "hello");
    EXPECT_EQ(r.size, "50x30");
    EXPECT_EQ(r.copies, 3);
    EXPECT_EQ(r.font, "Serif");
    EXPECT_TRUE(r.bold);
    EXPECT_EQ(r.layout, LabelLayout::column);
    EXPECT_EQ(r.count, 4);
}

struct Refused {
    const char* name;
    std::string json;
    // Looked for anywhere in the message, as the words before it vary from case to case.
    std::string message;  // a part of the refusal
    bool too_large = false;
};

class RefusesTemplate : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusesTemplate, SayingWhy) {
    const Refused& c = GetParam();
    try {
        read_label_template(c.json);
        // Reached only if the read did not throw. Another type of exception passes the handler by
        // and fails the test too.
        FAIL() << "read";
    } catch (const LabelRequestError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        EXPECT_EQ(e.too_large(), c.too_large) << e.what();
    }
}

// The names p0, p1 and so on are distinct, as a repeated name would count once. With 65 of them
// the text is 315 bytes, so the number of placeholders is the bound that is met.
std::string many_placeholders(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "{p" + std::to_string(i) + "}";
    return R"({"text": ")" + text + R"("})";
}

// The cases marked true go over a limit on amount; the rest are malformed and must not report
// too_large, a name of 65 letters among them. The last case fills the text alone to the template's
// full byte bound, so the 12 bytes of JSON around it take it over.
INSTANTIATE_TEST_SUITE_P(
    Templates, RefusesTemplate,
    ::testing::Values(
        Refused{"UnknownField", R"({"text": "a", "txt": "b"})", "unknown field \"txt\""},
        Refused{"BadValue", R"({"text": "a", "copies": 0})", "copies is a number from 1 to 100"},
        Refused{"BadSize", R"({"text": "a", "size": "big"})", "size is WIDTHxHEIGHT"},
        Refused{"Unclosed", R"({"text": "a {b"})", "\"a {b\": a { without its }"},
        Refused{"NameFromADigit", R"({"text": "{1x}"})", "\"{1x}\" is no placeholder"},
        Refused{"NameWithASpace", R"({"qr": "{a b}"})", "\"{a b}\" is no placeholder"},
        Refused{"BadNumberingWidth", R"({"text": "{n:5}"})", "\"{n:5}\" is no placeholder"},
        Refused{"NameTooLong", R"({"text": "{)" + std::string(65, 'a') + R"(}"})",
                "is no placeholder"},
        Refused{"NotJson", R"({"text": )", "the template cannot be read"},
        Refused{"NotAnObject", R"(["text"])", "the template is an object"},
        Refused{"Nested", R"({"text": [["a"]]})", "the template nests deeper"},
        Refused{"ObjectAsText", R"({"text": {"a": 1}})", "text is a string"},
        Refused{"NullAsText", R"({"text": null})", "text is a string"},
        Refused{"NothingToDraw", R"({"size": "50x30"})", "has no text, code or picture"},
        Refused{"ImageNotBase64", R"({"image": "aGV*bG8="})", "base64"},
        Refused{"ImageDataAfterPadding", R"({"image": "aG==bG8="})", "base64"},
        Refused{"ImageNotAString", R"({"image": 5})", "image is a base64 string"},
        Refused{"TooManyElements", R"({"qr": ["1","2","3","4","5","6","7","8","9"]})",
                "at most 8 elements", true},
        Refused{"TooManyPlaceholders", many_placeholders(65), "at most 64 placeholders", true},
        Refused{"TooLarge", R"({"text": ")" + std::string(kMaxLabelTemplateBytes, 'a') + R"("})",
                "a template is at most 1 MiB", true}),
    inkless::testing::CaseName());

// The accepting side of the bounds above: 64 placeholders and a name of 64 letters are read, where
// 65 of either is refused.
TEST(RefusesTemplate, AtItsBounds) {
    EXPECT_EQ(read_label_template(many_placeholders(64)).placeholders.size(), 64u);
    EXPECT_EQ(read_label_template(R"({"text": "{)" + std::string(64, 'a') + R"(}"})")
                  .placeholders.front()
                  .size(),
              64u);
}

struct RefusedFill {
    const char* name;
    std::string json;
    std::map<std::string, std::string, std::less<>> values;
    // Compared with the start of the message, unlike the template cases, so it fixes which name is
    // reported: of {b} and {c}, both without a value, {b} comes first.
    std::string message;
    bool too_large = false;
};

class RefusesFill : public ::testing::TestWithParam<RefusedFill> {};

TEST_P(RefusesFill, SayingWhy) {
    const RefusedFill& c = GetParam();
    // Read outside the try, so a template refused on reading fails the test instead of passing for
    // a refused fill.
    const LabelTemplate t = read_label_template(c.json);
    try {
        fill_label_template(t, values_of(c.values));
        FAIL() << "filled";
    } catch (const LabelRequestError& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << e.what();
        EXPECT_EQ(e.too_large(), c.too_large) << e.what();
    }
}

// The text bound is on the sum of the lines: two of 1001 bytes each fit alone but make 2002, over
// 2000. The template itself is tiny in both long cases; only the values take it over.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusesFill,
    ::testing::Values(
        RefusedFill{"NoValue", R"({"text": "{product}"})", {}, "no value for {product}"},
        RefusedFill{"TheFirstWithoutOne",
                    R"({"text": "{a} {b}", "qr": "{c}"})",
                    {{"a", "1"}},
                    "no value for {b}"},
        RefusedFill{"NamesAreCaseSensitive",
                    R"({"text": "{Product}"})",
                    {{"product", "x"}},
                    "no value for {Product}"},
        RefusedFill{"TextTooLong",
                    R"({"text": ["{a}", "{a}"]})",
                    {{"a", std::string(kMaxLabelTextBytes / 2 + 1, 'x')}},
                    "the text is longer than 2000 bytes",
                    true},
        RefusedFill{"CodeTooLong",
                    R"({"qr": "{a}"})",
                    {{"a", std::string(kMaxLabelCodeBytes + 1, 'x')}},
                    "a code's data is longer than 3000 bytes",
                    true}),
    inkless::testing::CaseName());

// The command line's fields, read as a template for a CSV file's rows.
TEST(TemplateOfARequest, NamesItsPlaceholdersAndRefusesAStrayBrace) {
    // The symbology prefix is not part of the code's data, and {n} is left to the numbering, so
    // just name and code are listed.
    LabelRequest request;
    add_label_field(request, "text", "{name} {n}");
    add_label_field(request, "barcode", "code128:{code}");
    EXPECT_EQ(label_template_of(request).placeholders, (std::vector<std::string>{"name", "code"}));
    // Adding the field must succeed; the stray brace is refused only when the request is read as a
    // template.
    add_label_field(request, "text", "a { b");
    EXPECT_THROW(label_template_of(request), LabelRequestError);
}

// The JSON reader hands each field over as it comes, the page's own fields among them.
TEST(ReadsJson, EachFieldInOrder) {
    std::vector<std::string> fields;
    // An array calls back once per item under the same name, numbers and booleans arrive as text,
    // and an image arrives decoded. A name such as session is passed on here, whereas the template
    // reader refuses a field it does not know.
    read_label_json(
        R"({"session": "s1", "text": ["a", 2], "image": "aGk=", "bold": false})", "the body",
        [&](const std::string& name, std::string value) { fields.push_back(name + "=" + value); });
    EXPECT_EQ(fields, (std::vector<std::string>{"session=s1", "text=a", "text=2", "image=hi",
                                                "bold=false"}));
}

TEST(ReadsJson, RefusesAnImageOverItsBoundBeforeDecodingIt) {
    // Four base64 letters carry three bytes. For 8 MiB, 8388608 / 3 * 4 rounds down to 11184808
    // letters; 8 more make 11184816, which decode to 8388612 bytes, 4 over the bound. The run of A
    // is valid base64 of whole groups, so size is the only ground for refusal.
    const std::string json =
        R"({"image": ")" + std::string(kMaxLabelImageBytes / 3 * 4 + 8, 'A') + R"("})";
    try {
        read_label_json(json, "the body", [](const std::string&, std::string) {});
        FAIL() << "read";
    } catch (const LabelRequestError& e) {
        EXPECT_TRUE(e.too_large());
        EXPECT_STREQ(e.what(), "image is larger than 8 MiB");
    }
}

}  // namespace
}  // namespace inkless
