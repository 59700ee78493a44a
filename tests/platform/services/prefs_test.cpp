// The preference store: the facade's basics, the file it keeps, durability
// across a killed writer, recovery from damaged files, stored values that are
// not 32-bit integers, a bad disk (read-only, full, locked) at the start and
// later in a run, and a bounded log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/engine.h"
#include "platform/services/prefs.h"
#include "support/bad_disk.h"
#include "support/engine_fixture.h"
#include "support/file_layer.h"

namespace shimmer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

TEST_F(Prefs, KeysInRecycledEntriesReadAsThemselves) {
    // Entries of deleted keys are reused for new ones: short keys, keys longer than
    // the room an entry keeps, and keys that are prefixes of earlier ones.
    const std::vector<std::string> keys = {"A", "AB", "ABC", std::string(47, 'k'), std::string(48, 'k'),
                                           std::string(49, 'k'), std::string(200, 'q')};
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < keys.size(); ++i) shimmer::Prefs::SetInt(keys[i], round * 100 + static_cast<int>(i));
        for (size_t i = 0; i < keys.size(); i += 2) shimmer::Prefs::DeleteKey(keys[i]);
        for (size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", key of " + std::to_string(keys[i].size()));
            EXPECT_EQ(shimmer::Prefs::HasKey(keys[i]), i % 2 == 1);
            EXPECT_EQ(shimmer::Prefs::GetInt(keys[i], -1), i % 2 == 1 ? round * 100 + static_cast<int>(i) : -1);
        }
    }
    Reopen();
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(shimmer::Prefs::GetInt(keys[i], -1), i % 2 == 1 ? 200 + static_cast<int>(i) : -1) << keys[i].size();
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(Prefs, FileIsAWalDatabaseWithOneTable) {
    shimmer::Prefs::SetInt("Level", 4);
    ASSERT_TRUE(engine().prefs().Flush(5s));
    // A second connection, while the engine still holds the store open: a saved write is visible.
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
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "progress cannot be saved"));
    shimmer::Prefs::SetInt("Level", 3);
    EXPECT_EQ(shimmer::Prefs::GetInt("Level", 1), 3);
    EXPECT_FALSE(engine().prefs().Flush(100ms));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1) << "a failing retry is not reported again";
    EXPECT_TRUE(shimmer::Prefs::HasKey("Level"));
    shimmer::Prefs::DeleteAll();
    EXPECT_FALSE(shimmer::Prefs::HasKey("Level"));
}

// A file that is not a database, a database with a damaged page, and one whose
// prefs table is of another shape (no store could save into it) are moved aside
// as they stand; play goes on from the defaults and new writes are kept.
// A database made by `sql`, as another program would leave it.
void MakeDatabase(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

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
        {"a prefs table without a key",
         [](const fs::path& file) {
             MakeDatabase(file, "CREATE TABLE prefs(key TEXT, value INTEGER); INSERT INTO prefs VALUES('Level', 5)");
         }},
        {"a prefs table of other columns",
         [](const fs::path& file) {
             MakeDatabase(file, "CREATE TABLE prefs(a, b); INSERT INTO prefs VALUES('Level', 5)");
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
            EXPECT_FALSE(shimmer::Prefs::HasKey("key-5"));
            EXPECT_EQ(shimmer::Prefs::GetInt("Level", 1), 1);
            shimmer::Prefs::SetInt("Level", 6);
            engine.StepFrames(2);
            EXPECT_TRUE(engine.prefs().Flush(5s));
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

// Files of the store that the game could not have made (a fifo, a folder, a link planted
// in the save folder) are moved aside by themselves, without being opened: a fifo would
// hold the start for good, and a link would lead reads and writes to a file elsewhere. A
// sound store beside them keeps its values.
TEST(PrefsStore, OddFilesOfTheStoreAreMovedAsideWithoutBeingOpened) {
    struct Case {
        const char* name;
        const char* ext;  // which file of the store is odd
        std::function<void(const fs::path& at, const fs::path& elsewhere)> plant;
        bool storeKept;  // the sound store beside it keeps its values
    };
    const auto fifo = [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); };
    const auto link = [](const fs::path& at, const fs::path& elsewhere) {
        {
            PrefsStore other(elsewhere.parent_path());
            other.SetInt("Level", 99);
        }
        fs::create_symlink(elsewhere, at);
    };
    const Case cases[] = {
        {"the store a fifo", "", fifo, false},
        {"its log a fifo", "-wal", fifo, true},
        {"its journal a fifo", "-journal", fifo, true},
        {"the store a folder", "", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, false},
        {"the store a link to a store elsewhere", "", link, false},
        {"the store a link that leads nowhere", "",
         [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere, at); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir, outside;
        const fs::path file = dir.path() / "prefs.sqlite";
        const fs::path elsewhere = outside.path() / "prefs.sqlite";
        if (c.storeKept) {
            PrefsStore store(dir.path());
            store.SetInt("Level", 7);
        }
        c.plant(file.string() + c.ext, elsewhere);
        const std::string before = fs::exists(elsewhere) ? ReadBytes(elsewhere) : "";

        test::LogRecorder log;
        {
            PrefsStore store(dir.path());  // with a fifo, an open of it would never return
            EXPECT_EQ(store.GetInt("Level", 1), c.storeKept ? 7 : 1);
            store.SetInt("Money", 5);
            EXPECT_TRUE(store.Flush(5s));
            EXPECT_EQ(log.Count(LogLevel::Warning), 1);
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "moved aside"));
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "a store of the game's is made in its place";
        EXPECT_EQ(FilesStartingWith(dir.path(), "prefs.sqlite.corrupt-").size(), 1u);
        EXPECT_EQ(fs::exists(elsewhere) ? ReadBytes(elsewhere) : "", before) << "nothing is written through a link";
        EXPECT_EQ(PrefsStore(dir.path()).GetInt("Money", 0), 5);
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
        store.SetInt("Level", 2);
        EXPECT_TRUE(store.Flush(5s));
    }
    const auto aside = FilesStartingWith(dir.path(), "prefs.sqlite.corrupt-");
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_NE(ReadBytes(aside[0]), ReadBytes(aside[1]));
    EXPECT_EQ(log.Count(LogLevel::Warning), 2);
}

// Stored values that are not 32-bit integers (written by hand, or by another
// program) read as missing, each with one warning; good neighbours are kept.
// A store holding many bad values, one under a key of 100 KB: a few short warnings, not one a row.
TEST(PrefsStore, ManyBadStoredValuesAreWarnedOfInBrief) {
    test::TempDir dir;
    { PrefsStore(dir.path()).SetInt("Level", 3); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "prefs.sqlite").c_str(), &db), SQLITE_OK);
    const std::string longKey(100000, 'k');
    ASSERT_EQ(sqlite3_exec(db, ("INSERT INTO prefs VALUES('" + longKey + "', 'text')").c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (int i = 0; i < 1000; ++i) {
        const std::string sql = "INSERT INTO prefs VALUES('Bad" + std::to_string(i) + "', 3.5)";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);

    test::LogRecorder log;
    PrefsStore store(dir.path());
    EXPECT_EQ(store.GetInt("Level", 0), 3);
    EXPECT_FALSE(store.HasKey("Bad999"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 9) << "eight named, one counting the rest";
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "993 more stored values in"));
    for (const auto& line : log.lines()) EXPECT_LT(line.text.size(), 500u) << line.text.substr(0, 200);
}

TEST(PrefsStore, StoredValueThatIsNotA32BitIntegerReadsAsMissing) {
    struct Case {
        const char* key;
        const char* sql;  // the stored value, as SQL
        bool kept;
        int value;
    };
    const Case cases[] = {
        {"Largest", "2147483647", true, INT_MAX},
        {"Smallest", "-2147483648", true, INT_MIN},
        {"TextNumber", "'12'", true, 12},  // the column's integer affinity stores it as 12
        {"Text", "'abc'", false, 0},
        {"TooLarge", "9999999999", false, 0},
        {"TooSmall", "-2147483649", false, 0},
        {"Fraction", "3.5", false, 0},
        {"Blob", "x'0102'", false, 0},
    };
    test::TempDir dir;
    { PrefsStore(dir.path()).SetInt("Level", 1); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "prefs.sqlite").c_str(), &db), SQLITE_OK);
    for (const Case& c : cases) {
        const std::string sql = std::string("INSERT INTO prefs VALUES('") + c.key + "', " + c.sql + ")";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    sqlite3_close(db);

    test::LogRecorder log;
    PrefsStore store(dir.path());
    int bad = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.HasKey(c.key), c.kept);
        EXPECT_EQ(store.GetInt(c.key, -7), c.kept ? c.value : -7);
        if (!c.kept) {
            ++bad;
            EXPECT_TRUE(log.Contains(LogLevel::Warning, std::string("\"") + c.key + "\""));
        }
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), bad) << "one warning for each bad value, none for the good";
    EXPECT_EQ(store.GetInt("Level", 5), 1);

    // A write replaces the bad value for good.
    store.SetInt("Text", 4);
    ASSERT_TRUE(store.Flush(5s));
    log.Clear();
    PrefsStore again(dir.path());
    EXPECT_EQ(again.GetInt("Text", -7), 4);
    EXPECT_EQ(log.Count(LogLevel::Warning), bad - 1);
}

// A second connection on the store's file, for locking it as another program would.
class Holder {
public:
    explicit Holder(const fs::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << file;
    }
    ~Holder() {
        Release();
        sqlite3_close(db_);
    }
    // Takes the write lock and keeps it; every other writer meets SQLITE_BUSY.
    bool Lock() { return locked_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Takes the file for itself alone: not even readers get in.
    bool LockOut() {
        return locked_ = sqlite3_exec(db_, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
    }
    void Release() {
        if (locked_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        locked_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

// The ways a save folder can refuse writes. Each makes `dir` bad, with `dir`
// holding a saved store, and can make it good again (except read-only); `skip`
// says why this machine cannot make it.
struct BadFolder {
    virtual ~BadFolder() = default;
    // Gives the folder to the store: at this path it gets the saved store.
    virtual fs::path Prepare(const fs::path& dir, std::string& skip) = 0;
    virtual bool Break(const fs::path& file) = 0;
    virtual bool Mend() = 0;  // false: stays bad
    virtual const char* reason() const = 0;
};

struct ReadOnlyFolder : BadFolder {
    fs::path dir;
    std::unique_ptr<test::BadDisk> disk;
    fs::path Prepare(const fs::path& d, std::string&) override { return dir = d; }
    bool Break(const fs::path&) override {
        disk = std::make_unique<test::BadDisk>(dir, test::BadDisk::Kind::ReadOnly);
        return disk->error().empty();
    }
    bool Mend() override { return false; }
    const char* reason() const override { return "read-only"; }
};

struct FullDisk : BadFolder {
    std::unique_ptr<test::BadDisk> disk;
    fs::path Prepare(const fs::path& d, std::string& skip) override {
        disk = std::make_unique<test::BadDisk>(d, test::BadDisk::Kind::Tiny);
        skip = disk->error();
        return d;
    }
    bool Break(const fs::path&) override { return disk->Fill(); }
    bool Mend() override {
        disk->Free();
        return true;
    }
    const char* reason() const override { return "full"; }
};

// A full disk without root: SQLite's file layer refuses writes (the store never knows).
struct FullDiskLayer : BadFolder {
    std::unique_ptr<test::FileLayer> layer = std::make_unique<test::FileLayer>();
    fs::path Prepare(const fs::path& d, std::string& skip) override {
        if (!layer->registered()) skip = "cannot register the file layer";
        return d;
    }
    bool Break(const fs::path&) override {
        layer->Fill();
        return true;
    }
    bool Mend() override {
        layer->Free();
        return true;
    }
    const char* reason() const override { return "full"; }
};

struct LockedFile : BadFolder {
    std::unique_ptr<Holder> holder;
    bool lockOut = false;  // at the start the lock keeps readers out too; later, writers
    explicit LockedFile(bool out) : lockOut(out) {}
    fs::path Prepare(const fs::path& d, std::string&) override { return d; }
    bool Break(const fs::path& file) override {
        holder = std::make_unique<Holder>(file);
        return lockOut ? holder->LockOut() : holder->Lock();
    }
    bool Mend() override {
        holder.reset();
        return true;
    }
    const char* reason() const override { return "locked"; }
};

// A save folder that is read-only, full or locked when the game starts: the
// saved values are read and played from, one warning says that progress cannot
// be saved and why, new values are kept for the run, and they are saved once
// the folder can be written again.
TEST(PrefsStore, FolderThatCannotBeWrittenAtTheStartIsReadAndPlayGoesOn) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<BadFolder>()> make;
    };
    const Case cases[] = {
        {"read-only folder", [] { return std::make_unique<ReadOnlyFolder>(); }},
        {"full disk", [] { return std::make_unique<FullDisk>(); }},
        {"full disk, through the file layer", [] { return std::make_unique<FullDiskLayer>(); }},
        {"file locked by another program", [] { return std::make_unique<LockedFile>(true); }},
        {"file write-locked by another program", [] { return std::make_unique<LockedFile>(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        std::unique_ptr<BadFolder> bad = c.make();
        std::string skip;
        const fs::path dir = bad->Prepare(root.path(), skip);
        if (!skip.empty()) {
            std::printf("[  SKIPPED ] %s: %s\n", c.name, skip.c_str());
            continue;
        }
        const fs::path file = dir / "prefs.sqlite";
        {
            PrefsStore store(dir);
            store.SetInt("Level", 7);
            store.SetInt("Money", 40);
        }
        const std::string before = ReadBytes(file);
        if (!bad->Break(file)) {
            std::printf("[  SKIPPED ] %s: this machine cannot make it\n", c.name);
            continue;
        }

        test::LogRecorder log;
        {
            EngineDesc desc;
            desc.saveDir = dir;
            desc.fixedFrameTime = 1.0 / 60;
            Engine engine(desc);
            EXPECT_EQ(shimmer::Prefs::GetInt("Level", 1), 7) << "play goes on from the saved level";
            EXPECT_EQ(shimmer::Prefs::GetInt("Money", 0), 40);

            // Some faults show at the opening, others only at the first save.
            shimmer::Prefs::SetInt("Level", 8);
            EXPECT_EQ(shimmer::Prefs::GetInt("Level", 1), 8) << "the new value is kept for the run";
            engine.StepFrames(3);
            EXPECT_FALSE(engine.prefs().Flush(2s));
            EXPECT_FALSE(engine.prefs().writable());
            engine.StepFrames(1);
            ASSERT_EQ(log.Count(LogLevel::Warning), 1) << "one warning, however often saving is tried";
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "progress cannot be saved"));
            EXPECT_TRUE(log.Contains(LogLevel::Warning, bad->reason())) << log.lines()[0].text;

            if (bad->Mend()) {
                EXPECT_TRUE(engine.prefs().Flush(5s)) << "retried once the folder can be written";
                EXPECT_TRUE(engine.prefs().writable());
                engine.StepFrames(1);
                EXPECT_TRUE(log.Contains(LogLevel::Info, "saved to"));
            }
        }
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
        EXPECT_TRUE(FilesStartingWith(dir, "prefs.sqlite.corrupt-").empty()) << "a healthy file is never moved aside";
        if (dynamic_cast<ReadOnlyFolder*>(bad.get())) {
            EXPECT_EQ(ReadBytes(file), before) << "the read-only file is untouched";
            continue;
        }
        PrefsStore again(dir);
        EXPECT_EQ(again.GetInt("Level", 1), 8);
        EXPECT_EQ(again.GetInt("Money", 0), 40);
    }
}

// A write that meets a full disk or a lock later in the run: the caller does
// not wait, the value is kept in memory (the player does not replay the level
// just finished), the failure is reported once, and the value is saved when
// the disk can take it again.
TEST(PrefsStore, WriteThatFailsLaterIsKeptAndRetried) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<BadFolder>()> make;
    };
    const Case cases[] = {
        {"disk fills up", [] { return std::make_unique<FullDisk>(); }},
        {"disk fills up, through the file layer", [] { return std::make_unique<FullDiskLayer>(); }},
        {"another program takes the write lock", [] { return std::make_unique<LockedFile>(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        std::unique_ptr<BadFolder> bad = c.make();
        std::string skip;
        const fs::path dir = bad->Prepare(root.path(), skip);
        if (!skip.empty()) {
            std::printf("[  SKIPPED ] %s: %s\n", c.name, skip.c_str());
            continue;
        }
        test::LogRecorder log;
        {
            // Wraps the files (over the full-disk layer where that case has one) to see
            // which thread waits.
            test::FileLayer calls;
            ASSERT_TRUE(calls.registered());
            PrefsStore store(dir);
            store.SetInt("Level", 3);
            ASSERT_TRUE(store.Flush(5s));
            store.SetInt("Level", 3);  // the keeper has left the file to this thread now
            ASSERT_TRUE(store.saved());
            ASSERT_TRUE(bad->Break(dir / "prefs.sqlite"));

            calls.Watch(std::this_thread::get_id());
            store.SetInt("Level", 4);
            for (int i = 0; i < 200; ++i) store.SetInt("Money", i);
            // The keeper waits half a second for a lock; the caller never waits, neither
            // for a lock (SQLite sleeps between tries) nor for the disk (a sync).
            EXPECT_EQ(calls.watchedSleeps(), 0) << "the writes waited for a lock";
            EXPECT_EQ(calls.watchedSyncs(), 0) << "the writes waited for the disk";
            EXPECT_EQ(store.GetInt("Level", 1), 4);
            EXPECT_EQ(store.GetInt("Money", 0), 199);
            EXPECT_FALSE(store.Flush(2s));
            store.ReportNews();
            EXPECT_EQ(log.Count(LogLevel::Warning), 1);
            EXPECT_TRUE(log.Contains(LogLevel::Warning, bad->reason()));
            store.SetInt("Money", 200);
            EXPECT_FALSE(store.Flush(1s));
            EXPECT_EQ(log.Count(LogLevel::Warning), 1) << "reported once";

            ASSERT_TRUE(bad->Mend());
            EXPECT_TRUE(store.Flush(5s));
            EXPECT_TRUE(log.Contains(LogLevel::Info, "saved to"));
        }
        PrefsStore again(dir);
        EXPECT_EQ(again.GetInt("Level", 1), 4);
        EXPECT_EQ(again.GetInt("Money", 0), 200);
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
    }
}

// The caller's thread never waits for the disk. A session's first write starts
// a fresh log, which syncs the log's header; folding the log into the database
// syncs both, and so does closing: all of that is the keeper's. Two sessions,
// on an empty folder and on the folder the first one saved, each with writes
// that go straight into a started log, folds of the log, and a DeleteAll.
TEST(PrefsStore, CallerThreadNeverSyncs) {
    test::FileLayer layer;
    ASSERT_TRUE(layer.registered());
    test::TempDir dir;
    const fs::path wal = dir.path() / "prefs.sqlite-wal";
    // Once the keeper has folded the log in, it is empty.
    const auto waitForFold = [&] {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        std::error_code ec;
        while (fs::file_size(wal, ec) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return fs::file_size(wal, ec) == 0;
    };
    layer.Watch(std::this_thread::get_id());
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        PrefsStore store(dir.path());
        for (int fold = 0; fold < 3; ++fold) {
            // The first write of a fresh log goes to the keeper; the rest follow it once it is done.
            for (int i = 0; i < 100; ++i) {
                store.SetInt("key-" + std::to_string(i % 20), 100 * fold + i);
                if (i % 10 == 0) {
                    ASSERT_TRUE(store.Flush(5s));
                }
            }
            if (fold == 1) store.DeleteAll();
            store.Checkpoint();
            ASSERT_TRUE(waitForFold());
            // As a game's level start comes a while after the scene load's fold: the
            // keeper ends its pass before the next write.
            std::this_thread::sleep_for(20ms);
        }
        store.SetInt("Level", session + 2);
        ASSERT_TRUE(store.Flush(5s));
    }
    EXPECT_EQ(PrefsStore(dir.path()).GetInt("Level", 0), 3);
    EXPECT_EQ(layer.watchedSyncs(), 0) << "of " << layer.syncs() << " syncs, some were made on the caller's thread";
    EXPECT_GE(layer.syncs(), 6) << "the layer does not see the store's syncs";
}

// A child process writes keys one by one and reports each write as soon as the
// store says it is saved, through a pipe; it is killed mid-stream, and every
// reported write must be there, in a file that passes the integrity check.
// Fifty kills on one file; the first round starts from an empty folder and is
// killed early, while the store is still being set up.
TEST(PrefsStore, EverySavedWriteSurvivesAKill) {
    test::TempDir dir;
    constexpr int kRounds = 50;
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
            std::vector<int32_t> unreported;
            for (int32_t i = 0; i < 1'000'000; ++i) {
                store.SetInt(prefix + std::to_string(i), i);
                store.SetInt("last", i);
                unreported.push_back(i);
                if (!store.saved()) continue;
                const auto bytes = static_cast<ssize_t>(unreported.size() * sizeof(int32_t));
                if (write(fds[1], unreported.data(), static_cast<size_t>(bytes)) != bytes) _exit(2);
                unreported.clear();
            }
            _exit(0);
        }
        close(fds[1]);
        // Kill at a different point each round (spread over the first 3,000 writes,
        // so that kills land in folds of the log too); the child keeps writing while we read.
        const int killAfter = round == 0 ? 1 : 1 + (round * 797) % 3000;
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

        test::LogRecorder log;
        PrefsStore store(dir.path());
        EXPECT_EQ(log.Count(LogLevel::Warning), 0) << "the killed writer left a healthy file";
        const std::string prefix = "r" + std::to_string(round) + "-";
        int lost = 0;
        for (int32_t i : reported) lost += store.GetInt(prefix + std::to_string(i), -1) != i;
        EXPECT_EQ(lost, 0) << "of " << reported.size() << " reported writes";
        EXPECT_GE(store.GetInt("last", -1), reported.back());
        // The next round starts from an empty store in the same file, so that
        // reading the file back stays cheap however many rounds there are.
        store.DeleteAll();
    }
    EXPECT_TRUE(FilesStartingWith(dir.path(), "prefs.sqlite.corrupt-").empty());
}

// The log is folded into the database off the main thread; under a steady
// stream of writes it must stay bounded instead of growing with every write.
TEST(PrefsStore, WriteAheadLogStaysBounded) {
    test::TempDir dir;
    PrefsStore store(dir.path());
    const fs::path wal = dir.path() / "prefs.sqlite-wal";
    // Once the log is started the writes go straight into it, a commit each.
    store.SetInt("key-0", -1);
    ASSERT_TRUE(store.Flush(5s));
    uintmax_t largest = 0;
    for (int i = 0; i < 20000; ++i) {
        store.SetInt("key-" + std::to_string(i % 50), i);
        if (i % 100 == 0) {
            std::error_code ec;
            const uintmax_t size = fs::file_size(wal, ec);
            if (!ec) largest = std::max(largest, size);
        }
    }
    RecordProperty("largest_log_bytes", std::to_string(largest));
    // 20,000 commits of at least one 4 KiB page would make an 80 MB log unchecked;
    // the store starts it over at about 4 MB (more while a slow disk delays a pass).
    EXPECT_GT(largest, 0u) << "the writes never reached the log";
    EXPECT_LT(largest, 32u << 20) << "largest log seen: " << largest << " bytes";
    EXPECT_EQ(store.GetInt("key-49", -1), 19999);
}

}  // namespace
}  // namespace shimmer
