// A folder on a file system that refuses writes, for tests of saving on a bad
// disk: a read-only view of an existing folder, or a tiny file system that can
// be filled up and freed again.
//
// As root the mount is made after the test's thread has moved into a mount
// namespace of its own (once per process, private, so nothing propagates back),
// and removed again with the object: whatever becomes of the test, nothing stays
// mounted on the machine. Programs the test starts see the mount too. Without
// root, a read-only folder is a folder without write permission, and a tiny one
// cannot be made.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace shimmer::test {

class BadDisk {
public:
    enum class Kind {
        ReadOnly,  // `dir` as it stands, read-only
        Tiny,      // an empty file system of 256 KiB mounted over `dir`
    };

    BadDisk(const std::filesystem::path& dir, Kind kind) : dir_(dir), kind_(kind) {
        if (geteuid() != 0) {
            if (kind == Kind::Tiny) {
                error_ = "a tiny file system needs root to mount";
                return;
            }
            if (chmod(dir.c_str(), 0555) != 0) error_ = std::string("chmod: ") + std::strerror(errno);
            path_ = dir;
            chmodded_ = error_.empty();
            return;
        }
        Mount();
    }
    ~BadDisk() {
        if (chmodded_) chmod(dir_.c_str(), 0755);
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    }
    BadDisk(const BadDisk&) = delete;
    BadDisk& operator=(const BadDisk&) = delete;

    // Empty when the folder was made; otherwise why this machine cannot make it.
    const std::string& error() const { return error_; }
    // The folder, as the program under test must be given it.
    const std::filesystem::path& path() const { return path_; }

    // Fills the tiny file system to its last byte.
    bool Fill() {
        const std::filesystem::path filler = path_ / "filler";
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0) return false;
        char block[4096] = {};
        for (size_t size = sizeof block; size > 0;) {
            if (write(fd, block, size) < 0) {
                if (errno != ENOSPC) break;
                size /= 2;  // room for less than a block: fill what is left
            }
        }
        close(fd);
        return true;
    }
    // Frees what Fill took.
    void Free() {
        std::error_code ec;
        std::filesystem::remove(path_ / "filler", ec);
    }

private:
    void Mount() {
        static const int privateNamespace = [] {
            if (unshare(CLONE_NEWNS) != 0) return errno;
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
            return 0;
        }();
        if (privateNamespace != 0) {
            error_ = std::string("a mount namespace of its own: ") + std::strerror(privateNamespace);
            return;
        }
        const char* d = dir_.c_str();
        bool ok;
        if (kind_ == Kind::Tiny) {
            ok = mounted_ = mount("tmpfs", d, "tmpfs", 0, "size=256k,mode=0755") == 0;
        } else {
            mounted_ = mount(d, d, nullptr, MS_BIND, nullptr) == 0;
            ok = mounted_ && mount(nullptr, d, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        }
        if (!ok) {
            error_ = std::string("mount: ") + std::strerror(errno);
            return;
        }
        path_ = dir_;
    }

    std::filesystem::path dir_, path_;
    Kind kind_;
    bool mounted_ = false;
    bool chmodded_ = false;
    std::string error_;
};

}  // namespace shimmer::test
