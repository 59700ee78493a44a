// The preference store: the facade's basics, the file it keeps, durability
// across a killed writer, recovery from damaged files, and a bounded log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/services/prefs.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

namespace fs = std::filesystem;

// The fixture shares the facade's name (the suite is named after it), so the
// tests below spell the facade out as shimmer::Prefs.
class Prefs : public test::EngineTest {
protected:
    fs::path file() const { return saveDir() / "prefs.sqlite"; }
    void Reopen() {
        EngineDesc desc;
        desc.saveDir = saveDir();
        Remake(desc);
    }
};

// Files in `dir` whose name starts with `prefix`.
std::vector<fs::path> FilesStartingWith(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
    return out;
}

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One text answer of a query on a raw connection.
std::string QueryText(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
}

TEST_F(Prefs, ReadsWritesAndDeletes) {
    // Keys are data, never query text: quotes and SQL in a key are stored as they stand.
    const std::vector<std::pair<std::string, int>> cases = {
        {"Level", 7},  {"Money", 0},         {"Negative", -42},
        {"Max", INT_MAX}, {"Min", INT_MIN}, {"x'); DROP TABLE prefs; --", 3},
        {"", 5},       {"Ünïcode ключ", 9},
    };
    for (const auto& [key, value] : cases) {
        EXPECT_FALSE(shimmer::Prefs::HasKey(key)) << key;
        EXPECT_EQ(shimmer::Prefs::GetInt(key, 11), 11) << key;
        shimmer::Prefs::SetInt(key, value);
        EXPECT_TRUE(shimmer::Prefs::HasKey(key)) << key;
        EXPECT_EQ(shimmer::Prefs::GetInt(key, 11), value) << key;
    }
    EXPECT_EQ(shimmer::Prefs::GetInt("Absent"), 0) << "the default default is 0";

    shimmer::Prefs::SetInt("Level", 8);
    EXPECT_EQ(shimmer::Prefs::GetInt("Level", 1), 8) << "a second write replaces the first";

    shimmer::Prefs::DeleteKey("Level");
    EXPECT_FALSE(shimmer::Prefs::HasKey("Level"));
    EXPECT_EQ(shimmer::Prefs::GetInt("Level", 1), 1);
    EXPECT_TRUE(shimmer::Prefs::HasKey("Money")) << "deleting one key leaves the others";
    shimmer::Prefs::DeleteKey("NeverWritten");  // harmless

    shimmer::Prefs::DeleteAll();
    for (const auto& [key, value] : cases) EXPECT_FALSE(shimmer::Prefs::HasKey(key)) << key;
    shimmer::Prefs::SetInt("Level", 2);
    EXPECT_EQ(shimmer::Prefs::GetInt("Level", 1), 2) << "the store takes writes after DeleteAll";
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0);
}

TEST_F(Prefs, ValuesSurviveANewEngineOnTheSameFolder) {
    shimmer::Prefs::SetInt("Level", 12);
    shimmer::Prefs::SetInt("Money", 340);
    shimmer::Prefs::SetInt("Gone", 1);
    shimmer::Prefs::DeleteKey("Gone");
    Reopen();
    EXPECT_EQ(shimmer::Prefs::GetInt("Level", 1), 12);
    EXPECT_EQ(shimmer::Prefs::GetInt("Money"), 340);
    EXPECT_FALSE(shimmer::Prefs::HasKey("Gone"));
    shimmer::Prefs::DeleteAll();
    Reopen();
    EXPECT_FALSE(shimmer::Prefs::HasKey("Level")) << "DeleteAll is kept too";
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(Prefs, FileIsAWalDatabaseWithOneTable) {
    shimmer::Prefs::SetInt("Level", 4);
    // A second connection, while the engine still holds the store open: a committed write is visible.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(QueryText(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(QueryText(db, "SELECT sql FROM sqlite_schema WHERE name = 'prefs'"),
              "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    EXPECT_EQ(QueryText(db, "SELECT value FROM prefs WHERE key = 'Level'"), "4");
    EXPECT_EQ(QueryText(db, "SELECT typeof(value) FROM prefs WHERE key = 'Level'"), "integer");
    sqlite3_close(db);
}

// A save folder that cannot hold a file: the run keeps its values in memory, with one warning.
TEST_F(Prefs, UnusableFolderKeepsValuesForTheRun) {
    const fs::path notAFolder = saveDir() / "plain-file";
    std::ofstream(notAFolder) << "x";
    log.Clear();
    EngineDesc desc;
    desc.saveDir = notAFolder;
    Remake(desc);
    EXPECT_FALSE(engine().prefs().persistent());
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    shimmer::Prefs::SetInt("Level", 3);
    EXPECT_EQ(shimmer::Prefs::GetInt("Level", 1), 3);
    EXPECT_TRUE(shimmer::Prefs::HasKey("Level"));
    shimmer::Prefs::DeleteAll();
    EXPECT_FALSE(shimmer::Prefs::HasKey("Level"));
}

// A file that is not a database, and a database with a damaged page, are moved
// aside as they stand; play goes on from the defaults and new writes are kept.
TEST(PrefsStore, DamagedFileIsMovedAsideAndPlayGoesOn) {
    struct Case {
        const char* name;
        void (*damage)(const fs::path& file);
    };
    const Case cases[] = {
        {"garbage bytes",
         [](const fs::path& file) {
             std::ofstream out(file, std::ios::binary);
             for (int i = 0; i < 10000; ++i) out.put(static_cast<char>((i * 37 + 11) & 0xff));
         }},
        {"damaged page",
         [](const fs::path& file) {
             {
                 PrefsStore store(file.parent_path());
                 for (int i = 0; i < 3000; ++i) store.SetInt("key-" + std::to_string(i), i);
             }  // the last connection folds the log into the file
             ASSERT_FALSE(fs::exists(file.string() + "-wal"));
             ASSERT_GT(fs::file_size(file), 4u * 4096);
             // Overwrite the third page, past the intact header.
             std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(2 * 4096);
             for (int i = 0; i < 4096; ++i) f.put(static_cast<char>(0xA5));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir.path() / "prefs.sqlite";
        c.damage(file);
        const std::string damaged = ReadBytes(file);

        test::LogRecorder log;
        {
            EngineDesc desc;
            desc.saveDir = dir.path();
            desc.fixedFrameTime = 1.0 / 60;
            Engine engine(desc);
            EXPECT_EQ(log.Count(LogLevel::Warning), 1);
            EXPECT_EQ(log.Count(LogLevel::Error), 0);
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "moved aside"));
            EXPECT_TRUE(engine.prefs().persistent());
            EXPECT_FALSE(shimmer::Prefs::HasKey("key-5"));
            EXPECT_EQ(shimmer::Prefs::GetInt("Level", 1), 1);
            shimmer::Prefs::SetInt("Level", 6);
            engine.StepFrames(2);
        }
        const auto aside = FilesStartingWith(dir.path(), "prefs.sqlite.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadBytes(aside[0]), damaged) << "the damaged file is kept as it was";

        log.Clear();
        PrefsStore again(dir.path());
        EXPECT_EQ(again.GetInt("Level", 1), 6) << "writes after the recovery persist";
        EXPECT_EQ(log.Count(LogLevel::Warning), 0) << "the fresh file opens cleanly";
    }
}

// Two damaged files in the same second each keep their own copy aside.
TEST(PrefsStore, SecondDamagedFileDoesNotReplaceTheFirstCopy) {
    test::TempDir dir;
    const fs::path file = dir.path() / "prefs.sqlite";
    test::LogRecorder log;
    for (const char* bytes : {"first garbage, long enough to be no database header", "second garbage, not a db"}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        PrefsStore store(dir.path());
        EXPECT_TRUE(store.persistent());
    }
    const auto aside = FilesStartingWith(dir.path(), "prefs.sqlite.corrupt-");
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_NE(ReadBytes(aside[0]), ReadBytes(aside[1]));
    EXPECT_EQ(log.Count(LogLevel::Warning), 2);
}

// A healthy file that another connection holds locked is not damaged: it stays
// in place and this run keeps its values in memory.
TEST(PrefsStore, LockedFileIsNotMovedAside) {
    test::TempDir dir;
    const fs::path file = dir.path() / "prefs.sqlite";
    {
        PrefsStore store(dir.path());
        store.SetInt("Level", 5);
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    test::LogRecorder log;
    {
        PrefsStore store(dir.path());
        EXPECT_FALSE(store.persistent());
        EXPECT_EQ(log.Count(LogLevel::Warning), 1);
        store.SetInt("Level", 6);
        EXPECT_EQ(store.GetInt("Level", 1), 6);
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_TRUE(FilesStartingWith(dir.path(), "prefs.sqlite.corrupt-").empty());
    PrefsStore store(dir.path());
    EXPECT_EQ(store.GetInt("Level", 1), 5) << "the saved progress is still there";
}

// A child process writes keys one by one and reports each write that returned
// through a pipe; it is killed mid-stream, and every reported write must be there.
TEST(PrefsStore, EveryReturnedWriteSurvivesAKill) {
    test::TempDir dir;
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child: never returns into the test framework.
            close(fds[0]);
            PrefsStore store(dir.path());
            const std::string prefix = "r" + std::to_string(round) + "-";
            for (int32_t i = 0; i < 1'000'000; ++i) {
                store.SetInt(prefix + std::to_string(i), i);
                store.SetInt("last", i);
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(2);
            }
            _exit(0);
        }
        close(fds[1]);
        // Kill at a different point each round; the child keeps writing while we read.
        const int killAfter = 1500 + 1700 * round;
        std::vector<int32_t> reported;
        std::string pending;
        bool killed = false;
        char buf[4096];
        for (;;) {
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // end of stream: the child is gone
            pending.append(buf, static_cast<size_t>(n));
            while (pending.size() >= sizeof(int32_t)) {
                int32_t v;
                std::memcpy(&v, pending.data(), sizeof v);
                pending.erase(0, sizeof v);
                reported.push_back(v);
            }
            if (!killed && static_cast<int>(reported.size()) >= killAfter) {
                kill(pid, SIGKILL);
                killed = true;
            }
        }
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended before the kill";
        ASSERT_GE(static_cast<int>(reported.size()), killAfter);

        PrefsStore store(dir.path());
        ASSERT_TRUE(store.persistent());
        const std::string prefix = "r" + std::to_string(round) + "-";
        int lost = 0;
        for (int32_t i : reported) lost += store.GetInt(prefix + std::to_string(i), -1) != i;
        EXPECT_EQ(lost, 0) << "of " << reported.size() << " reported writes";
        EXPECT_GE(store.GetInt("last", -1), reported.back());
    }
}

// The log is folded into the database off the main thread; under a steady
// stream of writes it must stay bounded instead of growing with every write.
TEST(PrefsStore, WriteAheadLogStaysBounded) {
    test::TempDir dir;
    PrefsStore store(dir.path());
    const fs::path wal = dir.path() / "prefs.sqlite-wal";
    uintmax_t largest = 0;
    for (int i = 0; i < 20000; ++i) {
        store.SetInt("key-" + std::to_string(i % 50), i);
        if (i % 500 == 0) {
            std::error_code ec;
            largest = std::max<uintmax_t>(largest, fs::file_size(wal, ec));
        }
    }
    RecordProperty("largest_log_bytes", std::to_string(largest));
    // 20,000 commits of at least one 4 KiB page would make an 80 MB log unchecked;
    // the store starts it over at about 4 MB (more while a slow disk delays a pass).
    EXPECT_LT(largest, 32u << 20) << "largest log seen: " << largest << " bytes";
    EXPECT_EQ(store.GetInt("key-49", -1), 19999);
}

}  // namespace
}  // namespace shimmer
