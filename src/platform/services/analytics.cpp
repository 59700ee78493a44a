#include "platform/services/analytics.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/services/log.h"

namespace shimmer {

namespace {
// UTC wall clock in ISO-8601 with milliseconds: 2026-05-01T10:00:00.125Z.
std::string UtcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[40];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return buf;
}

AnalyticsService* Service() {
    Engine* engine = Engine::CurrentOrNull();
    return engine ? engine->GetSystem<AnalyticsService>() : nullptr;
}
}  // namespace

AnalyticsService::AnalyticsService(std::filesystem::path saveDir) : file_(std::move(saveDir) / "analytics.jsonl") {}

AnalyticsService::~AnalyticsService() {
    if (out_) std::fclose(out_);
}

void AnalyticsService::Initialize() { initialized_ = true; }

bool AnalyticsService::EnsureOpen() {
    if (out_) return true;
    if (failed_) return false;
    // Opened on the first event, so a run that reports nothing leaves no file.
    out_ = std::fopen(file_.c_str(), "ab");
    if (!out_) Fail("cannot open");
    return out_ != nullptr;
}

void AnalyticsService::Fail(const char* what) {
    Log::Warning(std::string("analytics: ") + what + " " + file_.string() + " (" + std::strerror(errno) +
                 "); events of this run are dropped");
    failed_ = true;
    if (out_) std::fclose(out_);
    out_ = nullptr;
}

void AnalyticsService::Report(std::string_view event, std::string_view progression) {
    if (!initialized_ && !warnedEarly_) {
        warnedEarly_ = true;
        Log::Warning("analytics: \"" + std::string(event) +
                     "\" was reported before Analytics::Initialize; it is written all the same");
    }
    if (!EnsureOpen()) return;
    nlohmann::ordered_json line;
    line["event"] = event;
    line["progression"] = progression;
    line["time"] = UtcNow();
    line["game_time"] = Engine::Current().gameTime();
    // Text that is not UTF-8 is written with replacement characters instead of throwing.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    // One line per write, flushed at once: the file never holds half a line of ours
    // and a killed process loses nothing that returned.
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0) {
        Fail("cannot write");
        return;
    }
    ++reported_;
}

void Analytics::Initialize() {
    if (AnalyticsService* s = Service()) s->Initialize();
}

void Analytics::ProgressionStart(std::string_view progression) {
    if (AnalyticsService* s = Service()) s->Report("progression_start", progression);
}

void Analytics::ProgressionComplete(std::string_view progression) {
    if (AnalyticsService* s = Service()) s->Report("progression_complete", progression);
}

}  // namespace shimmer
