// The engine's log: information, warning and error lines for designers and
// developers (the player never sees them), sent to pluggable sinks.
//
// Sinks belong to whoever was running when they were added: a sink added while
// an engine runs is that engine's and goes with it, so engines made one after
// another share none. A sink added with no engine running is the host's (the
// program or test around the engines): it sees the lines written outside any
// engine, and those of an engine that has no sinks of its own. With no sink at
// all, lines go to stderr.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shimmer {

enum class LogLevel { Info, Warning, Error };

const char* ToString(LogLevel level);

// `text` as one printable line: a NUL byte, a line break or another control
// character read from a file is written as an escape (\0, \n, \x1b), so that a
// message naming it neither stops at it nor spills onto a second line.
std::string OneLine(std::string_view text);
// True when OneLine would leave `text` as it is (most lines: no copy is made then).
bool IsOneLine(std::string_view text);

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Write(LogLevel level, std::string_view message);

    // Adds a sink (the current engine's, or the host's outside any engine) and
    // returns its id for RemoveSink. Ids are never reused.
    static int AddSink(Sink sink);
    // Removes the sink with that id, wherever it is; nothing when it is gone.
    static void RemoveSink(int id);

    // Lines below this level are dropped, by the current engine (or by the host
    // outside any engine); the headless app quiets routine lines this way.
    static void SetMinimumLevel(LogLevel level);
};

// One set of sinks with its minimum level: each engine has one, and so has the host.
class LogSinks {
public:
    // False when the line is below the minimum; else sends it to the sinks, or
    // returns false when there are none (so the caller passes it on).
    bool Write(LogLevel level, std::string_view message) const;
    bool Accepts(LogLevel level) const { return level >= minimum_; }
    bool empty() const { return sinks_.empty(); }
    void Add(int id, Log::Sink sink) { sinks_.push_back({id, std::move(sink)}); }
    bool Remove(int id);
    void SetMinimumLevel(LogLevel level) { minimum_ = level; }

private:
    struct Entry {
        int id;
        Log::Sink sink;
    };
    std::vector<Entry> sinks_;
    LogLevel minimum_ = LogLevel::Info;
};

namespace detail {
// While one lives, the lines its thread writes are kept in it instead of being sent:
// a scene-loading thread keeps its lines so that the main thread sends them on, in
// order, to sinks that only ever run on the main thread.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::pair<LogLevel, std::string>> lines;

private:
    LogCapture* previous_;
};
}  // namespace detail

}  // namespace shimmer
