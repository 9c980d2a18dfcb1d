// One line of the state file PAPPL writes: a word, then attributes name="value" with \ before
// each \ or " of a value. Read by that syntax, never by searching the text, so that a value
// holding `name="` or ` state=` is only ever its own value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inkless::app {

struct StateLine {
    std::string word;  // "Job", "<Printer", "DNSSDName" ...
    std::vector<std::pair<std::string, std::string>> attributes;  // in the file's order

    // The value of attribute `name`; absent when the line has none.
    std::optional<std::string> value(std::string_view name) const;
    // Sets `name` to `value` (added at the end when it is new); an absent value removes it.
    void set(std::string_view name, std::optional<std::string> value);
};

// The line's word and attributes; absent when the attributes do not follow the syntax (a quote
// left open, a name without =).
std::optional<StateLine> parse_state_line(std::string_view line);

// The line as PAPPL writes it: every value quoted, \ and " escaped.
std::string format_state_line(const StateLine& line);

// The first line of a state file whose values are written with %, line breaks and other control
// characters as %XX.
inline constexpr std::string_view kValuesEscaped = "ValuesEscaped";

// `value` of a file that opens with kValuesEscaped, its %XX undone (never to a NUL).
std::string unescaped_state_value(std::string_view value);

// The whole of `text` as a number from 0 to `max`; absent otherwise.
std::optional<unsigned long long> state_number(std::string_view text, unsigned long long max);

}  // namespace inkless::app
