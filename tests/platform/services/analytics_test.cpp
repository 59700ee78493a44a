// Analytics: progression events as JSON lines in the save folder.
#include "platform/services/analytics.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace shimmer {
namespace {

namespace fs = std::filesystem;

// The fixture shares the facade's name (the suite is named after it), so the
// tests below spell the facade out as shimmer::Analytics.
class Analytics : public test::EngineTest {
protected:
    fs::path file() const { return saveDir() / "analytics.jsonl"; }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        std::ifstream in(file());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::vector<nlohmann::json> Events() const {
        std::vector<nlohmann::json> out;
        for (const std::string& line : Lines()) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    int AnalyticsWarnings() const {
        int n = 0;
        for (const auto& l : log.lines()) n += l.level == LogLevel::Warning && l.text.find("analytics") != std::string::npos;
        return n;
    }
};

TEST_F(Analytics, EventsAreAppendedAsJsonLines) {
    shimmer::Analytics::Initialize();
    shimmer::Analytics::Initialize();  // every scene load initialises again
    Frames(30);
    const double startGameTime = engine().gameTime();
    const auto wallBefore = std::chrono::system_clock::now() - std::chrono::seconds(1);
    shimmer::Analytics::ProgressionStart("7");
    Frames(60);
    shimmer::Analytics::ProgressionComplete("7");
    const auto wallAfter = std::chrono::system_clock::now() + std::chrono::seconds(1);

    // Read while the engine still runs: each line is in the file the moment it is reported.
    const auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["event"], "progression_start");
    EXPECT_EQ(events[1]["event"], "progression_complete");
    for (const auto& e : events) EXPECT_EQ(e["progression"], "7");
    EXPECT_DOUBLE_EQ(events[0]["game_time"].get<double>(), startGameTime);
    EXPECT_NEAR(events[1]["game_time"].get<double>(), startGameTime + 1.0, 1e-9);

    for (const auto& e : events) {
        // 2026-05-01T10:00:00.125Z
        const std::string t = e["time"];
        ASSERT_EQ(t.size(), 24u) << t;
        std::tm tm{};
        const char* rest = strptime(t.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
        ASSERT_TRUE(rest && rest == t.c_str() + 19) << t;
        EXPECT_TRUE(t[19] == '.' && std::isdigit(t[20]) && std::isdigit(t[21]) && std::isdigit(t[22]) && t[23] == 'Z')
            << t;
        const auto when = std::chrono::system_clock::from_time_t(timegm(&tm));
        EXPECT_TRUE(when >= wallBefore && when <= wallAfter) << t << " is not the UTC wall clock";
    }
    EXPECT_EQ(AnalyticsWarnings(), 0);

    // A new run on the same folder appends.
    EngineDesc desc;
    desc.saveDir = saveDir();
    Remake(desc);
    shimmer::Analytics::Initialize();
    shimmer::Analytics::ProgressionStart("8");
    ASSERT_EQ(Lines().size(), 3u);
    EXPECT_EQ(Events()[2]["progression"], "8");
}

// Whatever the text, an event stays one parseable line holding that text.
TEST_F(Analytics, AnyProgressionTextStaysOneLine) {
    shimmer::Analytics::Initialize();
    const std::vector<std::string> texts = {"12", "", "quote \" and \\ backslash", "two\nlines\r\n", "ünï ☆"};
    for (const std::string& t : texts) shimmer::Analytics::ProgressionStart(t);
    shimmer::Analytics::ProgressionStart("bad \xff\xfe utf-8");  // replaced, never thrown
    const auto events = Events();
    ASSERT_EQ(events.size(), texts.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(events[i]["progression"], texts[i]);
    EXPECT_EQ(events.back()["progression"].get<std::string>().rfind("bad ", 0), 0u);
}

TEST_F(Analytics, EventsBeforeInitializeAreWrittenWithOneWarning) {
    shimmer::Analytics::ProgressionStart("1");
    shimmer::Analytics::ProgressionComplete("1");
    shimmer::Analytics::Initialize();
    shimmer::Analytics::ProgressionStart("2");
    EXPECT_EQ(Lines().size(), 3u);
    EXPECT_EQ(AnalyticsWarnings(), 1);

    // The state belongs to the engine: a new one starts uninitialised again.
    log.Clear();
    EngineDesc desc;
    desc.saveDir = saveDir();
    Remake(desc);
    shimmer::Analytics::ProgressionStart("3");
    EXPECT_EQ(AnalyticsWarnings(), 1);
    EXPECT_EQ(Lines().size(), 4u);
}

TEST_F(Analytics, UnwritableFolderWarnsOnceAndPlayGoesOn) {
    const fs::path notAFolder = saveDir() / "plain-file";
    std::ofstream(notAFolder) << "x";
    EngineDesc desc;
    desc.saveDir = notAFolder;
    Remake(desc);
    log.Clear();
    shimmer::Analytics::Initialize();
    for (int level = 1; level <= 3; ++level) {
        shimmer::Analytics::ProgressionStart(std::to_string(level));
        Frames(2);
        shimmer::Analytics::ProgressionComplete(std::to_string(level));
    }
    EXPECT_EQ(AnalyticsWarnings(), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(engine().GetSystem<AnalyticsService>()->reportedCount(), 0);
}

}  // namespace
}  // namespace shimmer
