/*
 * Turns one line of the state file into a word and its name=value attributes, lets callers read or
 * change them, and writes the line back. Parsing undoes the backslash escapes and formatting puts
 * them back, so attributes hold the text without them in between. Percent escapes and the check of
 * numbers are separate steps, left to the caller.
 */
#include "printer-app/state_line.hpp"

#include <algorithm>
#include <charconv>

namespace inkless::app {

// The first attribute of that name wins. An absent one gives nullopt, one present but empty an
// empty string.
std::optional<std::string> StateLine::value(std::string_view name) const {
    for (const auto& [key, text] : attributes) {
        if (key == name) return text;
    }
    return std::nullopt;
}

// No text removes the attribute; otherwise a known name keeps its place in the line and a new one
// goes to the end.
void StateLine::set(std::string_view name, std::optional<std::string> text) {
    const auto at =
        std::ranges::find_if(attributes, [&](const auto& a) { return a.first == name; });
    if (!text) {
        if (at != attributes.end()) attributes.erase(at);
    } else if (at != attributes.end()) {
        at->second = std::move(*text);
    } else {
        attributes.emplace_back(std::string(name), std::move(*text));
    }
}

std::optional<StateLine> parse_state_line(std::string_view line) {
    StateLine parsed;
    const auto space = line.find(' ');
    parsed.word = std::string(line.substr(0, space));
    if (space == std::string_view::npos) return parsed;
    std::string_view rest = line.substr(space + 1);
    // "<Printer ...>" closes its attributes with the >.
    if (parsed.word.starts_with('<') && rest.ends_with('>')) rest.remove_suffix(1);
    std::size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == ' ') {
            ++i;
            continue;
        }
        const auto equals = rest.find('=', i);
        if (equals == std::string_view::npos) return std::nullopt;
        std::string name(rest.substr(i, equals - i));
        // A word without its own = runs into the next name: in foo id=1 the name reads "foo id",
        // and its space refuses the line.
        if (name.empty() || name.find_first_of(" \"\\") != std::string::npos) return std::nullopt;
        i = equals + 1;
        std::string value;
        if (i < rest.size() && rest[i] == '"') {
            bool closed = false;
            for (++i; i < rest.size(); ++i) {
                // The character after a backslash is taken as it is, so an escaped quote does not
                // end the value.
                if (rest[i] == '\\' && i + 1 < rest.size()) {
                    value += rest[++i];
                } else if (rest[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    value += rest[i];
                }
            }
            if (!closed) return std::nullopt;
            // Text straight after the closing quote, as in id="1"x, refuses the line.
            if (i < rest.size() && rest[i] != ' ') return std::nullopt;
        } else {
            const auto end = std::min(rest.find(' ', i), rest.size());
            value = std::string(rest.substr(i, end - i));
            i = end;
        }
        parsed.attributes.emplace_back(std::move(name), std::move(value));
    }
    return parsed;
}

std::string format_state_line(const StateLine& line) {
    std::string out = line.word;
    for (const auto& [name, value] : line.attributes) {
        // Quotes are written even where the line had none: id=3 comes back as id="3".
        out += " " + name + "=\"";
        for (const char c : value) {
            if (c == '\\' || c == '"') out += '\\';
            out += c;
        }
        out += '"';
    }
    if (line.word.starts_with('<')) out += '>';
    return out;
}

std::string unescaped_state_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        unsigned byte = 0;
        // Both digits must be hex and the byte not zero: a%20b gives "a b", while %00 and %zz stay
        // as written.
        if (value[i] == '%' && i + 2 < value.size() &&
            std::from_chars(value.data() + i + 1, value.data() + i + 3, byte, 16).ptr ==
                value.data() + i + 3 &&
            byte != 0) {
            out += static_cast<char>(byte);
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::optional<unsigned long long> state_number(std::string_view text, unsigned long long max) {
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: 12x stops short of the end, and -1 does not parse as
    // unsigned.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace inkless::app
