// Label requests written as JSON, and templates: such a request whose texts and codes hold
// {name} placeholders, filled by name. Every byte may come from a client, so the reading is
// bounded before anything is parsed and every refusal says what is wrong.
#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "inkless/inkless.hpp"
#include "label/placeholders.hpp"

namespace inkless {

namespace {

using Kind = LabelRequest::Kind;

// A label's fields are an object of scalars and arrays of them: nothing nests deeper.
constexpr std::size_t kMaxJsonDepth = 2;
// How much of a client's name or text a message quotes.
constexpr std::size_t kQuoted = 64;

[[noreturn]] void refuse(const std::string& message) { throw LabelRequestError(message, false); }
[[noreturn]] void too_large(const std::string& message) { throw LabelRequestError(message, true); }

// Appended piece by piece: gcc 12's -Wrestrict takes "x" + a string made in place for an
// overlapping copy when optimising.
std::string in_quotes(std::string_view text) {
    std::string quoted = "\"";
    quoted += text.substr(0, kQuoted);
    quoted += text.size() > kQuoted ? "...\"" : "\"";
    return quoted;
}

// The deepest nesting of arrays and objects in a JSON text, looked at before it is parsed so
// that a deep one costs nothing.
std::size_t json_depth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::string scalar(const std::string& name, const nlohmann::ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return value.dump();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    refuse(name + " is a string");
}

// RFC 4648 base64; line breaks and spaces between the groups are passed over, as mail and
// `base64` wrap it.
std::string base64_decoded(std::string_view text) {
    static constexpr auto kValues = [] {
        std::array<signed char, 256> values{};
        values.fill(-1);
        const std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i) {
            values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        }
        return values;
    }();
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned bits = 0;
    int held = 0, padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        const int value = kValues[static_cast<unsigned char>(c)];
        if (c == '=') {
            ++padding;
            continue;
        }
        if (value < 0 || padding > 0) refuse("image is the image file's bytes in base64");
        bits = (bits << 6) | static_cast<unsigned>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xff);
        }
    }
    // What is left over is the padding's zero bits: at most one pair of '=' for it.
    if (padding > 2 || held >= 6) refuse("image is the image file's bytes in base64");
    return out;
}

// The fields a label takes, for a refusal of one it does not.
constexpr const char* kLabelFields =
    "text, qr, barcode, image, size, copies, count, start, font, font_size, bold, align, "
    "layout, code_text, frame and invert";

bool filled_in(Kind kind) { return kind != Kind::image; }

}  // namespace

void read_label_json(std::string_view json, std::string_view what, const LabelJsonField& field) {
    const std::string document_name(what);
    if (json_depth(json) > kMaxJsonDepth) {
        refuse(document_name + " nests deeper than a label's fields");
    }
    nlohmann::ordered_json document;
    try {
        document = nlohmann::ordered_json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        refuse(document_name + " cannot be read: " + e.what());
    }
    if (!document.is_object()) refuse(document_name + " is an object of a label's fields");
    for (const auto& [name, value] : document.items()) {
        if (name == "image") {
            if (!value.is_string()) refuse("image is a base64 string");
            const auto& text = value.get_ref<const std::string&>();
            if (text.size() > kMaxLabelImageBytes / 3 * 4 + 4) {
                too_large("image is larger than " + std::to_string(kMaxLabelImageBytes >> 20) +
                          " MiB");
            }
            field(name, base64_decoded(text));
        } else if ((name == "text" || name == "qr" || name == "barcode") && value.is_array()) {
            for (const auto& item : value) field(name, scalar(name, item));
        } else {
            field(name, scalar(name, value));
        }
    }
}

LabelTemplate label_template_of(LabelRequest request) {
    using PieceKind = label::Piece::Kind;
    LabelTemplate result;
    for (const auto& element : request.elements) {
        if (!filled_in(element.kind)) continue;
        label::read_placeholders(element.value, [&](const label::Piece& piece) {
            if (piece.kind == PieceKind::stray) {
                if (!piece.closed) {
                    refuse(in_quotes(element.value) + ": a { without its }: write {{ for a brace");
                }
                refuse(in_quotes(piece.text) +
                       " is no placeholder: a name is a letter or _, then letters, digits, _, . "
                       "or - (" +
                       std::to_string(kMaxPlaceholderName) + " at most); write {{ for a brace");
            }
            if (piece.kind != PieceKind::name) return;
            if (std::ranges::find(result.placeholders, piece.text) != result.placeholders.end()) {
                return;
            }
            if (result.placeholders.size() == kMaxPlaceholders) {
                too_large("a template has at most " + std::to_string(kMaxPlaceholders) +
                          " placeholders");
            }
            result.placeholders.emplace_back(piece.text);
        });
    }
    result.request = std::move(request);
    return result;
}

LabelTemplate read_label_template(std::string_view json) {
    if (json.size() > kMaxLabelTemplateBytes) {
        too_large("a template is at most " + std::to_string(kMaxLabelTemplateBytes >> 20) + " MiB");
    }
    LabelRequest request;
    read_label_json(json, "the template", [&](const std::string& name, std::string value) {
        if (!add_label_field(request, name, std::move(value))) {
            refuse("unknown field " + in_quotes(name) + ": a label takes " + kLabelFields);
        }
    });
    if (request.elements.empty()) refuse("the template has no text, code or picture");
    return label_template_of(std::move(request));
}

LabelRequest fill_label_template(const LabelTemplate& label_template, const LabelValues& values) {
    using PieceKind = label::Piece::Kind;
    LabelRequest request = label_template.request;
    std::size_t text_bytes = 0;
    for (auto& element : request.elements) {
        if (!filled_in(element.kind)) continue;
        std::string out;
        label::read_placeholders(element.value, [&](const label::Piece& piece) {
            switch (piece.kind) {
                case PieceKind::literal:
                    out += piece.text;
                    break;
                case PieceKind::brace:
                case PieceKind::numbering:
                    // Left for the numbering, the rule's last step, as they were written.
                    if (piece.kind == PieceKind::brace) {
                        out.append(2, piece.text[0]);
                    } else {
                        out += '{';
                        out += piece.text;
                        out += '}';
                    }
                    break;
                case PieceKind::name: {
                    const auto value = values(piece.text);
                    if (!value) refuse("no value for {" + std::string(piece.text) + "}");
                    // A value's braces are its own characters, never placeholders.
                    for (const char c : *value) {
                        out += c;
                        if (c == '{' || c == '}') out += c;
                    }
                    break;
                }
                case PieceKind::stray:
                    refuse(in_quotes(element.value) + ": a { that opens no placeholder");
            }
        });
        if (element.kind == Kind::text) {
            text_bytes += out.size();
            if (text_bytes > kMaxLabelTextBytes) {
                too_large("the text is longer than " + std::to_string(kMaxLabelTextBytes) +
                          " bytes");
            }
        } else if (out.size() > kMaxLabelCodeBytes) {
            too_large("a code's data is longer than " + std::to_string(kMaxLabelCodeBytes) +
                      " bytes");
        }
        element.value = std::move(out);
    }
    return request;
}

}  // namespace inkless
