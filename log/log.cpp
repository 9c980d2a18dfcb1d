#include "log/log.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <string_view>

namespace inkless::log {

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
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelName>();
    }
};

// %U: the source unit, "protocol/printer.cpp" -> "protocol.printer". The build maps source
// paths to project-relative ones, so __FILE__ already starts at the project's top.
class UnitName : public spdlog::custom_flag_formatter {
  public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        std::string_view file = msg.source.filename ? msg.source.filename : "";
        if (auto dot = file.rfind('.'); dot != std::string_view::npos) file = file.substr(0, dot);
        for (char c : file) dest.push_back(c == '/' ? '.' : c);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<UnitName>();
    }
};

}  // namespace

spdlog::logger& logger() {
    static std::shared_ptr<spdlog::logger> instance = [] {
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
    log.sinks().clear();
    log.sinks().push_back(sink ? std::move(sink)
                               : std::make_shared<spdlog::sinks::stderr_sink_st>());
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<LevelName>('L').add_flag<UnitName>('U');
    formatter->set_pattern("%L | %U:%!:%# - %v");
    log.set_formatter(std::move(formatter));
    log.set_level(verbose ? spdlog::level::debug : spdlog::level::info);
    log.flush_on(spdlog::level::trace);
}

}  // namespace inkless::log
