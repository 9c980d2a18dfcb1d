#include "cli/print_cmd.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include "inkless/inkless.hpp"
#include "log/log.hpp"

namespace inkless::cli {

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// `detected` receives the serial port that auto-detection chose, if it did.
std::unique_ptr<BaseTransport> open_link(const std::string& conn,
                                         const std::optional<std::string>& addr,
                                         std::string& detected) {
    if (conn == "bluetooth") {
        if (!addr) throw UsageError("--addr argument required for bluetooth connection");
        const std::string address = upper(*addr);
        if (!BluetoothTransport::is_address(address)) throw UsageError("Bad MAC address");
        return std::make_unique<BluetoothTransport>(address);
    }
    auto serial = std::make_unique<SerialTransport>(addr.value_or("auto"));
    if (!addr) detected = serial->port();
    return serial;
}

}  // namespace

void print_cmd(const std::string& model, const std::string& conn,
               const std::optional<std::string>& addr, int density, const std::string& rotate,
               const std::string& image, bool verbose) {
    log::configure(verbose);
    std::string detected;
    auto transport = open_link(conn, addr, detected);

    // The parser admits only the models' names.
    const Model limits = find_model(model).value();
    if (density > limits.max_density) {
        INKLESS_WARNING("{} only supports density up to {}", limits.shown, limits.max_density);
        density = limits.max_density;
    }

    // The width counts after the turn, and is tested from the file's header: an image too wide
    // for the printhead is refused before its pixels are decoded.
    const int turn = std::stoi(rotate);
    auto fits_the_printhead = [&limits, turn](int width, int height) {
        if ((turn == 90 || turn == 270 ? height : width) > limits.printhead_width) {
            throw UsageError("Image width too big for " + std::string(limits.shown));
        }
    };
    Image picture = Image::load(image, fits_the_printhead).rotated(turn);

    PrinterClient printer(std::move(transport));
    try {
        printer.print_image(picture, density);
    } catch (const CommunicationError& e) {
        // The user did not name the port; say which one went wrong.
        if (detected.empty()) throw;
        throw PortError(std::string(e.what()) + " on port " + detected);
    }
}

}  // namespace inkless::cli
