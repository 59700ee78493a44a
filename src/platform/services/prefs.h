// The preference store: integers by key, kept in prefs.sqlite in the save folder.
//
// Every write is its own transaction in a write-ahead log, so a killed process
// loses no write that returned. SQLite's own checkpoint (which fsyncs) is
// turned off; a background thread folds the log into the database instead, so
// no write waits for the disk. Only an unbroken stream of writes (thousands
// back to back, never the game's few a level) waits, once per ~4 MB of log,
// for one short pass that lets the log start over instead of growing.
// A corrupt file, or one that is not a database, is renamed aside
// (prefs.sqlite.corrupt-<time>) with one warning, and play goes on from the
// defaults; a healthy file that cannot be opened (locked, unwritable) is left
// where it is and this run keeps its values in memory.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace shimmer {

class PrefsStore {
public:
    // Opens (or creates) <saveDir>/prefs.sqlite.
    explicit PrefsStore(const std::filesystem::path& saveDir);
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    int GetInt(std::string_view key, int defaultValue) const;
    void SetInt(std::string_view key, int value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();
    // Folds the write-ahead log into the database now (the engine calls it at scene loads).
    void Checkpoint();
    // False when the store could not be opened at all (writes then keep to memory only).
    bool persistent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The game's facade over the current engine's store.
class Prefs {
public:
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
};

}  // namespace shimmer
