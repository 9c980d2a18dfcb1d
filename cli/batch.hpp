// A batch of labels made, checked and handed over one at a time, so that it holds one label
// whatever its length; a row that cannot be made is named by its place ("line 4: ...").
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inkless/inkless.hpp"

namespace inkless::cli {

// A label of the batch could not be made; the message names it first ("line 4: a text on the
// label is empty").
class RowError : public Error {
  public:
    using Error::Error;
};

// Labels of a batch that could not be made, left out with keep_going: one line each, then how
// many of the batch they were.
class BatchError : public Error {
  public:
    using Error::Error;
};

struct Batch {
    std::size_t count = 0;
    // The batch's label `i` (0 to count - 1); raises inkless::Error when it cannot be made.
    std::function<Image(std::size_t i)> make;
    // What a message calls label `i` ("line 4").
    std::function<std::string(std::size_t i)> name;
    // Prints or writes label `i`; errors here end the batch as they are.
    std::function<void(const Image& label, std::size_t i)> use;
};

// Without keep_going every label is first made and let go (a dry pass), and the first that
// cannot be made ends the batch with a RowError before any label is used. With keep_going the
// labels that can be made are used in order, and those that cannot are named together in a
// BatchError once the rest have been used.
void run_batch(const Batch& batch, bool keep_going);

}  // namespace inkless::cli
