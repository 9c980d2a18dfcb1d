// The label page's and endpoint's fields as clients send them: form-encoded, multipart, JSON
// and queries read to the same fields, in the order sent, and whatever breaks a bound or cannot
// be read is refused with its status and a message.
#include "printer-app/label_fields.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.hpp"

namespace inkless::app {
namespace {

using Kind = LabelField::Kind;

// The elements as "kind:symbology:value" strings, for one comparison per case.
std::vector<std::string> shown(const LabelFields& fields) {
    std::vector<std::string> out;
    for (const auto& field : fields.elements) {
        // The last arm takes whatever is not text, qr or barcode, so a kind added to LabelField
        // would show up here as "image" until it gets an arm of its own.
        const char* kind = field.kind == Kind::text      ? "text"
                           : field.kind == Kind::qr      ? "qr"
                           : field.kind == Kind::barcode ? "barcode"
                                                         : "image";
        // The symbology stands between two colons even when it is empty, hence "text::Hi" for a
        // text. The value comes last because it may hold colons itself: "barcode:code128:A:B" is
        // symbology code128 with the value A:B.
        out.push_back(std::string(kind) + ":" + field.symbology + ":" + field.value);
    }
    return out;
}

// Builds a multipart body by joining the parts in the order given. Names and values go in raw,
// without escaping, so a value must not hold a line break followed by two hyphens and the whole
// boundary, or the part would end there. The boundary passed must also be the one in the content
// type the case sends.
std::string multipart(const std::vector<std::pair<std::string, std::string>>& parts,
                      const std::string& boundary = "XyZ") {
    std::string body;
    for (const auto& [name, value] : parts) {
        // A delimiter line is the boundary with two hyphens in front; the boundary parameter of
        // the content type is written without them.
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
        if (name == "image") body += "; filename=\"logo.png\"\r\nContent-Type: image/png";
        // The backslashes are doubled for C++ alone: the header sent holds C:\stock\boxes.csv, a
        // full path as some clients send it. The cases that expect "boxes.csv" in a message rely
        // on the folders being cut off at backslashes.
        if (name == "csv") body += "; filename=\"C:\\stock\\boxes.csv\"\r\nContent-Type: text/csv";
        // The empty line ends the part's headers. The line break after the value belongs to the
        // next delimiter and is not part of the value, so "Hi" is read back without it.
        body += "\r\n\r\n" + value + "\r\n";
    }
    // Two more hyphens after the boundary mark the end of the body. A body without this closing
    // line counts as cut short, which MultipartCutShort checks with a body written by hand.
    return body + "--" + boundary + "--\r\n";
}

constexpr const char* kForm = "application/x-www-form-urlencoded";
// The boundary here has to stay equal to the default argument of multipart(), since most cases
// pair the two without naming it.
constexpr const char* kMultipart = "multipart/form-data; boundary=XyZ";
constexpr const char* kJson = "application/json";

struct Readable {
    const char* name;
    std::string content_type;
    std::string body;
    // Expected elements in the form shown() gives. An empty list means that the body is accepted
    // and yields no element, which is different from being refused.
    std::vector<std::string> elements;
};

class ReadsFields : public ::testing::TestWithParam<Readable> {};

// The whole lists are compared, so an element that is missing, added or out of order fails the
// case. A RequestError is not caught here and fails it too.
TEST_P(ReadsFields, InTheOrderSent) {
    const Readable& c = GetParam();
    EXPECT_EQ(shown(read_label_fields(c.content_type, c.body)), c.elements);
}

// An image part holds any bytes, a boundary's look-alikes among them.
const std::string kImageBytes = std::string("\x89PNG\r\n\x1a\n\0\r\n--Xy\r\n-", 19);

// Escapes are decoded after the body is split: a%26b%3D%zz stays one value, a&b=%zz, and the
// malformed %zz is kept as sent. An encoded line break splits one text field into two elements, as
// JSON's \n does. A code_type goes with the code_data that follows it, and a pair without data
// gives no element. The image bytes are built with an explicit length, because a zero byte among
// them would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ReadsFields,
    ::testing::Values(
        Readable{"FormDecoded",
                 kForm,
                 "text=Hello+World&qr=a%26b%3D%zz",
                 {"text::Hello World", "qr:qr:a&b=%zz"}},
        Readable{"FormLinesAndBarcode",
                 kForm,
                 "text=one&text=two%0D%0Athree&barcode=code128:A:B",
                 {"text::one", "text::two", "text::three", "barcode:code128:A:B"}},
        Readable{"PageCodeFields",
                 kForm,
                 "code_type=ean13&code_data=400638133393&text=",
                 {"barcode:ean13:400638133393"}},
        Readable{"PageTwoCodes",
                 kForm,
                 "text=Flour&code_type=ean13&code_data=400638133393&code_type=qr&code_data=x",
                 {"text::Flour", "barcode:ean13:400638133393", "qr:qr:x"}},
        Readable{
            "EmptyFieldsLeftOut", kForm, "text=&qr=&code_data=&image=&size=&&MAX_FILE_SIZE=1", {}},
        Readable{"JsonOrderKept",
                 kJson,
                 R"({"qr": "https://example.com", "text": ["A", "B\nC"], "copies": 3})",
                 {"qr:qr:https://example.com", "text::A", "text::B", "text::C"}},
        Readable{"JsonImageBase64", kJson, R"({"image": "aGVsbG8="})", {"image::hello"}},
        Readable{"MultipartImageBytes",
                 kMultipart,
                 multipart({{"text", "Hi"}, {"image", kImageBytes}, {"qr", "x"}}),
                 {"text::Hi", "image::" + kImageBytes, "qr:qr:x"}},
        Readable{"MultipartQuotedBoundary",
                 "multipart/form-data; boundary=\"a b\"",
                 multipart({{"text", "Hi"}}, "a b"),
                 {"text::Hi"}}),
    inkless::testing::CaseName());

// Reads the same settings through form, JSON, query and multipart bodies, so that a field handled
// in one encoding but forgotten in another shows up.
TEST(LabelFields, SettingsFromEachEncoding) {
    const LabelFields form = read_label_fields(
        kForm, "text=x&size=50x14&copies=4&font=Serif&bold=on&align=left&session=abc&action=print");
    // Session and action are read beside the label's settings and do not become elements.
    EXPECT_EQ(form.size, "50x14");
    EXPECT_EQ(form.copies, 4);
    EXPECT_EQ(form.font, "Serif");
    EXPECT_TRUE(form.bold);
    EXPECT_EQ(form.align, TextAlign::left);
    EXPECT_EQ(form.session, "abc");
    EXPECT_EQ(form.action, "print");
    // The flag records which encoding the request came in; the JSON body below sets it.
    EXPECT_FALSE(form.json);

    // The media type is matched without regard to case and with its charset parameter set aside.
    // The copies are sent as the string "2" on purpose: a number in quotes is read like a bare
    // one.
    const LabelFields json =
        read_label_fields("Application/JSON; charset=utf-8",
                          R"({"text": "x", "bold": true, "copies": "2", "align": "right"})");
    EXPECT_TRUE(json.json);
    EXPECT_TRUE(json.bold);
    EXPECT_EQ(json.copies, 2);
    EXPECT_EQ(json.align, TextAlign::right);
    // A setting that was not sent is left empty rather than refused.
    EXPECT_EQ(json.session, "");

    // The everyday label's settings, the same in each encoding.
    const auto everyday = [](const LabelFields& f) {
        // One set of checks serves the four calls below, so a setting added here has to be added
        // to all four bodies as well.
        EXPECT_EQ(f.layout, LabelLayout::column);
        // 12.5 has an exact binary form, so the comparison does not depend on how the decimal text
        // is rounded.
        EXPECT_DOUBLE_EQ(f.font_size, 12.5);
        EXPECT_TRUE(f.code_text);
        EXPECT_TRUE(f.frame);
        EXPECT_TRUE(f.invert);
        EXPECT_EQ(f.count, 3);
        EXPECT_EQ(f.start, 7);
    };
    // A form sends a switch as "on", the value a browser gives a ticked checkbox that has no value
    // of its own.
    everyday(read_label_fields(kForm,
                               "text=x&layout=column&font_size=12.5&code_text=on&frame=on&"
                               "invert=on&count=3&start=7"));
    // JSON sends real booleans and numbers, where the other encodings have text for everything.
    everyday(read_label_fields(kJson, R"({"text": "x", "layout": "column", "font_size": 12.5,
        "code_text": true, "frame": true, "invert": true, "count": 3, "start": 7})"));
    // The query spells its switches 1, yes and true, so this one call covers three more ways of
    // turning a switch on.
    everyday(read_label_query(
        "text=x&layout=column&font_size=12.5&code_text=1&frame=yes&invert=true&count=3&start=7"));
    everyday(read_label_fields(kMultipart, multipart({{"text", "x"},
                                                      {"layout", "column"},
                                                      {"font_size", "12.5"},
                                                      {"code_text", "on"},
                                                      {"frame", "on"},
                                                      {"invert", "on"},
                                                      {"count", "3"},
                                                      {"start", "7"}})));

    const LabelFields query = read_label_query("text=a%20b&qr=q&size=40x12");
    EXPECT_EQ(shown(query), (std::vector<std::string>{"text::a b", "qr:qr:q"}));
    EXPECT_EQ(query.size, "40x12");
}

std::string csv_of_rows(std::size_t rows) {
    std::string text = "name\n";
    for (std::size_t i = 0; i < rows; ++i) text += "Box " + std::to_string(i) + "\n";
    return text;
}

// A CSV file, a label a row, sent as a multipart file, a JSON string or a form field: its rows
// and their lines as the library reads them, named in messages by the file's own name (without
// its folders) where the client gave one; {n} is no column but the row's number.
TEST(LabelFields, CsvRowsFromEachEncoding) {
    const std::string csv = "name\nScrews\n\"Nuts\nM4\"\n";
    const struct {
        const char* type;
        std::string body;
        std::string name;
    } cases[] = {
        {kMultipart, multipart({{"text", "{n}. {name}"}, {"csv", csv}}), "boxes.csv"},
        {kJson, R"({"text": "{n}. {name}", "csv": "name\nScrews\n\"Nuts\nM4\"\n"})",
         "the CSV file"},
        {kForm, "text=%7Bn%7D.+%7Bname%7D&csv=name%0AScrews%0A%22Nuts%0AM4%22%0A", "the CSV file"},
    };
    // The three bodies carry the same CSV text. In the JSON case the raw literal leaves \n and \"
    // for the JSON reader to decode, and in the form case %0A and %22 do that work.
    for (const auto& c : cases) {
        const LabelFields fields = read_label_fields(c.type, c.body);
        // This has to be an ASSERT, because the lines below reach into rows.
        ASSERT_TRUE(fields.rows) << c.type;
        // Only the multipart case carries a file name; the other two fall back to "the CSV file",
        // the words used for it in messages.
        EXPECT_EQ(fields.rows->name, c.name);
        EXPECT_EQ(fields.rows->rows,
                  (std::vector<std::vector<std::string>>{{"Screws"}, {"Nuts\nM4"}}));
        EXPECT_EQ(fields.rows->lines, (std::vector<std::size_t>{2, 3}));
        // Reading leaves {n} and {name} in the text as they are; the rows are kept beside the
        // elements and not yet filled in.
        EXPECT_EQ(shown(fields), (std::vector<std::string>{"text::{n}. {name}"}));
    }
    // The page's file field left empty is no CSV file.
    EXPECT_FALSE(read_label_fields(kMultipart, multipart({{"text", "x"}, {"csv", ""}})).rows);
}

struct Refused {
    const char* name;
    std::string content_type;
    std::string body;
    // In these cases 400 stands for a field that cannot be read or makes no sense, 413 for most of
    // the bounds on size and number, and 415 for a content type that is not taken.
    int status;
    std::string message;  // a part of it
};

class RefusesFields : public ::testing::TestWithParam<Refused> {};

// Checks the status exactly but the message by a part of it, so wording around that part may
// change. Another type of exception is not caught and fails the case.
TEST_P(RefusesFields, WithStatusAndMessage) {
    const Refused& c = GetParam();
    try {
        read_label_fields(c.content_type, c.body);
        // Reached when nothing was thrown. FAIL records the failure and returns from the test, so
        // the handler below does not run.
        FAIL() << "read without complaint";
    } catch (const RequestError& e) {
        EXPECT_EQ(e.status(), c.status);
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

// Most bound cases go just one past the limit: 2001 bytes of text, 20 line breaks that make 21
// lines, nine elements from five codes and four texts. The size 0x12 is a width of 0 by a height
// of 12, not a hexadecimal number. Copies of 101 give 400 while a count of 101 gives 413.
// CsvTooLarge also holds an overlong field, yet the file's size must be what the message reports.
// JsonNested is far deeper than a reader that recurses without a bound could be expected to
// survive.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RefusesFields,
    ::testing::Values(
        Refused{"UnknownField", kForm, "text=a&colour=red", 400, "Unknown field \"colour\""},
        Refused{"CopiesZero", kForm, "copies=0", 400, "copies is a number from 1 to 100"},
        Refused{"CopiesTooMany", kForm, "copies=101", 400, "from 1 to 100"},
        Refused{"CopiesNotANumber", kForm, "copies=2x", 400, "from 1 to 100"},
        Refused{"LayoutUnknown", kForm, "layout=diagonal", 400, "layout is auto, row or column"},
        Refused{"FontSizeZero", kForm, "font_size=0", 400, "font_size is a size in points"},
        Refused{"CountPastTheServersBound", kForm, "text=a&count=101", 413, "count is at most 100"},
        Refused{"CountNotANumber", kForm, "count=x", 400, "count is a number of labels"},
        Refused{"StartNegative", kForm, "start=-1", 400, "start is the first label's number"},
        Refused{"SizeWithoutHeight", kForm, "size=40", 400, "size is WIDTHxHEIGHT in mm"},
        Refused{"SizeZero", kForm, "size=0x12", 400, "size is WIDTHxHEIGHT"},
        Refused{"AlignUnknown", kForm, "align=justify", 400, "align is left, center or right"},
        Refused{"BarcodeWithoutType", kForm, "barcode=12345", 400, "barcode is TYPE:DATA"},
        Refused{"TextTooLong", kForm, "text=" + std::string(2001, 'a'), 413, "2000 bytes"},
        Refused{"TooManyLines", kForm, "text=" + std::string(20, '\n'), 413, "20 lines"},
        Refused{"TooManyElements", kForm, "qr=1&text=a&qr=2&text=b&qr=3&text=c&qr=4&text=d&qr=5",
                413, "8 elements"},
        Refused{"CodeTooLong", kForm, "qr=" + std::string(3001, '1'), 413, "3000 bytes"},
        Refused{"ImageTooLarge", kMultipart,
                multipart({{"image", std::string(kMaxImageBytes + 1, 'x')}}), 413, "8 MiB"},
        Refused{"BodyTooLarge", kForm, std::string(kMaxLabelBody + 1, 'a'), 413, "12 MiB"},
        Refused{"OtherType", "text/plain", "text=a", 415, "form-encoded, multipart"},
        Refused{"NoBoundary", "multipart/form-data", "--x--", 400, "boundary"},
        Refused{"MultipartCutShort", kMultipart,
                "--XyZ\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nHel", 400,
                "cut short"},
        Refused{"PartWithoutName", kMultipart,
                "--XyZ\r\nContent-Type: text/plain\r\n\r\nx\r\n--XyZ--", 400, "no name"},
        Refused{"JsonMalformed", kJson, R"({"text": )", 400, "The JSON body cannot be read"},
        Refused{"JsonNotAnObject", kJson, R"(["text"])", 400, "an object"},
        Refused{"JsonNested", kJson, std::string(100000, '[') + std::string(100000, ']'), 400,
                "nests deeper"},
        Refused{"JsonObjectAsText", kJson, R"({"text": {"a": 1}})", 400, "text is a string"},
        Refused{"JsonImageNotBase64", kJson, R"({"image": 5})", 400, "base64"},
        Refused{"CsvWithCount", kForm, "text=%7Bname%7D&csv=name%0Aa%0A&count=2", 400,
                "with csv each row is a label, numbered from start."},
        Refused{"CsvMissingColumn", kMultipart,
                multipart({{"text", "{nmae}"}, {"csv", "name,code\nScrews,S1\n"}}), 400,
                "boxes.csv has no column \"nmae\" (its columns: name, code)."},
        Refused{"CsvQuoteNotClosed", kMultipart,
                multipart({{"text", "{name}"}, {"csv", "name\nScrews\n\"Nuts\n"}}), 400,
                "boxes.csv: line 3: a quoted field is not closed."},
        Refused{"CsvTwoFiles", kForm, "text=a&csv=n%0A1%0A&csv=n%0A2%0A", 400, "one CSV file"},
        Refused{"CsvTooManyRows", kMultipart,
                multipart({{"text", "{name}"}, {"csv", csv_of_rows(kMaxCsvRows + 1)}}), 413,
                "boxes.csv: line 1002: more than 1000 labels in one file."},
        Refused{"CsvFieldTooLong", kJson,
                R"({"text": "a", "csv": "n\n)" + std::string(kMaxCsvFieldBytes + 1, 'x') + "\"}",
                413, "the CSV file: line 2: a field longer than 3000 bytes"},
        Refused{"CsvTooLarge", kMultipart,
                multipart({{"csv", "n\n" + std::string(kMaxCsvBytes, 'x') + "\n"}}), 413,
                "boxes.csv: larger than 4 MiB."}),
    inkless::testing::CaseName());

// A request's pictures counted together: those within the bound taken, the one that passes it
// refused with 413 and the bound named, whatever its sides multiply to.
struct Pictures {
    const char* name;
    // Width and height of each picture, in the order taken. A case needs at least one, since the
    // test reads back() without checking.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes;  // the last one refused or not
    bool refused;
};

class CountsPixels : public ::testing::TestWithParam<Pictures> {};

// Takes all pictures but the last outside the try block, so a refusal that comes too early fails
// the case instead of passing for the expected one.
TEST_P(CountsPixels, AgainstTheRequestsBound) {
    const Pictures& c = GetParam();
    // A new budget for each case, as the count runs on from one picture to the next.
    PixelBudget budget;
    // Written as i + 1 < size rather than i < size - 1, which would wrap round for an empty list
    // of unsigned size.
    for (std::size_t i = 0; i + 1 < c.sizes.size(); ++i) {
        budget.take(c.sizes[i].first, c.sizes[i].second);
    }
    // Kept so that both outcomes can be checked: the total grows by exactly the picture's pixels,
    // or stays where it was.
    const std::uint64_t before = budget.taken();
    try {
        budget.take(c.sizes.back().first, c.sizes.back().second);
        // Reached when the picture was taken, so this line fails a case that expected a refusal.
        EXPECT_FALSE(c.refused) << "taken: " << budget.taken();
        EXPECT_EQ(budget.taken(), before + c.sizes.back().first * c.sizes.back().second);
    } catch (const RequestError& e) {
        EXPECT_TRUE(c.refused) << e.what();
        EXPECT_EQ(e.status(), 413);
        EXPECT_NE(std::string(e.what()).find("16 million pixels"), std::string::npos) << e.what();
        EXPECT_EQ(budget.taken(), before);  // a refused picture counts for nothing
    }
}

// The bound itself is still allowed: 4000 x 4000 is 16,000,000, and so are eight pictures of
// 2,000,000. Two of 3000 x 3000 make 18,000,000 and pass it together. OnePixelPastTheRest fills it
// with 15,996,000 + 4,000 and then adds a single pixel. The sides of 2^32 multiply to 2^64, which
// is 0 in 64 bits, so a check on the plain product would let that picture through.
INSTANTIATE_TEST_SUITE_P(
    Requests, CountsPixels,
    ::testing::Values(Pictures{"OneAtTheBound", {{4000, 4000}}, false},
                      Pictures{"OneOverTheBound", {{4001, 4000}}, true},
                      Pictures{"EightThatFillIt",
                               {{1000, 2000},
                                {1000, 2000},
                                {1000, 2000},
                                {1000, 2000},
                                {1000, 2000},
                                {1000, 2000},
                                {1000, 2000},
                                {1000, 2000}},
                               false},
                      Pictures{"TwoThatPassItTogether", {{3000, 3000}, {3000, 3000}}, true},
                      Pictures{"OnePixelPastTheRest", {{4000, 3999}, {4000, 1}, {1, 1}}, true},
                      Pictures{"Empty", {{0, 0}, {4000, 4000}}, false},
                      Pictures{"SidesWhoseProductWraps", {{1ULL << 32, 1ULL << 32}}, true},
                      Pictures{"OneLongSide", {{1, kMaxRequestPixels + 1}}, true},
                      Pictures{"FortyMillion", {{8000, 5000}}, true}),
    inkless::testing::CaseName());

}  // namespace
}  // namespace inkless::app
