// Files planted where a loader expects a PNG (a texture, a paint save): other formats, a
// header asking for a huge picture, a chunk claiming more than the file holds, a link, a
// fifo and a file far too large. Each loader's test pairs them with its own messages.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace shimmer::test {

// The start of a PNG file: its signature and a header chunk giving the size.
inline std::string PngHeader(uint32_t w, uint32_t h) {
    std::string out = "\x89PNG\r\n\x1a\n";
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    be32(13);
    out += "IHDR";
    be32(w);
    be32(h);
    out += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    be32(0);                                         // the checksum, which the header read does not check
    return out;
}

enum class HostilePng { OtherFormat, HugePicture, ChunkPastTheEnd, LinkToDevZero, Fifo, TooLarge };

struct HostilePngFile {
    HostilePng kind;
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;  // writes it at a path where nothing is
};

// `side`: the side of the picture the files that are otherwise sound claim.
inline std::vector<HostilePngFile> HostilePngFiles(uint32_t side) {
    using Path = const std::filesystem::path&;
    return {
        // Other formats the image library knows, such as this 22-byte PGM, are never decoded.
        {HostilePng::OtherFormat, "pgm",
         [](Path f) { std::ofstream(f, std::ios::binary) << "P5 16384 16384 255\n\x01\x02\x03"; }},
        // A small PNG claiming 16384x16384 would take gigabytes to decode.
        {HostilePng::HugePicture, "huge png", [](Path f) { std::ofstream(f, std::ios::binary) << PngHeader(16384, 16384); }},
        // A chunk claiming more bytes than the file holds: the decoder would allocate its claim first.
        {HostilePng::ChunkPastTheEnd, "chunk past the end",
         [side](Path f) {
             std::ofstream(f, std::ios::binary) << PngHeader(side, side) << std::string("\x74\x00\x00\x3b" "IDAT" "xyz", 11);
         }},
        {HostilePng::LinkToDevZero, "link to /dev/zero", [](Path f) { std::filesystem::create_symlink("/dev/zero", f); }},
        {HostilePng::Fifo, "fifo", [](Path f) { mkfifo(f.c_str(), 0644); }},
        {HostilePng::TooLarge, "too large",
         [side](Path f) {
             std::ofstream(f, std::ios::binary) << PngHeader(side, side);
             std::filesystem::resize_file(f, 64u << 20);
         }},
    };
}

// What each loader says of the chunk past the end (the same check serves both).
inline constexpr const char* kChunkPastTheEndMessage = "its IDAT chunk claims 1946157115 bytes, more than the file holds";

}  // namespace shimmer::test
