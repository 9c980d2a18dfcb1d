#include "image/luma.hpp"

namespace inkless {

#if defined(__x86_64__)
// Three-byte pixels vectorise only with byte shuffles, which the x86-64 baseline lacks: the row
// is also built for the extensions that have them, and the loader picks what the processor runs.
__attribute__((target_clones("avx2", "sse4.1", "default")))
#endif
void luma_row(const std::uint8_t* __restrict rgb, std::size_t cells,
              std::uint8_t* __restrict gray) {
    for (std::size_t x = 0; x < cells; ++x) {
        gray[x] = bt601_luma(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
    }
}

}  // namespace inkless
