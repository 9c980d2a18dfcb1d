// Prints the text of every code ZXing reads in a label's PNG, one a line, for the shell checks
// that read a printed label's codes back:
//   printer_app_read_codes FILE.png
#include <cstdio>
#include <exception>

#include "inkless/inkless.hpp"
#include "tests/support/images.hpp"
#include "tests/support/read_codes.hpp"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: printer_app_read_codes FILE.png\n");
        return 2;
    }
    try {
        const inkless::Image image = inkless::Image::load(argv[1]);
        for (const std::string& text :
             inkless::testing::read_codes(inkless::testing::read_pixels(image)))
            std::printf("%s\n", text.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "printer_app_read_codes: %s\n", e.what());
        return 1;
    }
}
