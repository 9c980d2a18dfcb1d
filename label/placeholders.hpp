// The placeholder rule, read in one place: a text taken apart into what stays, escaped braces,
// the numbering's placeholders and named ones, so that every fill reads a text alike.
#pragma once

#include <functional>
#include <string_view>

namespace inkless::label {

struct Piece {
    enum class Kind {
        literal,    // characters that stay as they are
        brace,      // {{ or }}: `text` is the one brace it stands for
        numbering,  // {n}, {n:05}, {date}: `text` is what stands between the braces
        name,       // {name}: `text` is the name
        stray,      // a { that opens no placeholder: `text` runs from it to its } or the end
    };
    Kind kind;
    std::string_view text;
    bool closed = true;  // of a stray {: whether a } follows it
};

// Calls `piece` with each piece of `text` in order. After a stray { the reading goes on with
// the character after it.
void read_placeholders(std::string_view text, const std::function<void(const Piece&)>& piece);

}  // namespace inkless::label
