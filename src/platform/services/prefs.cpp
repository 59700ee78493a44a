#include "platform/services/prefs.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/engine.h"
#include "platform/services/log.h"

namespace shimmer {

namespace {
// Pages in the write-ahead log after which the background thread folds it into the database.
constexpr int kCheckpointPages = 256;
// Pages past which the background thread holds writes off for one short pass so
// that the log can start over (see CheckpointLoop): about 4 MB of log.
constexpr int kRestartPages = 1024;
// How long a connection waits for the other one before it reports a failure.
constexpr auto kBusyStep = std::chrono::microseconds(50);
constexpr int kBusyTries = 4000;  // 0.2 s

// The background connection retries a busy lock in short steps, so that its
// pass slips in between two writes; SQLite's own timeout sleeps a whole
// millisecond first. (The main connection's handler is Impl::OnBusy.)
int RetryShortly(void*, int tries) {
    if (tries >= kBusyTries) return 0;
    std::this_thread::sleep_for(kBusyStep);
    return 1;
}

// True for the failures that mean the file itself is damaged (not merely busy or unwritable).
bool IsDamage(int rc) {
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}
}  // namespace

struct PrefsStore::Impl {
    std::filesystem::path file;
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* clear = nullptr;
    // Used only when the file cannot be opened at all.
    std::map<std::string, int, std::less<>> memory;

    std::thread checkpointer;
    std::mutex mutex;
    std::condition_variable wake;
    bool checkpointWanted = false;
    bool stopping = false;
    // Set while the background thread needs one pass with no write in between.
    std::atomic<bool> holdWrites{false};
    std::condition_variable holdEnded;
    int busyFrom = 0;  // main thread only: the busy retry at which the last hold ended
    // Set by Open when the file failed because it is damaged, so it may be moved aside.
    bool damaged = false;

    ~Impl() { Close(); }

    bool Open(std::string& error) {
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            error = db ? sqlite3_errmsg(db) : "cannot open";
            return false;
        }
        sqlite3_busy_handler(db, &Impl::OnBusy, this);
        // quick_check reads every page: a file that is not a database, or a damaged one, fails here.
        sqlite3_stmt* check = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            if (!answer || std::string(answer) != "ok") {
                error = answer ? answer : "quick_check failed";
                damaged = true;
            }
        } else {
            error = sqlite3_errmsg(db);
            damaged = IsDamage(rc);
        }
        sqlite3_finalize(check);
        if (rc != SQLITE_ROW || damaged) return false;
        for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA wal_autocheckpoint=0",
                                "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)"}) {
            if (!Exec(db, sql)) {
                error = sqlite3_errmsg(db);
                damaged = IsDamage(sqlite3_extended_errcode(db));
                return false;
            }
        }
        bool ok = sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &get, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db,
                                     "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                     -1, &set, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db, "DELETE FROM prefs WHERE key = ?1", -1, &del, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db, "DELETE FROM prefs", -1, &clear, nullptr) == SQLITE_OK;
        if (!ok) {
            error = sqlite3_errmsg(db);
            return false;
        }
        sqlite3_wal_hook(db, &Impl::OnCommit, this);
        checkpointer = std::thread([this] { CheckpointLoop(); });
        return true;
    }

    void Close() {
        if (checkpointer.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            wake.notify_one();
            checkpointer.join();
        }
        for (sqlite3_stmt* s : {get, set, del, clear}) sqlite3_finalize(s);
        get = set = del = clear = nullptr;
        if (db) sqlite3_close(db);  // the last connection folds the log in and removes it
        db = nullptr;
        stopping = false;
    }

    // Called before every write: waits out a pass that holds the writes off.
    // The pass always ends (its own waits are bounded), so this wait needs no limit.
    void WaitWhileHeld() {
        if (!holdWrites.load(std::memory_order_acquire)) return;
        std::unique_lock lock(mutex);
        holdEnded.wait(lock, [&] { return !holdWrites.load(); });
    }

    // The main connection's busy handler. A write that slipped in just as a hold
    // began waits for the hold to end however long it takes (giving up would
    // lose the write); anything else busy gets the usual 0.2 s.
    static int OnBusy(void* self, int tries) {
        Impl& m = *static_cast<Impl*>(self);
        if (tries == 0) m.busyFrom = 0;
        if (m.holdWrites.load()) m.busyFrom = tries;
        else if (tries - m.busyFrom >= kBusyTries) return 0;
        std::this_thread::sleep_for(kBusyStep);
        return 1;
    }

    static int OnCommit(void* self, sqlite3*, const char*, int pages) {
        if (pages >= kCheckpointPages) static_cast<Impl*>(self)->RequestCheckpoint();
        return SQLITE_OK;
    }

    void RequestCheckpoint() {
        {
            std::lock_guard lock(mutex);
            checkpointWanted = true;
        }
        wake.notify_one();
    }

    // The checkpoint's fsync happens on this thread, through its own connection.
    void CheckpointLoop() {
        sqlite3* own = nullptr;
        if (sqlite3_open_v2(file.c_str(), &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(own);
            return;
        }
        sqlite3_busy_handler(own, &RetryShortly, nullptr);
        Exec(own, "PRAGMA wal_autocheckpoint=0");
        // A connection learns that the file is in WAL mode only when it first reads it;
        // until then a checkpoint through it does nothing at all.
        Exec(own, "SELECT count(*) FROM sqlite_schema");
        for (;;) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return checkpointWanted || stopping; });
            if (stopping) break;
            checkpointWanted = false;
            lock.unlock();
            int logPages = 0;
            sqlite3_wal_checkpoint_v2(own, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, nullptr);
            // The log starts over only when a write begins with every page folded in.
            // Under a steady stream of writes the passive pass never catches up, so
            // past the cap the writes wait for one more pass. The passive pass has
            // just copied nearly everything, so the wait is short; the game's few
            // writes a level never get here.
            if (logPages >= kRestartPages) {
                holdWrites.store(true);
                sqlite3_wal_checkpoint_v2(own, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
                {
                    std::lock_guard hold(mutex);
                    holdWrites.store(false);
                }
                holdEnded.notify_all();
            }
        }
        sqlite3_close(own);
    }

    // Moves a damaged file (and its log) aside so that a fresh store can start.
    void MoveAside() {
        std::error_code ec;
        // A second damaged file within the same second must not replace the first copy.
        const std::string stamp = ".corrupt-" + Stamp();
        std::string suffix = stamp;
        for (int n = 2; std::filesystem::exists(file.string() + suffix, ec); ++n) suffix = stamp + "-" + std::to_string(n);
        for (const char* ext : {"", "-wal", "-shm"}) {
            const std::filesystem::path p = file.string() + ext;
            if (std::filesystem::exists(p, ec)) std::filesystem::rename(p, file.string() + suffix + ext, ec);
        }
    }

    void Report(const char* what) const {
        if (db) Log::Warning(std::string("prefs: ") + what + " failed: " + sqlite3_errmsg(db));
    }
};

PrefsStore::PrefsStore(const std::filesystem::path& saveDir) : impl_(std::make_unique<Impl>()) {
    std::error_code ec;
    std::filesystem::create_directories(saveDir, ec);
    impl_->file = saveDir / "prefs.sqlite";
    std::string error;
    if (impl_->Open(error)) return;
    impl_->Close();
    // Only a file shown to be damaged is moved aside; a healthy one that is merely
    // busy or unwritable stays where it is for the next run.
    if (impl_->damaged && std::filesystem::exists(impl_->file, ec)) {
        impl_->damaged = false;
        impl_->MoveAside();
        Log::Warning("prefs: " + impl_->file.string() + " is unreadable (" + error +
                     "); it was moved aside and play goes on from the defaults");
        if (impl_->Open(error)) return;
        impl_->Close();
    }
    Log::Warning("prefs: cannot open " + impl_->file.string() + " (" + error + "); settings will not be kept");
}

PrefsStore::~PrefsStore() = default;

bool PrefsStore::persistent() const { return impl_->db != nullptr; }

int PrefsStore::GetInt(std::string_view key, int defaultValue) const {
    Impl& m = *impl_;
    if (!m.db) {
        auto it = m.memory.find(key);
        return it == m.memory.end() ? defaultValue : it->second;
    }
    sqlite3_bind_text(m.get, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int value = defaultValue;
    const int rc = sqlite3_step(m.get);
    if (rc == SQLITE_ROW) value = sqlite3_column_int(m.get, 0);
    else if (rc != SQLITE_DONE) m.Report("reading");
    sqlite3_reset(m.get);
    sqlite3_clear_bindings(m.get);
    return value;
}

bool PrefsStore::HasKey(std::string_view key) const {
    Impl& m = *impl_;
    if (!m.db) return m.memory.find(key) != m.memory.end();
    sqlite3_bind_text(m.get, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(m.get) == SQLITE_ROW;
    sqlite3_reset(m.get);
    return found;
}

void PrefsStore::SetInt(std::string_view key, int value) {
    Impl& m = *impl_;
    if (!m.db) {
        m.memory[std::string(key)] = value;
        return;
    }
    m.WaitWhileHeld();
    sqlite3_bind_text(m.set, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(m.set, 2, value);
    if (sqlite3_step(m.set) != SQLITE_DONE) m.Report("writing");
    sqlite3_reset(m.set);
}

void PrefsStore::DeleteKey(std::string_view key) {
    Impl& m = *impl_;
    if (!m.db) {
        if (auto it = m.memory.find(key); it != m.memory.end()) m.memory.erase(it);
        return;
    }
    m.WaitWhileHeld();
    sqlite3_bind_text(m.del, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(m.del) != SQLITE_DONE) m.Report("deleting");
    sqlite3_reset(m.del);
}

void PrefsStore::DeleteAll() {
    Impl& m = *impl_;
    if (!m.db) {
        m.memory.clear();
        return;
    }
    m.WaitWhileHeld();
    if (sqlite3_step(m.clear) != SQLITE_DONE) m.Report("deleting everything");
    sqlite3_reset(m.clear);
}

void PrefsStore::Checkpoint() {
    if (impl_->db) impl_->RequestCheckpoint();
}

int Prefs::GetInt(std::string_view key, int defaultValue) { return Engine::Current().prefs().GetInt(key, defaultValue); }
void Prefs::SetInt(std::string_view key, int value) { Engine::Current().prefs().SetInt(key, value); }
bool Prefs::HasKey(std::string_view key) { return Engine::Current().prefs().HasKey(key); }
void Prefs::DeleteKey(std::string_view key) { Engine::Current().prefs().DeleteKey(key); }
void Prefs::DeleteAll() { Engine::Current().prefs().DeleteAll(); }

}  // namespace shimmer
