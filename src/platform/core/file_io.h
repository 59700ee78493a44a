// Reading and writing files without being led astray by what is on disk: a
// path with a NUL byte, a symbolic link where a file should be, a fifo or a
// device that never ends, a file far larger than anything the game reads, or
// a link planted where a temporary file is about to be written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace shimmer {

// An open file descriptor, closed when the handle goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { Close(); }
    FileHandle(FileHandle&& o) noexcept : fd_(o.Release()) {}
    FileHandle& operator=(FileHandle&& o) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Gives up ownership: the caller closes the descriptor.
    int Release();
    // Closes now; false when the system reported an error (a write that did not reach the disk).
    bool Close();

private:
    int fd_ = -1;
};

// True when `path` holds a NUL byte, which the system would take as its end.
bool HasNulByte(const std::filesystem::path& path);

// Whether the last part of a path may be a symbolic link. Files the game
// finds itself (assets, saves) refuse one; a file the user names on the
// command line may be reached through one.
enum class Links { Refuse, Follow };

// Opens an existing regular file for reading. Refused, with the reason in
// `why`: a path with a NUL byte, a symbolic link as the last part of the path
// (unless `links` follows them), anything but a regular file (checked without
// blocking, so a fifo cannot hang the game), and a file of more than
// `maxBytes` (checked before reading). `size`, when given, receives the file's size.
FileHandle OpenFileForReading(const std::filesystem::path& file, uint64_t maxBytes, std::string& why,
                              uint64_t* size = nullptr, Links links = Links::Refuse);

// The whole of a file opened as OpenFileForReading does.
bool ReadWholeFile(const std::filesystem::path& file, uint64_t maxBytes, std::string& bytes, std::string& why,
                   Links links = Links::Refuse);

// Opens `file` for appending, creating it when missing. Refused, with the
// reason in `why`, like OpenFileForReading: a NUL byte, a symbolic link as
// the last part of the path, anything but a regular file (checked without
// blocking, so a fifo cannot hang the game). A log the game keeps in its save
// folder must not write through a link planted there to a file elsewhere.
FileHandle OpenFileForAppending(const std::filesystem::path& file, std::string& why);

// Replaces `file` with `bytes` so that a crash never leaves half a file under
// its name: the bytes go to a temporary file beside it, created anew (never
// through a link or into a file that is already there), flushed to the disk,
// then renamed over `file`. False, with the reason, on any failure, and
// nothing of the temporary file is left behind.
bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes, std::string& why);

}  // namespace shimmer
