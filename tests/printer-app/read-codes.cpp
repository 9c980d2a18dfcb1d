// Prints the text of every code ZXing reads in each label picture given (the virtual printer's
// pages), a line a code, for the printer application's shell checks.
//   read-codes PNG...
#include <cstdio>
#include <exception>

#include "tests/support/images.hpp"
#include "tests/support/read_codes.hpp"

int main(int argc, char** argv) {
    try {
        for (int i = 1; i < argc; ++i) {
            const auto pixels = inkless::testing::read_pixels(inkless::Image::load(argv[i]));
            for (const auto& text : inkless::testing::read_codes(pixels)) {
                std::printf("%s\n", text.c_str());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "read-codes: %s\n", e.what());
        return 1;
    }
    return 0;
}
