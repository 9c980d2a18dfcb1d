// printer-status: what a Niimbot printer reports about itself, through the inkless library.
//
//   printer-status                     the one USB serial port present
//   printer-status /dev/ttyACM0        a serial device
//   printer-status 01:23:45:67:89:AB   a Bluetooth printer
#include <inkless/inkless.hpp>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace {

// Anything `is_address` does not accept is taken as a serial name, including the "auto" that main
// passes when no argument is given.
std::unique_ptr<inkless::BaseTransport> open_link(const std::string& where) {
    if (inkless::BluetoothTransport::is_address(where)) {
        return std::make_unique<inkless::BluetoothTransport>(where);
    }
    return std::make_unique<inkless::SerialTransport>(where);
}

// Emptiness is tested first because the visit dereferences the value. The generic lambda is
// compiled for every alternative, so each one must be streamable; only a double gets fixed two
// decimals, so 3.1 shows as "3.10".
std::string show(const inkless::InfoValue& value) {
    if (!value) return "(no answer)";
    return std::visit(
        [](const auto& v) {
            std::ostringstream out;
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>) {
                out << std::fixed << std::setprecision(2);
            }
            out << v;
            return out.str();
        },
        *value);
}

// A text the printer sent, safe to show on a terminal: control characters (C0, DEL and the C1
// range, which terminals read as escape sequences) are written as \xNN.
std::string printable(const std::string& text) {
    std::ostringstream out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // In UTF-8 a C1 control is the byte 0xC2 followed by 0x80 to 0x9F. The length test keeps
        // the look-ahead inside the text, and pairs such as C2 B0 (the degree sign) pass through
        // unchanged.
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            // The second byte of a C1 pair equals its code point, and `++i` consumes it, so C2 9B
            // becomes the single escape \x9b.
            const unsigned code = c1 ? static_cast<unsigned char>(text[++i]) : c;
            // `code` is unsigned so that it prints as a number, not as a character. The width
            // lasts for one output only and is set each time, while hex would stick without the
            // closing dec.
            out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << code << std::dec;
        } else {
            out << text[i];
        }
    }
    return out.str();
}

// `to_string` promotes the byte to int, so 65 shows as "65" and not as "A".
std::string show(const std::optional<std::uint8_t>& value) {
    return value ? std::to_string(*value) : "-";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string where = argc > 1 ? argv[1] : "auto";
    try {
        inkless::PrinterClient printer(open_link(where));
        using inkless::InfoEnum;
        // Operands of << are evaluated left to right since C++17, so the queries run in the order
        // printed, and rows before a failing one may already be out.
        std::cout << "device type:      " << show(printer.get_info(InfoEnum::DEVICETYPE)) << "\n"
                  << "software version: " << show(printer.get_info(InfoEnum::SOFTVERSION)) << "\n"
                  << "hardware version: " << show(printer.get_info(InfoEnum::HARDVERSION)) << "\n"
                  << "battery:          " << show(printer.get_info(InfoEnum::BATTERY)) << "\n"
                  << "serial:           " << show(printer.get_info(InfoEnum::DEVICESERIAL)) << "\n";

        if (auto tag = printer.get_rfid()) {
            std::cout << "label roll:       tag " << tag->uuid << ", barcode "
                      << printable(tag->barcode) << ", serial " << printable(tag->serial) << ", "
                      << tag->used_len << " of " << tag->total_len << " used, type "
                      << int(tag->type) << "\n";
        } else {
            std::cout << "label roll:       no RFID tag loaded\n";
        }

        auto beat = printer.heartbeat();
        std::cout << "heartbeat:        closing " << show(beat.closingstate) << ", power "
                  << show(beat.powerlevel) << ", paper " << show(beat.paperstate) << ", rfid "
                  << show(beat.rfidreadstate) << "\n";

        auto status = printer.get_print_status();
        // The casts make the progress values print as numbers; a byte-sized integer would be
        // streamed as a character.
        std::cout << "print status:     page " << status.page << ", progress "
                  << int(status.progress1) << " / " << int(status.progress2) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "printer-status: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
