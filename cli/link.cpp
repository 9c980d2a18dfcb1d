/*
 * Turns the parsed connection type and address into a transport, either Bluetooth to a checked
 * address or a serial device.
 */
#include "cli/link.hpp"

#include <algorithm>
#include <cctype>

namespace inkless::cli {

namespace {
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}
}  // namespace

std::unique_ptr<BaseTransport> open_link(const std::string& conn,
                                         const std::optional<std::string>& addr,
                                         std::string& detected,
                                         SerialTransport::ReadMode read_mode) {
    if (conn == "bluetooth") {
        if (!addr) throw UsageError("--addr argument required for bluetooth connection");
        const std::string address = upper(*addr);
        // Tested after upper-casing, so an address typed in lower case is judged and used in its
        // upper-case form.
        if (!BluetoothTransport::is_address(address)) throw UsageError("Bad MAC address");
        return std::make_unique<BluetoothTransport>(address);
    }
    auto serial = std::make_unique<SerialTransport>(addr.value_or("auto"), read_mode);
    // Set only when no address was given; naming_the_port takes an empty string to mean the user
    // chose the port.
    if (!addr) detected = serial->port();
    return serial;
}

}  // namespace inkless::cli
