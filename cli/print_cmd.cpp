#include "cli/print_cmd.hpp"

#include <memory>

#include "inkless/inkless.hpp"
#include "log/log.hpp"

namespace inkless::cli {

void print_cmd(const std::string& model, const std::string& conn,
               const std::optional<std::string>& addr, int density, const std::string& rotate,
               const std::string& image, bool verbose) {
    log::configure(verbose);
    std::string detected;
    auto transport = open_link(conn, addr, detected);

    // The parser admits only the models' names.
    const Model limits = find_model(model).value();
    const PrintSettings settings(limits, density);
    if (settings.lowered()) INKLESS_WARNING("{}", *settings.lowered());

    // The width counts after the turn, and is tested from the file's header: an image too wide
    // for the printhead is refused before its pixels are decoded.
    const int turn = std::stoi(rotate);
    auto fits_the_printhead = [&settings, turn](int width, int height) {
        settings.check_width(turn == 90 || turn == 270 ? height : width);
    };
    Image picture = Image::load(image, fits_the_printhead).rotated(turn);

    PrinterClient printer(std::move(transport));
    naming_the_port(detected, [&] { printer.print_image(picture, settings); });
}

}  // namespace inkless::cli
