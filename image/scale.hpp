// Scaling an image to a room of a given size, for pictures placed on a label.
#pragma once

#include "inkless/inkless.hpp"

namespace inkless {

// `image` scaled up or down, keeping its proportions, to the largest size that fits within
// `width` x `height` pixels (at least 1 x 1), as 8-bit gray.
Image scaled_to_fit(const Image& image, int width, int height);

}  // namespace inkless
