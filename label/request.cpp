// The one reading of a label request: each named field checked against its bounds as it comes,
// then the request turned into the Label the engine draws.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <string>

#include "inkless/inkless.hpp"
#include "label/placeholders.hpp"

namespace inkless {

LabelRequestError::LabelRequestError(const std::string& message, bool too_large)
    : LabelError(message), _too_large(too_large) {}
LabelRequestError::~LabelRequestError() = default;

namespace {

using Kind = LabelRequest::Kind;

constexpr std::size_t kMaxFontName = 100;
constexpr std::size_t kMaxSymbologyName = 32;
constexpr std::size_t kMaxSideDigits = 4;

// Being noreturn, it lets layout_of and alignment end on the refusal without returning a value.
[[noreturn]] void refuse(const std::string& message) { throw LabelRequestError(message, false); }
[[noreturn]] void too_large(const std::string& message) { throw LabelRequestError(message, true); }

std::string lower(std::string_view text) {
    std::string out(text);
    // Taken as unsigned char, since tolower is undefined for the negative values that UTF-8 bytes
    // give where char is signed.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Text lines after the first of a block join it; anything else starts an element.
void push(LabelRequest& request, LabelRequest::Element element) {
    const bool joins_text = element.kind == Kind::text && !request.elements.empty() &&
                            request.elements.back().kind == Kind::text;
    if (!joins_text) {
        // Counts runs of text, not entries: text, text, qr, text makes three elements. The count
        // is taken before the new entry goes in, so a full label refuses whatever would start
        // another element, while a joining line skips this check.
        std::size_t blocks = 0;
        for (std::size_t i = 0; i < request.elements.size(); ++i) {
            const bool joined = request.elements[i].kind == Kind::text && i > 0 &&
                                request.elements[i - 1].kind == Kind::text;
            if (!joined) ++blocks;
        }
        if (blocks >= kMaxLabelElements) {
            too_large("a label holds at most " + std::to_string(kMaxLabelElements) + " elements");
        }
    }
    request.elements.push_back(std::move(element));
}

void add_text(LabelRequest& request, std::string text) {
    // A field may hold several lines (a text box's); CR LF ends a line as LF does.
    std::erase(text, '\r');
    if (text.empty()) return;
    // Both limits cover the request as a whole, so the texts of earlier fields count again here,
    // whatever codes or pictures lie between them.
    std::size_t bytes = text.size(), lines = 0;
    for (const auto& e : request.elements) {
        if (e.kind != Kind::text) continue;
        bytes += e.value.size();
        ++lines;
    }
    if (bytes > kMaxLabelTextBytes) {
        too_large("the text is longer than " + std::to_string(kMaxLabelTextBytes) + " bytes");
    }
    // The <= lets a closing newline give one more, empty line: `a\n` becomes `a` and an empty
    // string. On the last line find returns npos, which min turns into the text's length.
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        if (++lines > kMaxLabelLines) {
            too_large("the text has more than " + std::to_string(kMaxLabelLines) + " lines");
        }
        push(request, {Kind::text, text.substr(start, end - start), {}});
        start = end + 1;
    }
}

// Empty data adds nothing and is no error, so a code field left blank is skipped. The type is
// checked only for its length here.
void add_code(LabelRequest& request, std::string symbology, std::string data) {
    if (data.empty()) return;
    if (data.size() > kMaxLabelCodeBytes) {
        too_large("a code's data is longer than " + std::to_string(kMaxLabelCodeBytes) + " bytes");
    }
    if (symbology.size() > kMaxSymbologyName) refuse("unknown code type");
    // The comparison is exact: qr:DATA in a barcode field becomes Kind::qr too, while QR stays a
    // barcode. label_of builds a LabelCode from either kind in the same way.
    const Kind kind = symbology == "qr" ? Kind::qr : Kind::barcode;
    push(request, {kind, std::move(data), std::move(symbology)});
}

void set_copies(LabelRequest& request, std::string_view text) {
    int copies = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), copies);
    // from_chars stops at the first character that doesn't fit, so 3x parses as 3 and it is the
    // end check that refuses it. A number too big for int comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || copies < 1 ||
        copies > kMaxLabelCopies) {
        refuse("copies is a number from 1 to " + std::to_string(kMaxLabelCopies));
    }
    request.copies = copies;
}

bool yes(std::string_view value) {
    // Any other value, an empty or misspelt one included, means no rather than a refusal.
    const std::string v = lower(value);
    return v == "on" || v == "true" || v == "1" || v == "yes";
}

// A whole number from `low` to `high`, or the refusal `message`.
long whole_number(std::string_view text, long low, long high, const std::string& message) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        refuse(message);
    }
    return value;
}

LabelLayout layout_of(std::string_view name) {
    if (name == "row") return LabelLayout::row;
    if (name == "column") return LabelLayout::column;
    if (name == "auto" || name.empty()) return LabelLayout::automatic;
    refuse("layout is auto, row or column");
}

double font_size_of(std::string_view text) {
    // Points with a fraction at most: "8", "10.5".
    double value = 0;
    // The fixed format leaves an exponent unread: 1e1 stops at the e and fails the end check.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0 ||
        value > kMaxLabelFontSize) {
        refuse("font_size is a size in points, more than 0 and at most 200");
    }
    return value;
}

TextAlign alignment(std::string_view name) {
    if (name == "left") return TextAlign::left;
    if (name == "right") return TextAlign::right;
    if (name == "center" || name.empty()) return TextAlign::center;
    refuse("align is left, center or right");
}

}  // namespace

// Returns false for an unknown name; a bad value throws instead. Text, codes and pictures add up
// in the order they come, while a repeated setting replaces the earlier one. An empty value
// changes nothing for content, size, font and font_size, picks automatic layout or centered text,
// turns a switch off, and is refused for copies, count and start.
bool add_label_field(LabelRequest& request, std::string_view name, std::string value) {
    if (name == "text") {
        add_text(request, std::move(value));
    } else if (name == "qr") {
        add_code(request, "qr", std::move(value));
    } else if (name == "barcode") {
        if (value.empty()) return true;
        const auto colon = value.find(':');
        // The first colon splits, so the data may hold more of them: code128:A:B is type code128
        // with data A:B. A value that starts with a colon has no type and is refused.
        if (colon == std::string::npos || colon == 0) {
            refuse(
                "barcode is TYPE:DATA, such as code128:ABC-123 (a type from inkless-label "
                "--help)");
        }
        add_code(request, value.substr(0, colon), value.substr(colon + 1));
    } else if (name == "image") {
        if (!value.empty()) push(request, {Kind::image, std::move(value), {}});
    } else if (name == "size") {
        if (value.empty()) return true;
        // Called for its refusal alone: a bad size fails as the field comes, but the text itself
        // is kept and label_of reads it again.
        read_label_size(value);
        request.size = std::move(value);
    } else if (name == "copies") {
        set_copies(request, value);
    } else if (name == "font") {
        if (value.size() > kMaxFontName) refuse("font names a font family");
        if (!value.empty()) request.font = std::move(value);
    } else if (name == "bold") {
        request.bold = yes(value);
    } else if (name == "code_text") {
        request.code_text = yes(value);
    } else if (name == "frame") {
        request.frame = yes(value);
    } else if (name == "invert") {
        request.invert = yes(value);
    } else if (name == "font_size") {
        if (!value.empty()) request.font_size = font_size_of(value);
    } else if (name == "layout") {
        request.layout = layout_of(value);
    } else if (name == "count") {
        request.count = static_cast<int>(whole_number(
            value, 1, kMaxLabelCount,
            "count is a number of labels from 1 to " + std::to_string(kMaxLabelCount)));
    } else if (name == "start") {
        request.start = whole_number(
            value, 0, kMaxLabelStart,
            "start is the first label's number, from 0 to " + std::to_string(kMaxLabelStart));
    } else if (name == "align") {
        request.align = alignment(value);
    } else {
        return false;
    }
    return true;
}

Label read_label_size(std::string_view text) {
    const auto x = text.find_first_of("xX");
    Label label;
    const auto parse = [](std::string_view digits, int& value) {
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The digit limit counts leading zeros: 0040 is 40, 00040 is refused, and 9999 is the
        // largest side. Zero and negative numbers fail the last test.
        return !digits.empty() && digits.size() <= kMaxSideDigits && error == std::errc() &&
               end == digits.data() + digits.size() && value > 0;
    };
    // The npos test has to come first: npos + 1 wraps to 0, so without it a plain 40 would pass as
    // 40x40.
    if (x == std::string_view::npos || !parse(text.substr(0, x), label.width_mm) ||
        !parse(text.substr(x + 1), label.height_mm)) {
        refuse("size is WIDTHxHEIGHT in mm, such as 40x12");
    }
    return label;
}

Label label_of(const LabelRequest& request, const Label& blank, const LabelPictureSource& picture,
               const LabelFill& fill) {
    if (request.elements.empty()) throw LabelError("a label needs a text, a code or a picture");
    // A size in the request starts from a fresh Label, so nothing of the blank carries over.
    // Without one the blank is copied, and its elements, layout and frame are then replaced.
    Label label = request.size ? read_label_size(*request.size) : blank;
    label.elements.clear();
    label.layout = request.layout;
    label.frame = request.frame;
    LabelText style;
    style.font = request.font;
    style.bold = request.bold;
    style.align = request.align;
    style.size_pt = request.font_size;
    style.invert = request.invert;
    const auto filled = [&](const std::string& text) { return fill ? fill(text) : text; };
    bool in_text = false;
    for (const auto& element : request.elements) {
        switch (element.kind) {
            case Kind::text:
                // A request's lines make one block until another element comes between them,
                // whatever the label held before.
                if (in_text) {
                    add_text_line(label, filled(element.value), style);
                } else {
                    LabelText block = style;
                    block.lines = {filled(element.value)};
                    label.elements.emplace_back(std::move(block));
                }
                break;
            case Kind::qr:
            case Kind::barcode:
                label.elements.emplace_back(
                    LabelCode{element.symbology, filled(element.value), request.code_text});
                break;
            case Kind::image:
                // The element's value goes to the source unfilled, and the source is asked anew
                // for each label: a count of 3 asks three times per picture.
                label.elements.emplace_back(LabelPicture{picture(element.value)});
                break;
        }
        in_text = element.kind == Kind::text;
    }
    return label;
}

std::string fill_numbering(const std::string& text, long n, const std::string& date) {
    using PieceKind = label::Piece::Kind;
    std::string out;
    label::read_placeholders(text, [&](const label::Piece& piece) {
        switch (piece.kind) {
            case PieceKind::literal:
            case PieceKind::brace:
                out += piece.text;
                break;
            case PieceKind::numbering:
                if (piece.text == "date") {
                    out += date;
                } else {
                    // {n:05}: zero-padded to the digits named.
                    std::string value = std::to_string(n);
                    // {n:05} gives '5' - '0' = 5, so 42 becomes 00042; a plain {n} gives 0 and no
                    // padding.
                    const std::size_t width =
                        piece.text.size() == 4 ? static_cast<std::size_t>(piece.text[3] - '0') : 0;
                    // A number longer than the width is kept whole; without the comparison the
                    // unsigned subtraction would wrap.
                    if (value.size() < width) value.insert(0, width - value.size(), '0');
                    out += value;
                }
                break;
            case PieceKind::name:
                // Nothing here gives names their values: the placeholder stays as written.
                out += '{';
                out += piece.text;
                out += '}';
                break;
            case PieceKind::stray:
                // The brace alone, not piece.text: the characters after it come again as pieces of
                // their own, so {a b} would otherwise put out `a b}` twice.
                out += '{';
                break;
        }
    });
    return out;
}

std::string today_iso() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The day is that of the local time zone, and localtime_r fills our own struct rather than the
    // library's shared one.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::vector<Label> labels_of(const LabelRequest& request, const Label& blank,
                             const LabelPictureSource& picture, const LabelFill& fill) {
    // Read once before the loop, so labels made across midnight carry the same date.
    const std::string date = today_iso();
    std::vector<Label> labels;
    // A start of 10 and a count of 3 number the labels 10, 11 and 12. request.copies plays no part
    // here or in label_of, so the caller has to apply it.
    for (int i = 0; i < request.count; ++i) {
        const long n = request.start + i;
        labels.push_back(label_of(request, blank, picture, [&](const std::string& text) {
            const std::string numbered = fill_numbering(text, n, date);
            return fill ? fill(numbered) : numbered;
        }));
    }
    return labels;
}

}  // namespace inkless
