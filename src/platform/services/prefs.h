// The preference store: integers by key, kept in prefs.sqlite in the save folder.
//
// Every value is read into memory when the store opens, so a read never touches
// the disk. A write is its own transaction in a write-ahead log, made at once on
// the calling thread when that only appends to the log: no fsync, no waiting for
// a lock, and a killed process loses no write that was saved. Whatever could
// make the caller wait goes to a keeper thread instead, which has the file to
// itself while it works: the first write of a fresh log (which syncs the log's
// header), folding the log into the database (SQLite's own checkpoint is turned
// off; it would fsync on the writer), and any write that met a lock, a full disk
// or a read-only folder. A value handed over is read back at once from memory;
// the keeper saves it within milliseconds or, while the file cannot be written,
// keeps retrying, less and less often, for the rest of the run. Only a flood of
// thousands of distinct keys outrunning a healthy keeper (never the game's
// handful) waits for it.
//
// Opening: a corrupt file, or one that is not a database, is renamed aside
// (prefs.sqlite.corrupt-<time>) with one warning, and play goes on from the
// defaults. A healthy file that cannot be written (read-only folder, full disk,
// locked by another program) is read as it stands, read-only if need be, and
// play goes on from its values, with one warning that progress cannot be saved
// and why. A file that cannot even be read is never written over in that run.
// A stored value that is not a 32-bit integer reads as missing, with one warning.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/engine.h"

namespace shimmer {

class PrefsStore {
public:
    // Opens (or creates) <saveDir>/prefs.sqlite and reads every value.
    explicit PrefsStore(const std::filesystem::path& saveDir);
    // Saves what is still unsaved if it can, then closes the file.
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    // The stored value, or `defaultValue` when the key is absent.
    int GetInt(std::string_view key, int defaultValue) const;
    // Stores a value; reads see it at once, whether or not it reached the file yet.
    void SetInt(std::string_view key, int value);
    // True when the key holds a value.
    bool HasKey(std::string_view key) const;
    // Removes one key.
    void DeleteKey(std::string_view key);
    // Removes every key.
    void DeleteAll();
    // Asks the keeper to fold the write-ahead log into the database (the engine calls it at scene loads).
    void Checkpoint();
    // True when every change made so far is in the file.
    bool saved() const;
    // False while saving fails: the file could not be opened for writing, or the
    // last save met a lock, a full disk or a read-only folder.
    bool writable() const;
    // Why saving fails now, in brief ("the disk is full"); empty while writable().
    std::string problem() const;
    // False when the store's file could not be read at the opening: play goes on from
    // the defaults, and nothing is written over it this run.
    bool valuesRead() const;
    // Asks the keeper to save what is unsaved now and waits up to `wait` for it; then saved().
    bool Flush(std::chrono::milliseconds wait);
    // Waits up to `wait` for the keeper to be done with what is asked of it now (setting
    // the file up, a save, a fold of the log) and to wait for more; true when it is, false
    // at once while saving fails. A write made then is the kind a level start makes.
    bool WaitUntilIdle(std::chrono::milliseconds wait);
    // Logs, on the calling thread, what the keeper found since the last call (a save
    // that failed, or saving again after a failure). The engine calls it every frame.
    void ReportNews();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Passes the store's news to the log at the end of every frame (systems.cpp adds it).
class PrefsReporter : public EngineSystem {
public:
    explicit PrefsReporter(PrefsStore& store) : store_(store) {}
    void EndFrame() override { store_.ReportNews(); }

private:
    PrefsStore& store_;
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
