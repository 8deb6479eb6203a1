#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace tallyrook::test {

// Messages of one logger, to read the exact lines an operation writes.
class MessageSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> messages() {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        messages_.emplace_back(msg.payload.begin(), msg.payload.end());
    }
    void flush_() override {}

private:
    std::vector<std::string> messages_;
};

// Messages of one logger with their levels.
class LevelSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Messages logged at exactly `level`.
    std::vector<std::string> messages(spdlog::level::level_enum level) { return select([&](auto l) { return l == level; }); }
    // Messages logged at `level` or above.
    std::vector<std::string> at_or_above(spdlog::level::level_enum level) {
        return select([&](auto l) { return l >= level; });
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        records_.emplace_back(msg.level, std::string(msg.payload.begin(), msg.payload.end()));
    }
    void flush_() override {}

private:
    template <typename Keep> std::vector<std::string> select(Keep keep) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [level, text] : records_) {
            if (keep(level)) {
                out.push_back(text);
            }
        }
        return out;
    }

    std::vector<std::pair<spdlog::level::level_enum, std::string>> records_;
};

} // namespace tallyrook::test
