// The preference store. Sections: helpers; the state shared with the keeper;
// opening on the caller's thread; the keeper's passes; the public calls.
#include "platform/services/prefs.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/services/log.h"

namespace shimmer {

namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Pages in the write-ahead log after which the keeper folds it into the database.
constexpr int kCheckpointPages = 256;
// How long one keeper attempt waits out another program's lock: 500 steps of 1 ms.
constexpr int kKeeperBusyTries = 500;
// A failed save is retried soon, then less and less often.
constexpr auto kRetryFirst = std::chrono::milliseconds(250);
constexpr auto kRetryMost = std::chrono::milliseconds(4000);
// Distinct unsaved keys past which a writer waits for a healthy keeper to catch up.
constexpr size_t kPendingCap = 4096;
// Saved changes' entries kept for reuse (reserved at the opening).
constexpr size_t kSpareEntries = 64;
// Characters of a key that a kept entry holds without allocating.
constexpr size_t kKeyRoom = 48;

// The store's one write. A file whose prefs table cannot take it (a table of
// another shape, made by hand or by another program) is no store of ours.
constexpr const char* kUpsertSql =
    "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// Set on the keeper thread: the only thread that may wait for a lock.
thread_local bool t_onKeeper = false;

// True for the failures that mean the file itself is damaged (not merely busy or unwritable).
bool IsDamage(int rc) {
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// ---- SQLite's memory ----

// The store's statements take small blocks and give them back at every step
// (cursors, records): a write from the game's thread would go to the heap each
// time. SQLite is given this allocator instead: blocks of up to kPooledMost bytes
// go back on a free list of their size class when freed, and the next block of
// that class takes one, so writing in play allocates nothing once each size was
// used. Larger blocks, and every block of the sanitizer build (so that SQLite's
// own use of them stays checked), go to the heap.
namespace sqlite_memory {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#else
constexpr bool kRecycle = true;
#endif

constexpr size_t kStep = 16;
constexpr size_t kPooledMost = 1024;
// Free blocks kept per size class; past this they go back to the heap.
constexpr size_t kKeptPerClass = 64;

// Before each block: its size class's size (what xSize reports), 16 bytes to keep the
// block as aligned as the heap's.
struct alignas(16) Header {
    size_t size;
};
struct FreeBlock {
    FreeBlock* next;
};

// Both the game's thread and the keeper call into SQLite.
std::mutex g_mutex;
FreeBlock* g_free[kPooledMost / kStep] = {};
size_t g_kept[kPooledMost / kStep] = {};

size_t Rounded(int n) { return n <= 0 ? kStep : (static_cast<size_t>(n) + kStep - 1) / kStep * kStep; }
Header* HeaderOf(void* p) { return static_cast<Header*>(p) - 1; }

void* Malloc(int n) {
    const size_t size = Rounded(n);
    if (kRecycle && size <= kPooledMost) {
        std::lock_guard lock(g_mutex);
        const size_t c = size / kStep - 1;
        if (FreeBlock* b = g_free[c]) {
            g_free[c] = b->next;
            --g_kept[c];
            return b;
        }
    }
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!h) return nullptr;
    h->size = size;
    return h + 1;
}

void Free(void* p) {
    if (!p) return;
    Header* h = HeaderOf(p);
    if (kRecycle && h->size <= kPooledMost) {
        std::lock_guard lock(g_mutex);
        const size_t c = h->size / kStep - 1;
        if (g_kept[c] < kKeptPerClass) {
            auto* b = static_cast<FreeBlock*>(p);
            b->next = g_free[c];
            g_free[c] = b;
            ++g_kept[c];
            return;
        }
    }
    std::free(h);
}

int Size(void* p) { return p ? static_cast<int>(HeaderOf(p)->size) : 0; }

void* Realloc(void* p, int n) {
    if (!p) return Malloc(n);
    const size_t size = Rounded(n);
    Header* h = HeaderOf(p);
    if (size == h->size) return p;
    if (h->size > kPooledMost && size > kPooledMost) {
        auto* grown = static_cast<Header*>(std::realloc(h, sizeof(Header) + size));
        if (!grown) return nullptr;
        grown->size = size;
        return grown + 1;
    }
    void* q = Malloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, std::min(size, h->size));
    Free(p);
    return q;
}

int Roundup(int n) { return static_cast<int>(Rounded(n)); }
int Init(void*) { return SQLITE_OK; }
void Shutdown(void*) {}

// Hands the allocator to SQLite, once for the process. A process that used SQLite
// before its first store keeps SQLite's own (the setting is refused then).
void Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        static const sqlite3_mem_methods methods{&Malloc, &Free, &Realloc, &Size, &Roundup, &Init, &Shutdown, nullptr};
        sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
    });
}

}  // namespace sqlite_memory

std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// Why a call on `db` failed with `rc`, in words for the warning.
std::string Why(sqlite3* db, int rc) {
    // The result code first: SQLite records the system's errno only for some
    // failures, so after a full disk or a lock it may still hold an older one.
    switch (rc & 0xff) {
        case SQLITE_FULL: return "the disk is full";
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "another program holds the file locked";
        default: break;
    }
    const int e = db ? sqlite3_system_errno(db) : 0;
    if (e == ENOSPC || e == EDQUOT) return "the disk is full";
    if (e == EROFS) return "the folder is on a read-only file system";
    if (e == EACCES || e == EPERM) return "the file or its folder is read-only: " + std::string(std::strerror(e));
    if ((rc & 0xff) == SQLITE_READONLY) return "the file or its folder is read-only";
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (e) why += std::string(": ") + std::strerror(e);
    return why;
}

// The text of the first column of a one-row query, or nullopt (with `rc`) when it fails.
std::optional<std::string> QueryText(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* s = nullptr;
    std::optional<std::string> out;
    rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        out = text ? text : "";
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        out = "";
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    return out;
}

// Stored values that are not 32-bit integers named one warning each; past these, one more counts the rest.
constexpr size_t kNamedBadValues = 8;

// A stored value as it reads in a warning.
std::string Describe(sqlite3_stmt* s, int col) {
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(s, col));
        case SQLITE_FLOAT: return std::to_string(sqlite3_column_double(s, col));
        case SQLITE_NULL: return "null";
        case SQLITE_BLOB: return "a blob of " + std::to_string(sqlite3_column_bytes(s, col)) + " bytes";
        default: break;
    }
    std::string text(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                     static_cast<size_t>(sqlite3_column_bytes(s, col)));
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    return "'" + text + "'";
}

// A change not yet in the file: a value, or a deletion; `seq` orders it among the others.
struct Change {
    std::optional<int> value;
    uint64_t seq = 0;
};
using ChangeMap = std::map<std::string, Change, std::less<>>;
}  // namespace

// ---- the state shared with the keeper ----

struct PrefsStore::Impl {
    fs::path file;

    // The caller's thread only.
    using ValueMap = std::map<std::string, int, std::less<>>;
    ValueMap values;
    // Entries made before play for keys first written in play (an upgrade bought, a
    // prompt answered), and those of deleted keys, so that a new key allocates nothing.
    std::vector<ValueMap::node_type> spareValues;
    uint64_t reportedSerial = 0;  // the last problem logged
    bool warned = false;          // a problem was logged and has not cleared since

    // The connection and its statements. The caller's thread uses them only while
    // `mainMayWrite` holds, and then under `mutex`; the keeper only after clearing it.
    sqlite3* db = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* clear = nullptr;
    bool setUp = false;  // WAL mode, the table and the statements are in place
    std::string wrongShape;  // why the file read at the opening is no store of ours, if it is not

    // Guards what follows. Nobody holds it across an fsync or a wait for a lock:
    // the keeper takes it only to hand work over, the caller for its own appends.
    mutable std::mutex mutex;
    std::condition_variable wake;                // to the keeper
    mutable std::condition_variable progress;    // from the keeper, after each pass
    ChangeMap pending;
    // Entries of saved changes, kept for the next ones: a key written again and again
    // (the money, coin by coin) reuses its entry instead of allocating one each time.
    std::vector<ChangeMap::node_type> spare;
    uint64_t seq = 0;
    uint64_t clearSeq = 0;      // non-zero: a DeleteAll is unsaved, to run before `pending`
    bool mainMayWrite = false;  // the caller may write directly: the log is started and the keeper idle
    bool readOnlyRun = false;   // the file exists but could not be read: never write over it
    bool retryNow = false;      // skip the wait before the next attempt
    bool stopping = false;
    uint64_t passes = 0;        // keeper passes begun
    uint64_t passesEnded = 0;   // keeper passes ended: equal to `passes` while the keeper waits
    uint64_t lastFailed = 0;    // the number of the last pass that failed
    std::string problem;        // the warning for why saving fails now; empty while it works
    uint64_t problemSerial = 0; // bumped each time saving starts to fail
    std::string cause;          // `problem` in brief ("the disk is full"), for the run's own lines
    std::atomic<bool> news{false};
    // Set by the commit hook on whichever thread committed.
    std::atomic<bool> logStarted{false};
    std::atomic<bool> checkpointWanted{false};
    std::thread keeper;

    ~Impl() { CloseConnection(); }

    bool Unsaved() const { return !pending.empty() || clearSeq != 0; }

    // Fills both lists of kept entries, each key with room for a long name.
    void MakeSpares() {
        ValueMap madeValues;
        ChangeMap madeChanges;
        for (size_t i = 0; i < kSpareEntries; ++i) {
            std::string key = std::to_string(i);
            key.resize(kKeyRoom, ' ');  // distinct keys, each of full length
            madeValues.emplace(key, 0);
            madeChanges.emplace(std::move(key), Change{});
        }
        spareValues.reserve(kSpareEntries);
        while (!madeValues.empty()) spareValues.push_back(madeValues.extract(madeValues.begin()));
        std::lock_guard lock(mutex);
        while (!madeChanges.empty() && spare.size() < kSpareEntries)
            spare.push_back(madeChanges.extract(madeChanges.begin()));
    }

    // Adds a key the caller's thread had no value for, in a kept entry when there is one.
    void AddValue(std::string_view key, int value) {
        if (spareValues.empty()) {
            values.emplace(std::string(key), value);
            return;
        }
        ValueMap::node_type entry = std::move(spareValues.back());
        spareValues.pop_back();
        entry.key().assign(key);
        entry.mapped() = value;
        values.insert(std::move(entry));
    }

    // Takes a change out of `pending` (under `mutex`), keeping its entry for reuse.
    void Forget(ChangeMap::iterator it) {
        if (spare.size() < kSpareEntries) spare.push_back(pending.extract(it));
        else pending.erase(it);
    }

    // Records a change (under `mutex`), in a kept entry when there is one.
    void Remember(std::string_view key, std::optional<int> value) {
        if (auto it = pending.find(key); it != pending.end()) {
            it->second = {value, ++seq};
        } else if (!spare.empty()) {
            ChangeMap::node_type entry = std::move(spare.back());
            spare.pop_back();
            entry.key().assign(key);
            entry.mapped() = {value, ++seq};
            pending.insert(std::move(entry));
        } else {
            pending.emplace(std::string(key), Change{value, ++seq});
        }
    }

    // Records why saving fails (under `mutex`); the caller's thread logs it.
    void SetProblem(const std::string& why) {
        if (problem.empty()) ++problemSerial;
        cause = why;
        problem = "prefs: progress cannot be saved to " + file.string() + " (" + why +
                  "); play goes on, and this run's values are kept in memory and saved once it can be written";
        news = true;
    }

    static int OnBusy(void*, int tries) {
        if (!t_onKeeper || tries >= kKeeperBusyTries) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    }

    static int OnCommit(void* self, sqlite3*, const char*, int pages) {
        Impl& m = *static_cast<Impl*>(self);
        m.logStarted = true;
        if (pages >= kCheckpointPages) m.checkpointWanted = true;
        return SQLITE_OK;
    }

    void CloseConnection() {
        for (sqlite3_stmt* s : {set, del, clear}) sqlite3_finalize(s);
        set = del = clear = nullptr;
        if (db) sqlite3_close(db);  // the last connection folds the log in and removes it
        db = nullptr;
        setUp = false;
    }

    // ---- opening, on the caller's thread ----

    // Opens the file for writing (creating it) and runs the integrity check; SQLITE_OK or the failure.
    int OpenForWriting(sqlite3*& out) {
        out = nullptr;
        int rc = sqlite3_open_v2(file.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc == SQLITE_OK && sqlite3_db_readonly(out, "main") == 1) rc = SQLITE_READONLY;
        if (rc == SQLITE_OK) {
            sqlite3_busy_handler(out, &Impl::OnBusy, this);
            rc = Check(out);
        }
        return rc;
    }

    // quick_check reads every page: a file that is not a database, or a damaged one, fails here.
    static int Check(sqlite3* conn) {
        int rc = SQLITE_OK;
        const auto answer = QueryText(conn, "PRAGMA quick_check", rc);
        if (answer && *answer != "ok") return SQLITE_CORRUPT;
        return rc;
    }

    // Reads every row into `values`; a value that is not a 32-bit integer is left out, with a warning.
    int LoadValues(sqlite3* conn) {
        int rc = SQLITE_OK;
        const auto tables = QueryText(conn, "SELECT count(*) FROM sqlite_schema WHERE name = 'prefs'", rc);
        if (!tables) return rc;
        if (*tables == "0") return SQLITE_OK;  // a new file: no values yet
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(conn, kUpsertSql, -1, &s, nullptr);
        sqlite3_finalize(s);
        s = nullptr;
        if ((rc & 0xff) == SQLITE_ERROR) {
            wrongShape = std::string("its prefs table is not the store's: ") + sqlite3_errmsg(conn);
            return SQLITE_CORRUPT;
        }
        if (rc != SQLITE_OK) return rc;
        rc = sqlite3_prepare_v2(conn, "SELECT key, value FROM prefs", -1, &s, nullptr);
        std::map<std::string, int, std::less<>> read;
        std::vector<std::string> bad;
        size_t unnamedBad = 0;
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(s);
            if (rc != SQLITE_ROW) break;
            if (sqlite3_column_type(s, 0) == SQLITE_NULL) continue;
            std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                            static_cast<size_t>(sqlite3_column_bytes(s, 0)));
            if (sqlite3_column_type(s, 1) == SQLITE_INTEGER) {
                const sqlite3_int64 v = sqlite3_column_int64(s, 1);
                if (v >= INT_MIN && v <= INT_MAX) {
                    read[std::move(key)] = static_cast<int>(v);
                    continue;
                }
            }
            // A hostile store may hold a million such rows, or keys of a megabyte: a few
            // are named, in brief, and the rest counted.
            if (bad.size() < kNamedBadValues) {
                if (key.size() > 40) key = key.substr(0, 40) + "...";
                bad.push_back("prefs: the stored value of \"" + key + "\" in " + file.string() + " is " +
                              Describe(s, 1) + ", not a 32-bit integer; it reads as missing");
            } else {
                ++unnamedBad;
            }
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) return rc;
        values = std::move(read);
        for (const std::string& line : bad) Log::Warning(line);
        if (unnamedBad > 0)
            Log::Warning("prefs: " + std::to_string(unnamedBad) + " more stored values in " + file.string() +
                         " are not 32-bit integers; they read as missing");
        return SQLITE_OK;
    }

    // Reads the values from a file that cannot be written: read-only, then, when the
    // folder does not even allow that (no room for the shared-memory file, or a lock
    // held), the file's bytes as they stand. True when the values were read.
    bool ReadWithoutWriting() {
        const std::string uris[] = {
            "file:" + file.string() + "?mode=ro",
            "file:" + file.string() + "?mode=ro&immutable=1",
        };
        for (const std::string& uri : uris) {
            sqlite3* conn = nullptr;
            int rc = sqlite3_open_v2(uri.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
            if (rc == SQLITE_OK) rc = Check(conn);
            if (rc == SQLITE_OK) rc = LoadValues(conn);
            sqlite3_close(conn);
            if (rc == SQLITE_OK) return true;
        }
        return false;
    }

    // The files SQLite opens beside the store, and the store itself.
    static constexpr const char* kStoreFiles[] = {"", "-wal", "-shm", "-journal"};

    // What is odd about the files of the store, each as "FILE is a fifo" (empty: nothing). A
    // fifo would hold SQLite's open or read for good, and a link planted in the save folder
    // would have it read and write a file elsewhere: none is a file the game could have made.
    std::vector<std::pair<std::string, std::string>> OddStoreFiles() const {
        std::vector<std::pair<std::string, std::string>> odd;
        for (const char* ext : kStoreFiles) {
            const std::string p = file.string() + ext;
            struct stat st {};
            if (::lstat(p.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
            const char* what = S_ISLNK(st.st_mode)    ? "a symbolic link"
                               : S_ISFIFO(st.st_mode) ? "a fifo"
                               : S_ISDIR(st.st_mode)  ? "a folder"
                                                      : "not a regular file";
            odd.emplace_back(ext, p + " is " + what);
        }
        return odd;
    }

    // A name beside the store for files moved aside, unused by earlier ones.
    std::string AsideSuffix() const {
        std::error_code ec;
        // A second damaged file within the same second must not replace the first copy.
        const std::string stamp = ".corrupt-" + Stamp();
        std::string suffix = stamp;
        for (int n = 2; fs::exists(fs::symlink_status(file.string() + suffix, ec)); ++n)
            suffix = stamp + "-" + std::to_string(n);
        return suffix;
    }

    // Moves a damaged file (and its log) aside so that a fresh store can start; false when it cannot.
    bool MoveAside() {
        std::error_code ec;
        const std::string suffix = AsideSuffix();
        bool moved = true;
        for (const char* ext : kStoreFiles) {
            const fs::path p = file.string() + ext;
            // A link is moved itself, whether or not it leads anywhere.
            if (!fs::exists(fs::symlink_status(p, ec))) continue;
            fs::rename(p, file.string() + suffix + ext, ec);
            moved = moved && !ec;
        }
        return moved;
    }

    // Opens the store: reads the values and leaves the connection, if it can write, to the keeper.
    void Open() {
        std::error_code ec;
        // Odd files are moved aside by themselves (the link, not what it leads to); a sound
        // store beside them is kept and opened as usual.
        if (const auto odd = OddStoreFiles(); !odd.empty()) {
            const std::string suffix = AsideSuffix();
            for (const auto& [ext, what] : odd) {
                fs::rename(file.string() + ext, file.string() + suffix + ext, ec);
                if (ec) {
                    readOnlyRun = true;
                    problem = "prefs: " + what + ", not a file of the game's store, and it cannot be moved aside (" +
                              ec.message() + "); play goes on from the defaults and nothing is saved this run";
                    cause = what + " and cannot be moved aside: " + ec.message();
                    ++problemSerial;
                    news = true;
                    return;
                }
                Log::Warning("prefs: " + what + ", not a file of the game's store; it was moved aside");
            }
        }
        const bool existed = fs::exists(file, ec);
        sqlite3* conn = nullptr;
        int rc = OpenForWriting(conn);
        if (rc == SQLITE_OK) rc = LoadValues(conn);
        if (IsDamage(rc) && existed) {
            sqlite3_close(conn);
            conn = nullptr;
            const std::string why = wrongShape.empty() ? Why(nullptr, rc) : wrongShape;
            if (!MoveAside()) {
                // A damaged file that cannot be moved (a read-only folder) is only read around.
                readOnlyRun = true;
                problem = "prefs: " + file.string() + " is unreadable (" + why +
                          ") and cannot be moved aside; play goes on from the defaults and nothing is saved this run";
                cause = file.filename().string() + " is unreadable (" + why + ") and cannot be moved aside";
                ++problemSerial;
                news = true;
                return;
            }
            Log::Warning("prefs: " + file.string() + " is unreadable (" + why +
                         "); it was moved aside and play goes on from the defaults");
            values.clear();
            rc = OpenForWriting(conn);
        }
        if (rc == SQLITE_OK) {
            db = conn;
            return;
        }
        const std::string why = Why(conn, rc);
        sqlite3_close(conn);
        // A file that was created by this attempt is no saved progress; leave no empty file behind.
        if (!existed && fs::exists(file, ec) && fs::file_size(file, ec) == 0) fs::remove(file, ec);
        if (!existed || ReadWithoutWriting()) {
            SetProblem(why);
            return;
        }
        readOnlyRun = true;
        problem = "prefs: cannot read " + file.string() + " (" + why +
                  "); play goes on from the defaults and nothing is saved this run";
        cause = file.filename().string() + " cannot be read: " + why;
        ++problemSerial;
        news = true;
    }

    // ---- the keeper's passes ----

    // Makes the connection ready to write: opened (again, after a failure), in WAL
    // mode, with the table and the statements.
    int Connect() {
        int rc = SQLITE_OK;
        if (!db) {
            sqlite3* conn = nullptr;
            rc = OpenForWriting(conn);
            if (rc != SQLITE_OK) {
                sqlite3_close(conn);
                return rc;
            }
            db = conn;
        }
        if (setUp) return SQLITE_OK;
        // synchronous=NORMAL: a commit appends to the log without an fsync; the log
        // is synced when it is folded in, here on the keeper.
        for (const char* sql : {"PRAGMA synchronous=NORMAL", "PRAGMA wal_autocheckpoint=0"}) {
            rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return rc;
        }
        sqlite3_wal_hook(db, &Impl::OnCommit, this);
        const auto mode = QueryText(db, "PRAGMA journal_mode=WAL", rc);
        if (!mode) return rc;
        if (*mode != "wal") return SQLITE_READONLY;  // the file could not be switched to a log
        rc = sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
                          nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        rc = sqlite3_prepare_v2(db, kUpsertSql, -1, &set, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "DELETE FROM prefs WHERE key = ?1", -1, &del, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "DELETE FROM prefs", -1, &clear, nullptr);
        if (rc != SQLITE_OK) return rc;
        setUp = true;
        return SQLITE_OK;
    }

    int StepSet(std::string_view key, int value) {
        sqlite3_bind_text(set, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(set, 2, value);
        const int rc = sqlite3_step(set);
        sqlite3_reset(set);
        sqlite3_clear_bindings(set);
        return rc;
    }

    int StepDelete(std::string_view key) {
        sqlite3_bind_text(del, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(del);
        sqlite3_reset(del);
        sqlite3_clear_bindings(del);
        return rc;
    }

    int StepClear() {
        const int rc = sqlite3_step(clear);
        sqlite3_reset(clear);
        return rc;
    }

    // Writes a batch of changes in one transaction; SQLITE_OK or the failure (nothing written).
    int Save(const ChangeMap& changes, bool clearFirst) {
        int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        if (clearFirst) rc = StepClear();
        for (auto it = changes.begin(); it != changes.end() && (rc == SQLITE_OK || rc == SQLITE_DONE); ++it)
            rc = it->second.value ? StepSet(it->first, *it->second.value) : StepDelete(it->first);
        if (rc == SQLITE_OK || rc == SQLITE_DONE) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return rc;
    }

    // Folds the log into the database and empties it; the next write starts it over.
    void FoldLog() {
        checkpointWanted = false;
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        logStarted = false;
    }

    void KeeperLoop() {
        t_onKeeper = true;
        std::chrono::milliseconds backoff = kRetryFirst;
        Clock::time_point retryAt = Clock::now();
        bool lastPass = false;
        std::unique_lock lock(mutex);
        for (;;) {
            if (stopping) {
                // One last try at what is unsaved, then close.
                if (lastPass || readOnlyRun || !Unsaved()) break;
                lastPass = true;
            } else {
                const bool due = retryNow || Clock::now() >= retryAt;
                const bool setUpWanted = db && !setUp;
                const bool work = !readOnlyRun && ((Unsaved() && due) || setUpWanted || (checkpointWanted && db));
                if (!work) {
                    if (Unsaved() && !readOnlyRun) wake.wait_until(lock, retryAt);
                    else wake.wait(lock);
                    continue;
                }
            }
            // The keeper takes the connection for this pass.
            mainMayWrite = false;
            retryNow = false;
            const uint64_t pass = ++passes;
            const ChangeMap batch = pending;
            const uint64_t upTo = seq;
            const bool clearFirst = clearSeq != 0;
            const bool saving = Unsaved();
            lock.unlock();

            int rc = Connect();
            if (rc == SQLITE_OK && checkpointWanted) FoldLog();
            if (rc == SQLITE_OK && saving) rc = Save(batch, clearFirst);
            const std::string why = rc == SQLITE_OK ? std::string() : Why(db, rc);
            if (rc != SQLITE_OK && db && !setUp) CloseConnection();  // open it afresh next time

            lock.lock();
            if (rc == SQLITE_OK) {
                for (const auto& [key, change] : batch)
                    if (auto it = pending.find(key); it != pending.end() && it->second.seq <= upTo) Forget(it);
                if (clearFirst && clearSeq <= upTo) clearSeq = 0;
                backoff = kRetryFirst;
                if (!problem.empty()) {
                    problem.clear();
                    cause.clear();
                    news = true;
                }
                // Writes that came in during the pass wait for the next one; a DeleteAll
                // among them must run before any direct write.
                mainMayWrite = logStarted && clearSeq == 0;
                if (Unsaved()) retryNow = true;
            } else {
                SetProblem(why);
                lastFailed = pass;
                retryAt = Clock::now() + backoff;
                backoff = std::min(backoff * 2, kRetryMost);
                mainMayWrite = false;
            }
            ++passesEnded;
            progress.notify_all();
        }
        mainMayWrite = false;
        lock.unlock();
        CloseConnection();  // on this thread: closing folds the log in, with an fsync
    }

    // ---- the public calls ----

    // Writes one change directly when the keeper has left the file to the caller;
    // hands it to the keeper otherwise.
    void Apply(std::string_view key, std::optional<int> value) {
        std::unique_lock lock(mutex);
        if (mainMayWrite && clearSeq == 0) {
            // This write supersedes an older unsaved one of the same key.
            if (auto it = pending.find(key); it != pending.end()) Forget(it);
            const int rc = value ? StepSet(key, *value) : StepDelete(key);
            if (rc == SQLITE_DONE) {
                if (checkpointWanted) wake.notify_one();
                return;
            }
            mainMayWrite = false;  // the keeper retries it, waiting for the lock if need be
        }
        Remember(key, value);
        wake.notify_one();
        if (pending.size() > kPendingCap && problem.empty() && !readOnlyRun)
            progress.wait(lock, [&] { return pending.size() <= kPendingCap / 2 || !problem.empty() || stopping; });
    }
};

PrefsStore::PrefsStore(const std::filesystem::path& saveDir) : impl_(std::make_unique<Impl>()) {
    sqlite_memory::Install();
    Impl& m = *impl_;
    std::error_code ec;
    fs::create_directories(saveDir, ec);
    m.file = saveDir / "prefs.sqlite";
    m.spare.reserve(kSpareEntries);
    m.MakeSpares();
    m.Open();
    m.keeper = std::thread([&m] { m.KeeperLoop(); });
    ReportNews();
}

PrefsStore::~PrefsStore() {
    Impl& m = *impl_;
    {
        std::lock_guard lock(m.mutex);
        m.stopping = true;
    }
    m.wake.notify_one();
    m.progress.notify_all();
    m.keeper.join();
}

int PrefsStore::GetInt(std::string_view key, int defaultValue) const {
    const auto it = impl_->values.find(key);
    return it == impl_->values.end() ? defaultValue : it->second;
}

bool PrefsStore::HasKey(std::string_view key) const { return impl_->values.find(key) != impl_->values.end(); }

void PrefsStore::SetInt(std::string_view key, int value) {
    Impl& m = *impl_;
    if (auto it = m.values.find(key); it != m.values.end()) it->second = value;
    else m.AddValue(key, value);
    m.Apply(key, value);
}

void PrefsStore::DeleteKey(std::string_view key) {
    Impl& m = *impl_;
    if (auto it = m.values.find(key); it != m.values.end()) {
        if (m.spareValues.size() < kSpareEntries) m.spareValues.push_back(m.values.extract(it));
        else m.values.erase(it);
    }
    m.Apply(key, std::nullopt);
}

void PrefsStore::DeleteAll() {
    Impl& m = *impl_;
    m.values.clear();
    std::lock_guard lock(m.mutex);
    m.pending.clear();
    if (m.mainMayWrite && m.StepClear() == SQLITE_DONE) {
        m.clearSeq = 0;
        return;
    }
    m.mainMayWrite = false;
    m.clearSeq = ++m.seq;
    m.wake.notify_one();
}

void PrefsStore::Checkpoint() {
    Impl& m = *impl_;
    {
        std::lock_guard lock(m.mutex);
        m.checkpointWanted = true;
    }
    m.wake.notify_one();
    ReportNews();
}

bool PrefsStore::saved() const {
    std::lock_guard lock(impl_->mutex);
    return !impl_->Unsaved();
}

bool PrefsStore::writable() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->problem.empty() && !impl_->readOnlyRun;
}

bool PrefsStore::WaitUntilIdle(std::chrono::milliseconds wait) {
    Impl& m = *impl_;
    std::unique_lock lock(m.mutex);
    // The connection is the keeper's during a pass; between passes it is read here under the lock.
    const auto idle = [&] {
        return m.passesEnded == m.passes && !m.retryNow && !m.checkpointWanted && !(m.db && !m.setUp) &&
               !m.Unsaved();
    };
    const auto failing = [&] { return m.readOnlyRun || (m.passesEnded == m.passes && !m.problem.empty()); };
    m.progress.wait_for(lock, wait, [&] { return idle() || failing(); });
    return idle();
}

std::string PrefsStore::problem() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->cause;
}

bool PrefsStore::valuesRead() const {
    std::lock_guard lock(impl_->mutex);
    return !impl_->readOnlyRun;
}

bool PrefsStore::Flush(std::chrono::milliseconds wait) {
    Impl& m = *impl_;
    {
        std::unique_lock lock(m.mutex);
        if (m.Unsaved() && !m.readOnlyRun) {
            // Only a pass that begins after this call answers it: one already under
            // way may have met a fault that is gone by now.
            const uint64_t begun = m.passes;
            m.retryNow = true;
            m.wake.notify_one();
            m.progress.wait_for(lock, wait, [&] { return !m.Unsaved() || m.lastFailed > begun; });
        }
    }
    ReportNews();
    return saved();
}

void PrefsStore::ReportNews() {
    Impl& m = *impl_;
    if (!m.news.exchange(false)) return;
    std::string problem;
    uint64_t serial;
    {
        std::lock_guard lock(m.mutex);
        problem = m.problem;
        serial = m.problemSerial;
    }
    if (!problem.empty() && serial != m.reportedSerial) {
        Log::Warning(problem);
        m.reportedSerial = serial;
        m.warned = true;
    } else if (problem.empty() && m.warned) {
        Log::Info("prefs: progress is saved to " + m.file.string() + " again");
        m.warned = false;
    }
}

int Prefs::GetInt(std::string_view key, int defaultValue) { return Engine::Current().prefs().GetInt(key, defaultValue); }
void Prefs::SetInt(std::string_view key, int value) { Engine::Current().prefs().SetInt(key, value); }
bool Prefs::HasKey(std::string_view key) { return Engine::Current().prefs().HasKey(key); }
void Prefs::DeleteKey(std::string_view key) { Engine::Current().prefs().DeleteKey(key); }
void Prefs::DeleteAll() { Engine::Current().prefs().DeleteAll(); }

}  // namespace shimmer
