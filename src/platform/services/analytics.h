// Analytics: the progression events of the levels, appended to
// <save folder>/analytics.jsonl, one JSON object a line:
//
//   {"event":"progression_start","progression":"3","time":"2026-05-01T10:00:00.125Z","game_time":12.5}
//
// "time" is the UTC wall clock, "game_time" the engine's game seconds. Every
// line goes to the operating system in one write as it is reported, so a killed
// process keeps each event that was reported. A line is all or nothing: one cut
// short (a full disk) is taken back off the file. A save folder that cannot be
// written costs one warning a run; the events that cannot be written are dropped
// and play goes on. At the start, a file whose last line was cut short by an
// earlier run (it does not end in a line break) is mended, so that every line
// parses: the fragment is removed, or a whole event that lost only its line
// break gets one back.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/engine.h"

namespace shimmer {

// The game's calls, on the current engine's service.
class Analytics {
public:
    // Starts the service. The game calls it at every scene load, so a repeat is harmless.
    static void Initialize();
    // A level was set up; `progression` names it (the level number in decimal).
    static void ProgressionStart(std::string_view progression);
    // A level was completed.
    static void ProgressionComplete(std::string_view progression);
};

// The analytics state of one engine (systems.cpp adds it).
class AnalyticsService : public EngineSystem {
public:
    explicit AnalyticsService(std::filesystem::path saveDir);
    ~AnalyticsService() override;
    AnalyticsService(const AnalyticsService&) = delete;
    AnalyticsService& operator=(const AnalyticsService&) = delete;

    void Initialize();
    bool initialized() const { return initialized_; }
    // Appends one event line; an event before Initialize is written too, with one warning.
    void Report(std::string_view event, std::string_view progression);
    const std::filesystem::path& file() const { return file_; }
    // Lines written by this engine.
    int reportedCount() const { return reported_; }

private:
    // The event line and its text, kept with their room from one report to the next.
    struct Line;

    void MendLastLine();
    bool EnsureOpen();
    void Fail(const char* what, const std::string& why);

    std::filesystem::path file_;
    int out_ = -1;
    bool initialized_ = false;
    bool warnedEarly_ = false;
    bool warnedFailure_ = false;  // a failure to open or write was reported this run
    int reported_ = 0;
    std::unique_ptr<Line> line_;
};

}  // namespace shimmer
