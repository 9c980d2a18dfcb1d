// A link that replays a list of read results and records every write, for exchange tests.
#pragma once

#include <deque>
#include <span>
#include <vector>

#include "inkless/inkless.hpp"

namespace inkless::testing {

class ScriptedTransport : public BaseTransport {
  public:
    struct Log {
        std::vector<Bytes> writes;
        std::vector<std::size_t> read_sizes;
    };

    // Each read returns the next entry; once the script is used up, reads return nothing.
    explicit ScriptedTransport(std::deque<Bytes> reads, std::shared_ptr<Log> log)
        : _reads(std::move(reads)), _log(std::move(log)) {}

    Bytes read(std::size_t length) override {
        _log->read_sizes.push_back(length);
        if (_reads.empty()) return {};
        Bytes next = std::move(_reads.front());
        _reads.pop_front();
        return next;
    }
    std::size_t write(std::span<const std::uint8_t> data) override {
        _log->writes.emplace_back(data.begin(), data.end());
        return data.size();
    }

  private:
    std::deque<Bytes> _reads;
    std::shared_ptr<Log> _log;
};

// Bytes from hex text, spaces allowed: "55 55 21 01".
Bytes hex(std::string_view text);

// Concatenation of byte strings.
Bytes cat(std::initializer_list<Bytes> parts);

}  // namespace inkless::testing
