#include "platform/services/log.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace shimmer {

namespace {
struct SinkEntry {
    int id;
    Log::Sink sink;
};
struct LogState {
    std::vector<SinkEntry> sinks;
    int nextId = 1;
    LogLevel minimum = LogLevel::Info;
};
LogState& State() {
    static LogState state;
    return state;
}
}  // namespace

const char* ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

void Log::Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    if (level < s.minimum) return;
    if (s.sinks.empty()) {
        std::fprintf(stderr, "%s: %.*s\n", ToString(level), static_cast<int>(message.size()), message.data());
        return;
    }
    // A sink may add or remove sinks; walk a copy.
    const auto sinks = s.sinks;
    for (const SinkEntry& e : sinks) e.sink(level, message);
}

int Log::AddSink(Sink sink) {
    LogState& s = State();
    s.sinks.push_back({s.nextId, std::move(sink)});
    return s.nextId++;
}

void Log::RemoveSink(int id) {
    auto& sinks = State().sinks;
    std::erase_if(sinks, [id](const SinkEntry& e) { return e.id == id; });
}

void Log::SetMinimumLevel(LogLevel level) { State().minimum = level; }

}  // namespace shimmer
