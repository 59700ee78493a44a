// Analytics: progression events as JSON lines in the save folder; a last line
// cut short by an earlier run is mended, and a full disk leaves whole lines.
#include "platform/services/analytics.h"
#include "platform/services/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <chrono>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/bad_disk.h"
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

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every line of `text` parses as a JSON object and the text ends in a line break.
::testing::AssertionResult EveryLineParses(const std::string& text) {
    if (!text.empty() && text.back() != '\n') return ::testing::AssertionFailure() << "no final line break";
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (!nlohmann::json::parse(line, nullptr, false).is_object())
            return ::testing::AssertionFailure() << "line does not parse: " << line;
    }
    return ::testing::AssertionSuccess();
}

// A file whose last line an earlier run cut short is mended when the next run
// starts, with one warning; a healthy file is not touched.
TEST_F(Analytics, CutShortLastLineIsMendedAtTheStart) {
    const std::string good = R"({"event":"progression_start","progression":"1","time":"t","game_time":0})"
                             "\n";
    const std::string whole = R"({"event":"progression_complete","progression":"1","time":"t","game_time":2})";
    struct Case {
        const char* name;
        std::string before, after;
        bool warned;
    };
    const Case cases[] = {
        {"a torn line after whole ones", good + good + R"({"event":"progression_st)", good + good, true},
        {"a whole event that lost its line break", good + whole, good + whole + "\n", true},
        {"not one line break", R"({"eve)", "", true},
        {"a line that only looks whole", good + R"({"event":"x"} trailing)", good, true},
        {"healthy", good + good, good + good, false},
        {"empty", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::ofstream(dir.path() / "analytics.jsonl", std::ios::binary) << c.before;
        log.Clear();
        EngineDesc desc;
        desc.saveDir = dir.path();
        Remake(desc);
        EXPECT_EQ(ReadBytes(dir.path() / "analytics.jsonl"), c.after);
        EXPECT_EQ(AnalyticsWarnings(), c.warned ? 1 : 0);
        shimmer::Analytics::Initialize();
        shimmer::Analytics::ProgressionStart("2");
        const std::string now = ReadBytes(dir.path() / "analytics.jsonl");
        EXPECT_TRUE(EveryLineParses(now));
        EXPECT_EQ(now.rfind(c.after, 0), 0u) << "the event is appended after the mended lines";
    }
}

// The room left for a line to land in, made two ways: a tiny file system that
// fills up (root only), and a limit on the size of the files this process
// writes (anyone), past which a write is cut short and then fails, as on a full disk.
class NoRoom {
public:
    virtual ~NoRoom() = default;
    // The folder for the file; empty text when it is made, else why not.
    virtual std::string Make(const fs::path& dir) = 0;
    virtual fs::path folder() const = 0;
    // Leaves no room past the file's `size` bytes.
    virtual bool Fill(uintmax_t size) = 0;
    virtual void Free() = 0;
    virtual const char* error() const = 0;
};

class FullFileSystem : public NoRoom {
public:
    std::string Make(const fs::path& dir) override {
        disk_ = std::make_unique<test::BadDisk>(dir, test::BadDisk::Kind::Tiny);
        return disk_->error();
    }
    fs::path folder() const override { return disk_->path(); }
    bool Fill(uintmax_t) override { return disk_->Fill(); }
    void Free() override { disk_->Free(); }
    const char* error() const override { return "No space left"; }

private:
    std::unique_ptr<test::BadDisk> disk_;
};

class FileSizeLimit : public NoRoom {
public:
    ~FileSizeLimit() override { Free(); }
    std::string Make(const fs::path& dir) override {
        dir_ = dir;
        if (getrlimit(RLIMIT_FSIZE, &old_) != 0) return std::strerror(errno);
        return {};
    }
    fs::path folder() const override { return dir_; }
    bool Fill(uintmax_t size) override {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
        rlimit limit = old_;
        limit.rlim_cur = static_cast<rlim_t>(size);
        return limited_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    void Free() override {
        if (limited_) setrlimit(RLIMIT_FSIZE, &old_);
        limited_ = false;
    }
    const char* error() const override { return "File too large"; }

private:
    fs::path dir_;
    rlimit old_{};
    bool limited_ = false;
};

// When the disk is full an event that cannot be written whole is taken back
// off the file, so the next run appends to whole lines; the failure is
// reported once, and events are written again once there is room.
TEST_F(Analytics, FullDiskLeavesOnlyWholeLinesAndWarnsOnce) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<NoRoom>()> make;
    };
    const Case cases[] = {
        {"a full file system", [] { return std::make_unique<FullFileSystem>(); }},
        {"a limit on the file's size", [] { return std::make_unique<FileSizeLimit>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::unique_ptr<NoRoom> room = c.make();
        if (const std::string skip = room->Make(dir.path()); !skip.empty()) {
            std::printf("[  SKIPPED ] %s: %s\n", c.name, skip.c_str());
            continue;
        }
        // Lines up to 40 bytes short of a whole page: an event line fits only in part.
        const fs::path file = room->folder() / "analytics.jsonl";
        constexpr size_t kSize = 4096 - 40;
        {
            std::ofstream out(file, std::ios::binary);
            // Lines of {"p":"xx...x"}: 8 bytes around the x's and the line break.
            std::string text;
            while (text.size() < kSize) {
                const size_t left = kSize - text.size();
                const size_t xs = left >= 200 ? 100 : left - 9;
                text += R"({"p":")" + std::string(xs, 'x') + "\"}\n";
            }
            ASSERT_EQ(text.size(), kSize);
            out << text;
        }
        ASSERT_TRUE(EveryLineParses(ReadBytes(file)));
        EngineDesc desc;
        desc.saveDir = room->folder();
        Remake(desc);
        // The store sets itself up in the same folder on its own thread; let it finish
        // first, or a store that meets the full disk while setting up gives back the
        // room it took, and the line under test finds room after all.
        shimmer::Prefs::SetInt("Settled", 1);
        ASSERT_TRUE(engine().prefs().Flush(std::chrono::seconds(10)));
        log.Clear();
        const std::string before = ReadBytes(file);
        ASSERT_TRUE(room->Fill(kSize + 40));
        shimmer::Analytics::Initialize();
        shimmer::Analytics::ProgressionStart("1");
        shimmer::Analytics::ProgressionComplete("1");
        room->Free();  // before any check, so that a failing one still gets its output written
        EXPECT_EQ(ReadBytes(file), before) << "no part of a line stays";
        EXPECT_EQ(AnalyticsWarnings(), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, room->error()));

        shimmer::Analytics::ProgressionStart("2");
        const std::string after = ReadBytes(file);
        EXPECT_TRUE(EveryLineParses(after));
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0);
        const auto added = nlohmann::json::parse(after.substr(before.size()));
        EXPECT_EQ(added["progression"], "2") << "one whole event was added";
        EXPECT_EQ(AnalyticsWarnings(), 1) << "reported once";
    }
}

// The file's name in the save folder never leads elsewhere: a link planted
// there (to a device that refuses writes, or to a file outside the folder)
// is refused with one warning for the run, and what it points at is untouched.
TEST_F(Analytics, LinkInPlaceOfTheFileIsRefusedWithOneWarning) {
    test::TempDir outside;
    const fs::path victim = outside.path() / "victim.txt";
    std::ofstream(victim) << "keep\n";
    for (const fs::path& target : {fs::path("/dev/full"), victim}) {
        SCOPED_TRACE(target.string());
        test::TempDir dir;
        std::error_code ec;
        fs::create_symlink(target, dir.path() / "analytics.jsonl", ec);
        if (ec || !fs::exists(target)) GTEST_SKIP() << "cannot link to " << target;
        EngineDesc desc;
        desc.saveDir = dir.path();
        Remake(desc);
        log.Clear();
        shimmer::Analytics::Initialize();
        for (int level = 1; level <= 3; ++level) shimmer::Analytics::ProgressionStart(std::to_string(level));
        EXPECT_EQ(AnalyticsWarnings(), 1);
        EXPECT_EQ(engine().GetSystem<AnalyticsService>()->reportedCount(), 0);
    }
    EXPECT_EQ(ReadBytes(victim), "keep\n");
}

// A fifo in place of the file cannot hang the game: it is refused at once.
TEST_F(Analytics, FifoInPlaceOfTheFileIsRefused) {
    test::TempDir dir;
    if (mkfifo((dir.path() / "analytics.jsonl").c_str(), 0600) != 0) GTEST_SKIP() << "no fifos here";
    EngineDesc desc;
    desc.saveDir = dir.path();
    Remake(desc);
    log.Clear();
    shimmer::Analytics::Initialize();
    shimmer::Analytics::ProgressionStart("1");
    EXPECT_EQ(AnalyticsWarnings(), 1);
    EXPECT_EQ(engine().GetSystem<AnalyticsService>()->reportedCount(), 0);
}

}  // namespace
}  // namespace shimmer
