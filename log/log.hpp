// The process log: one spdlog logger named "inkless", silent until configure() is called.
// Lines read "LEVEL | unit:function:line - message", the unit being the source file's path
// within the project with dots for slashes ("protocol.printer").
#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace inkless::log {

// The logger; created silent (no sink) on first use.
spdlog::logger& logger();

// Sends the log to `sink` (standard error when none is given) in the project's line format, at
// DEBUG when `verbose`, else INFO.
void configure(bool verbose, spdlog::sink_ptr sink = nullptr);

// The unit a source file's lines are named by: "protocol/printer.cpp" gives "protocol.printer".
std::string unit_name(const char* filename);

}  // namespace inkless::log

#define INKLESS_LOG(level, ...) SPDLOG_LOGGER_CALL(&::inkless::log::logger(), level, __VA_ARGS__)
#define INKLESS_DEBUG(...) INKLESS_LOG(spdlog::level::debug, __VA_ARGS__)
#define INKLESS_INFO(...) INKLESS_LOG(spdlog::level::info, __VA_ARGS__)
#define INKLESS_WARNING(...) INKLESS_LOG(spdlog::level::warn, __VA_ARGS__)
#define INKLESS_ERROR(...) INKLESS_LOG(spdlog::level::err, __VA_ARGS__)
