#include "platform/core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shimmer {

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = o.Release();
    }
    return *this;
}

int FileHandle::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileHandle::Close() {
    if (fd_ < 0) return true;
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0;
}

bool HasNulByte(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

namespace {
// Opens `file` with `flags` (O_NONBLOCK added, so that a fifo cannot hang the open) and
// keeps it only when it is a regular file; `st` receives what the system says of it.
// Reads and writes from then on may wait for the disk as usual.
FileHandle OpenRegularFile(const std::filesystem::path& file, int flags, mode_t mode, Links links, struct stat& st,
                           std::string& why) {
    if (HasNulByte(file)) {
        why = "the path holds a NUL byte";
        return {};
    }
    const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    FileHandle h(::open(file.c_str(), flags | noFollow | O_NONBLOCK | O_CLOEXEC, mode));
    if (!h) {
        why = errno == ELOOP && links == Links::Refuse ? "a symbolic link, not a file" : std::strerror(errno);
        return {};
    }
    if (::fstat(h.fd(), &st) != 0) {
        why = std::strerror(errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        return {};
    }
    const int now = ::fcntl(h.fd(), F_GETFL);
    if (now >= 0) ::fcntl(h.fd(), F_SETFL, now & ~O_NONBLOCK);
    return h;
}
}  // namespace

FileHandle OpenFileForReading(const std::filesystem::path& file, uint64_t maxBytes, std::string& why, uint64_t* size,
                              Links links) {
    struct stat st {};
    FileHandle h = OpenRegularFile(file, O_RDONLY, 0, links, st, why);
    if (!h) return {};
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        why = "the file is too large (" + std::to_string(st.st_size) + " bytes; at most " + std::to_string(maxBytes) +
              " are read)";
        return {};
    }
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return h;
}

FileHandle OpenFileForAppending(const std::filesystem::path& file, std::string& why) {
    struct stat st {};
    return OpenRegularFile(file, O_WRONLY | O_APPEND | O_CREAT, 0644, Links::Refuse, st, why);
}

bool ReadWholeFile(const std::filesystem::path& file, uint64_t maxBytes, std::string& bytes, std::string& why,
                   Links links) {
    uint64_t size = 0;
    FileHandle h = OpenFileForReading(file, maxBytes, why, &size, links);
    if (!h) return false;
    bytes.clear();
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(h.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (n == 0) break;  // the file shrank while it was read
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return true;
}

namespace {
bool WriteAll(int fd, std::string_view bytes, std::string& why) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes, std::string& why) {
    if (HasNulByte(file)) {
        why = "the path holds a NUL byte";
        return false;
    }
    // A fifo, a device or a socket at the name is not a file to replace: renaming over it
    // would take a name such as /dev/null from what the system keeps there.
    if (struct stat st {}; ::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        return false;
    }
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    // Created anew and never through a link: whatever sits at the temporary
    // name (a crash's leftover, a planted link) is removed first, and O_EXCL
    // with O_NOFOLLOW refuses anything that appears there in between.
    FileHandle h;
    for (int attempt = 0; attempt < 2 && !h; ++attempt) {
        h = FileHandle(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!h && errno == EEXIST && attempt == 0) ::unlink(tmp.c_str());
        else if (!h) break;
    }
    if (!h) {
        why = "cannot create " + tmp.string() + " (" + std::strerror(errno) + ")";
        return false;
    }
    bool ok = WriteAll(h.fd(), bytes, why);
    if (ok && ::fsync(h.fd()) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!h.Close() && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
        why = "cannot rename " + tmp.string() + " over " + file.string() + " (" + std::strerror(errno) + ")";
        ok = false;
    }
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace shimmer
