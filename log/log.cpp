/*
 * Routes log messages through one shared spdlog logger, which starts silent. Both configure and
 * set_log_handler replace its sinks and level, so the later call decides where messages go: to a
 * text sink in the project's line format, or to a program's callback as separate fields. Both
 * routes name the source unit with unit_name, the first through a custom pattern flag and the
 * second directly.
 */
#include "log/log.hpp"

#include <spdlog/details/null_mutex.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <string_view>

#include "inkless/inkless.hpp"

namespace inkless::log {

// "protocol/printer.cpp" -> "protocol.printer". The build maps source paths to project-relative
// ones, so __FILE__ already starts at the project's top.
std::string unit_name(const char* filename) {
    // A message logged without a source location has a null filename; it gets an empty unit.
    std::string_view file = filename ? filename : "";
    // The extension goes before the slashes are replaced; afterwards, "a/b" would already be "a.b"
    // and lose its last part here.
    if (auto dot = file.rfind('.'); dot != std::string_view::npos) file = file.substr(0, dot);
    std::string unit(file);
    std::replace(unit.begin(), unit.end(), '/', '.');
    return unit;
}

namespace {

constexpr const char* kLoggerName = "inkless";

// %L: the level's name in capitals, WARNING rather than spdlog's "warning" or "W".
class LevelName : public spdlog::custom_flag_formatter {
  public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        std::string_view name;
        switch (msg.level) {
            case spdlog::level::trace:
                name = "TRACE";
                break;
            case spdlog::level::debug:
                name = "DEBUG";
                break;
            case spdlog::level::info:
                name = "INFO";
                break;
            case spdlog::level::warn:
                name = "WARNING";
                break;
            case spdlog::level::err:
                name = "ERROR";
                break;
            case spdlog::level::critical:
                name = "CRITICAL";
                break;
            default:
                name = "NOTSET";
                break;
        }
        dest.append(name.data(), name.data() + name.size());
    }
    // spdlog clones a formatter when several sinks each need their own; with no state to carry
    // over, a new object will do.
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelName>();
    }
};

// %U: the source unit.
class UnitName : public spdlog::custom_flag_formatter {
  public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        const std::string unit = unit_name(msg.source.filename);
        dest.append(unit.data(), unit.data() + unit.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<UnitName>();
    }
};

}  // namespace

spdlog::logger& logger() {
    static std::shared_ptr<spdlog::logger> instance = [] {
        // Registering a name twice throws in spdlog, so a logger already registered under this
        // name is reused, with the sinks and level it has.
        if (auto existing = spdlog::get(kLoggerName)) return existing;
        auto created = std::make_shared<spdlog::logger>(kLoggerName);
        created->set_level(spdlog::level::off);
        spdlog::register_logger(created);
        return created;
    }();
    return *instance;
}

void configure(bool verbose, spdlog::sink_ptr sink) {
    auto& log = logger();
    // The sink is put in place before set_formatter, which hands the formatter only to sinks
    // present at that moment.
    log.sinks().clear();
    log.sinks().push_back(sink ? std::move(sink)
                               : std::make_shared<spdlog::sinks::stderr_sink_st>());
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The flags must be added before set_pattern, which compiles the pattern at once; added later,
    // %L would stay spdlog's own one-letter level.
    formatter->add_flag<LevelName>('L').add_flag<UnitName>('U');
    formatter->set_pattern("%L | %U:%!:%# - %v");
    log.set_formatter(std::move(formatter));
    log.set_level(verbose ? spdlog::level::debug : spdlog::level::info);
    // Trace is the lowest level, so each message that is logged is flushed straight away.
    log.flush_on(spdlog::level::trace);
}

}  // namespace inkless::log

namespace inkless {

namespace {

// Hands each line to a program's handler. The client serves one thread, so no lock is needed.
class HandlerSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
  public:
    explicit HandlerSink(LogHandler handler) : _handler(std::move(handler)) {}

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // A named local keeps the text alive until the handler returns. The sink's formatter is
        // not used, so the handler gets the bare message without the line prefix.
        const std::string unit = log::unit_name(msg.source.filename);
        _handler(LogRecord{
            .level = level_of(msg.level),
            .unit = unit,
            .function = msg.source.funcname ? msg.source.funcname : "",
            .line = msg.source.line,
            .message = std::string_view(msg.payload.data(), msg.payload.size()),
        });
    }
    void flush_() override {}

  private:
    // Narrows spdlog's levels: trace is reported as debug, critical as error.
    static LogLevel level_of(spdlog::level::level_enum level) {
        switch (level) {
            case spdlog::level::trace:
            case spdlog::level::debug:
                return LogLevel::debug;
            case spdlog::level::info:
                return LogLevel::info;
            case spdlog::level::warn:
                return LogLevel::warning;
            default:
                return LogLevel::error;
        }
    }

    LogHandler _handler;
};

spdlog::level::level_enum spdlog_level(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return spdlog::level::debug;
        case LogLevel::info:
            return spdlog::level::info;
        case LogLevel::warning:
            return spdlog::level::warn;
        case LogLevel::error:
            return spdlog::level::err;
        case LogLevel::off:
            break;
    }
    return spdlog::level::off;
}

}  // namespace

void set_log_handler(LogHandler handler, LogLevel threshold) {
    auto& log = log::logger();
    log.sinks().clear();
    // The old sinks are already gone, so an empty handler or a threshold of off also ends output
    // that configure set up.
    if (!handler || threshold == LogLevel::off) {
        log.set_level(spdlog::level::off);
        return;
    }
    log.sinks().push_back(std::make_shared<HandlerSink>(std::move(handler)));
    log.set_level(spdlog_level(threshold));
}

}  // namespace inkless
