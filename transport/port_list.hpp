// The serial ports present on the machine, as udev knows them.
#pragma once

#include <string>
#include <vector>

namespace inkless {

struct PortInfo {
    std::string port;  // device node, "/dev/ttyACM0"
    std::string desc;  // USB product string, else the device name
    std::string hwid;  // "USB VID:PID=1a86:7523 SER=... LOCATION=1-1.2:1.0", else the subsystem
};

// Hardware-backed tty devices in udev's order. Virtual consoles and pseudo-terminals have no
// device behind them, and 8250 placeholders without a UART report type 0: all are left out.
std::vector<PortInfo> list_serial_ports();

}  // namespace inkless
