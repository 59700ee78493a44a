// The engine's log: information, warning and error lines for designers and
// developers (the player never sees them), sent to pluggable sinks.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace shimmer {

enum class LogLevel { Info, Warning, Error };

const char* ToString(LogLevel level);

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Write(LogLevel level, std::string_view message);

    // Adds a sink and returns its id for RemoveSink. With no sinks added, lines go to stderr.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);

    // Lines below this level are dropped (the headless app quiets routine lines this way).
    static void SetMinimumLevel(LogLevel level);
};

}  // namespace shimmer
