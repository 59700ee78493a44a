// SQLite's default file layer, wrapped for tests of the preference store:
// - a disk that fills up on demand, without root: while `Fill` holds, every
//   write, growth or sync of a database file fails as a full disk would
//   (SQLITE_FULL, errno ENOSPC);
// - a count of the syncs made on one thread, to show which thread waits for the disk,
//   and of the sleeps it takes (how SQLite waits for a lock another holds).
// Reads, locks and the shared-memory index pass through untouched.
//
// While the object lives it is SQLite's default file layer for the whole
// process, so the store under test picks it up without knowing of it. Make it
// before the store opens and let it go after the store has closed.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace shimmer::test {

class FileLayer {
public:
    FileLayer() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "shimmer-test-layer";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &Open;
        vfs_.xGetLastError = &LastError;
        vfs_.xSleep = &Sleep;
        registered_ = sqlite3_vfs_register(&vfs_, /*makeDflt=*/1) == SQLITE_OK;
    }
    ~FileLayer() {
        if (registered_) sqlite3_vfs_unregister(&vfs_);
    }
    FileLayer(const FileLayer&) = delete;
    FileLayer& operator=(const FileLayer&) = delete;

    bool registered() const { return registered_; }
    // From now on every write fails as on a full disk.
    void Fill() { full_ = true; }
    // Writes succeed again.
    void Free() { full_ = false; }
    bool full() const { return full_; }

    // Counts the syncs made on `thread` from now on (and every sync, on any thread).
    void Watch(std::thread::id thread) {
        watched_ = thread;
        watchedSyncs_ = 0;
        watchedSleeps_ = 0;
        syncs_ = 0;
    }
    int watchedSyncs() const { return watchedSyncs_; }
    // Waits for a lock (SQLite sleeps between tries) on the watched thread.
    int watchedSleeps() const { return watchedSleeps_; }
    int syncs() const { return syncs_; }

private:
    // The wrapped file: our header, then the base layer's own file object.
    struct File {
        sqlite3_file head;
        FileLayer* owner;
        sqlite3_file* base() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static FileLayer& Owner(sqlite3_file* f) { return *reinterpret_cast<File*>(f)->owner; }
    static sqlite3_file* Base(sqlite3_file* f) { return reinterpret_cast<File*>(f)->base(); }

    static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* out, int flags, int* outFlags) {
        auto& self = *static_cast<FileLayer*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(out);
        file->head.pMethods = nullptr;
        file->owner = &self;
        const int rc = self.base_->xOpen(self.base_, name, file->base(), flags, outFlags);
        if (rc != SQLITE_OK || !file->base()->pMethods) return rc;
        self.WrapMethods(file->base()->pMethods);
        file->head.pMethods = &self.methods_;
        return rc;
    }

    // Fills in the wrapper's methods from the first base file's (the base layer shares one table).
    void WrapMethods(const sqlite3_io_methods* base) {
        if (methods_.iVersion != 0) return;
        methods_ = *base;
        methods_.xClose = [](sqlite3_file* f) { return Base(f)->pMethods->xClose(Base(f)); };
        methods_.xRead = [](sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
            return Base(f)->pMethods->xRead(Base(f), buf, n, at);
        };
        methods_.xWrite = [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
            if (Owner(f).full_) return Refuse(f);
            return Base(f)->pMethods->xWrite(Base(f), buf, n, at);
        };
        methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return Base(f)->pMethods->xTruncate(Base(f), size);
        };
        methods_.xSync = [](sqlite3_file* f, int flags) {
            FileLayer& owner = Owner(f);
            if (owner.full_) return Refuse(f);
            ++owner.syncs_;
            if (std::this_thread::get_id() == owner.watched_) ++owner.watchedSyncs_;
            return Base(f)->pMethods->xSync(Base(f), flags);
        };
        methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return Base(f)->pMethods->xFileSize(Base(f), size);
        };
        methods_.xLock = [](sqlite3_file* f, int level) { return Base(f)->pMethods->xLock(Base(f), level); };
        methods_.xUnlock = [](sqlite3_file* f, int level) { return Base(f)->pMethods->xUnlock(Base(f), level); };
        methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return Base(f)->pMethods->xCheckReservedLock(Base(f), out);
        };
        methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            // Growing the file in advance is a write too.
            if (op == SQLITE_FCNTL_SIZE_HINT && Owner(f).full_) return Refuse(f);
            return Base(f)->pMethods->xFileControl(Base(f), op, arg);
        };
        methods_.xSectorSize = [](sqlite3_file* f) { return Base(f)->pMethods->xSectorSize(Base(f)); };
        methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Base(f)->pMethods->xDeviceCharacteristics(Base(f));
        };
        methods_.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return Base(f)->pMethods->xShmMap(Base(f), page, size, extend, out);
        };
        methods_.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return Base(f)->pMethods->xShmLock(Base(f), offset, n, flags);
        };
        methods_.xShmBarrier = [](sqlite3_file* f) { Base(f)->pMethods->xShmBarrier(Base(f)); };
        methods_.xShmUnmap = [](sqlite3_file* f, int del) { return Base(f)->pMethods->xShmUnmap(Base(f), del); };
        methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            return Base(f)->pMethods->xFetch(Base(f), at, n, out);
        };
        methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
            return Base(f)->pMethods->xUnfetch(Base(f), at, p);
        };
    }

    static int Refuse(sqlite3_file*) {
        errno = ENOSPC;
        return SQLITE_FULL;
    }

    static int Sleep(sqlite3_vfs* vfs, int microseconds) {
        auto& self = *static_cast<FileLayer*>(vfs->pAppData);
        if (std::this_thread::get_id() == self.watched_) ++self.watchedSleeps_;
        return self.base_->xSleep(self.base_, microseconds);
    }

    static int LastError(sqlite3_vfs* vfs, int n, char* out) {
        auto& self = *static_cast<FileLayer*>(vfs->pAppData);
        if (self.full_) return ENOSPC;
        return self.base_->xGetLastError ? self.base_->xGetLastError(self.base_, n, out) : 0;
    }

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    sqlite3_io_methods methods_{};
    std::atomic<bool> full_{false};
    std::thread::id watched_;  // written before the store opens, read while it runs
    std::atomic<int> watchedSyncs_{0}, watchedSleeps_{0}, syncs_{0};
    bool registered_ = false;
};

}  // namespace shimmer::test
