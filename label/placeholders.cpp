/*
 * Splits a text in one left-to-right pass and hands each piece to a callback without copying, as
 * every piece is a view into the caller's text. Plain characters, a lone } among them, gather into
 * a run that goes out just before the next brace pair, placeholder or stray {, or at the end, so
 * pieces arrive in order. An unfit { costs only itself, so a placeholder further on is still
 * found.
 */
#include "label/placeholders.hpp"

#include "inkless/inkless.hpp"

namespace inkless::label {

namespace {

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

bool numbering(std::string_view inner) {
    return inner == "n" || inner == "date" ||
           (inner.size() == 4 && inner.starts_with("n:0") && inner[3] >= '1' && inner[3] <= '9');
}

bool name(std::string_view inner) {
    if (inner.empty() || inner.size() > kMaxPlaceholderName || !letter(inner.front())) {
        return false;
    }
    for (const char c : inner) {
        if (!letter(c) && !digit(c) && c != '.' && c != '-') return false;
    }
    return true;
}

}  // namespace

void read_placeholders(std::string_view text, const std::function<void(const Piece&)>& piece) {
    using Kind = Piece::Kind;
    std::size_t literal = 0;  // where the characters not yet handed over begin
    // Leaves `literal` where it is: the caller moves it past what it hands over next.
    const auto flush = [&](std::size_t end) {
        if (end > literal) piece({Kind::literal, text.substr(literal, end - literal)});
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '{' && c != '}') continue;
        if (i + 1 < text.size() && text[i + 1] == c) {
            flush(i);
            piece({Kind::brace, text.substr(i, 1)});
            literal = ++i + 1;
            continue;
        }
        if (c == '}') continue;  // a lone } is a character like any other
        flush(i);
        const auto close = text.find('}', i + 1);
        if (close == std::string_view::npos) {
            piece({Kind::stray, text.substr(i), false});
            literal = i + 1;
            continue;
        }
        const std::string_view inner = text.substr(i + 1, close - i - 1);
        // Tested before name(), which would accept n and date as well.
        if (numbering(inner)) {
            piece({Kind::numbering, inner});
        } else if (name(inner)) {
            piece({Kind::name, inner});
        } else {
            piece({Kind::stray, text.substr(i, close - i + 1)});
            // In `{a b {n}` the first { is stray, yet the {n} inside its text is still read.
            literal = i + 1;
            continue;
        }
        literal = close + 1;
        i = close;
    }
    flush(text.size());
}

}  // namespace inkless::label
