/*
 * Passes a log line down a chain that ends at the first taker: the capture of the writing thread,
 * the current engine's sinks, the host's sinks, then stderr. The engine's and the host's minimum
 * levels are tested on the way, and a line refused by either goes no further. Adding a sink or
 * setting a level picks the current engine's set, or the host's when there is no current engine.
 */
#include "platform/services/log.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include "platform/core/engine.h"

namespace shimmer {

namespace {
// The sinks of the program or test around the engines.
LogSinks& HostSinks() {
    static LogSinks host;
    return host;
}
// One counter serves the engines and the host, so RemoveSink can try one set after the other
// without hitting a different sink of the same id.
std::atomic<int> g_nextSinkId{1};
thread_local detail::LogCapture* g_capture = nullptr;

void ToStderr(LogLevel level, std::string_view message) {
    const std::string escaped = IsOneLine(message) ? std::string() : OneLine(message);
    const std::string_view line = escaped.empty() ? message : escaped;
    // The length is passed because a string_view need not end in a NUL.
    std::fprintf(stderr, "%s: %.*s\n", ToString(level), static_cast<int>(line.size()), line.data());
}

bool Printable(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Compared as unsigned, so bytes from 0x80 up pass and UTF-8 text stays unescaped.
    return (u >= 0x20 && u != 0x7f) || c == '\t';
}
}  // namespace

std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (Printable(c)) {
            out += c;
        } else if (c == '\0') {
            out += "\\0";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            // Room for the backslash, the x, two digits and the closing NUL: byte 0x1b becomes
            // \x1b.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

bool IsOneLine(std::string_view text) {
    for (const char c : text)
        if (!Printable(c)) return false;
    return true;
}

const char* ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

bool LogSinks::Write(LogLevel level, std::string_view message) const {
    if (sinks_.empty()) return false;
    // A sink may add or remove sinks; walk a copy.
    const auto sinks = sinks_;
    for (const Entry& e : sinks) e.sink(level, message);
    return true;
}

bool LogSinks::Remove(int id) {
    return std::erase_if(sinks_, [id](const Entry& e) { return e.id == id; }) > 0;
}

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

// Captures nest as a stack: on one thread the last one made must be destroyed first, or g_capture
// would point to one already gone.
detail::LogCapture::LogCapture() : previous_(g_capture) { g_capture = this; }
detail::LogCapture::~LogCapture() { g_capture = previous_; }

void Log::Write(LogLevel level, std::string_view message) {
    if (g_capture) {
        // Kept before any level is tested, so lines below the minimum are captured too.
        g_capture->lines.emplace_back(level, std::string(message));
        return;
    }
    if (Engine* e = Engine::CurrentOrNull()) {
        if (!e->logSinks().Accepts(level)) return;
        // False here means the engine has no sinks; the line must then pass the host's minimum as
        // well.
        if (e->logSinks().Write(level, message)) return;
    }
    const LogSinks& host = HostSinks();
    if (!host.Accepts(level)) return;
    if (!host.Write(level, message)) ToStderr(level, message);
}

int Log::AddSink(Sink sink) {
    const int id = g_nextSinkId.fetch_add(1, std::memory_order_relaxed);
    Engine* e = Engine::CurrentOrNull();
    (e ? e->logSinks() : HostSinks()).Add(id, std::move(sink));
    return id;
}

void Log::RemoveSink(int id) {
    if (Engine* e = Engine::CurrentOrNull(); e && e->logSinks().Remove(id)) return;
    HostSinks().Remove(id);
}

void Log::SetMinimumLevel(LogLevel level) {
    Engine* e = Engine::CurrentOrNull();
    (e ? e->logSinks() : HostSinks()).SetMinimumLevel(level);
}

}  // namespace shimmer
