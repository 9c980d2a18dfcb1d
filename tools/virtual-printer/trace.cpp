/*
 * Writes frames as text lines to a file emptied on opening. Each line is flushed at once, so
 * another process can follow the trace while this one runs.
 */
#include "tools/virtual-printer/trace.hpp"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "protocol/packet.hpp"

namespace inkless::virtual_printer {

Trace::Trace(const std::string& path) : _out(path, std::ios::trunc) {
    if (!_out) throw std::runtime_error("cannot write trace file " + path);
}

void Trace::frame(const char* direction, std::span<const std::uint8_t> bytes) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    char stamp[32];
    // Six decimals keep microseconds.
    std::snprintf(stamp, sizeof stamp, "%.6f", seconds);
    _out << stamp << ' ' << direction << ' ' << to_hex(bytes) << '\n';
    _out.flush();
}

}  // namespace inkless::virtual_printer
