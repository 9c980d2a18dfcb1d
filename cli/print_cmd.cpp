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

std::unique_ptr<BaseTransport> open_link(const std::string& conn,
                                         const std::optional<std::string>& addr) {
    if (conn == "bluetooth") {
        if (!addr) throw UsageError("--addr argument required for bluetooth connection");
        const std::string address = upper(*addr);
        if (!BluetoothTransport::is_address(address)) throw UsageError("Bad MAC address");
        return std::make_unique<BluetoothTransport>(address);
    }
    return std::make_unique<SerialTransport>(addr.value_or("auto"));
}

}  // namespace

void print_cmd(const std::string& model, const std::string& conn,
               const std::optional<std::string>& addr, int density, const std::string& rotate,
               const std::string& image, bool verbose) {
    log::configure(verbose);
    auto transport = open_link(conn, addr);

    // The parser admits only the models' names.
    const Model limits = find_model(model).value();
    if (density > limits.max_density) {
        INKLESS_WARNING("{} only supports density up to {}", limits.shown, limits.max_density);
        density = limits.max_density;
    }

    Image picture = Image::load(image).rotated(std::stoi(rotate));
    if (picture.width() > limits.printhead_width) {
        throw UsageError("Image width too big for " + std::string(limits.shown));
    }

    PrinterClient printer(std::move(transport));
    printer.print_image(picture, density);
}

}  // namespace inkless::cli
