// Files read and written on a hostile disk: links, fifos, devices, folders,
// huge files and NUL bytes are refused before anything is read, and a
// replaced file never writes through whatever sits at its temporary name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/core/file_io.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileIoTest : public ::testing::Test {
protected:
    FileIoTest() {
        dir.Write("plain.txt", "twelve bytes");
        dir.Write("outside/secret.txt", "not for the game");
        std::filesystem::create_symlink(dir.path() / "plain.txt", dir.path() / "link.txt");
        std::filesystem::create_symlink("/dev/zero", dir.path() / "zero");
        mkfifo((dir.path() / "fifo").c_str(), 0644);
        std::filesystem::create_directories(dir.path() / "folder");
        // A sparse file of 1 GiB: nothing is read of it before it is refused.
        std::ofstream(dir.path() / "huge.bin");
        std::filesystem::resize_file(dir.path() / "huge.bin", 1ull << 30);
    }
    test::TempDir dir;
};

TEST_F(FileIoTest, OnlyRegularFilesWithinTheirSizeAreRead) {
    const struct {
        std::string name;
        Links links;
        const char* refusal;  // null: read
    } cases[] = {
        {"plain.txt", Links::Refuse, nullptr},
        {"link.txt", Links::Follow, nullptr},
        {"link.txt", Links::Refuse, "a symbolic link"},
        {"zero", Links::Follow, "not a regular file"},
        {"fifo", Links::Follow, "not a regular file"},
        {"folder", Links::Follow, "a folder"},
        {"huge.bin", Links::Follow, "too large"},
        {"missing.txt", Links::Follow, "No such file"},
        {std::string("plain.txt\0.png", 14), Links::Follow, "NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.links == Links::Follow ? " (following links)" : ""));
        std::string bytes, why;
        const bool read = ReadWholeFile(dir.path() / c.name, 1 << 20, bytes, why, c.links);
        if (!c.refusal) {
            EXPECT_TRUE(read) << why;
            EXPECT_EQ(bytes, "twelve bytes");
        } else {
            EXPECT_FALSE(read);
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        }
    }
}

TEST_F(FileIoTest, AReplacedFileIsWholeAndNeverWrittenThroughALink) {
    const auto target = dir.path() / "save.png";
    const auto secret = dir.path() / "outside" / "secret.txt";
    std::string why;
    ASSERT_TRUE(ReplaceFile(target, "first", why)) << why;
    EXPECT_EQ(ReadText(target), "first");

    // A link planted at the temporary name, and then a leftover of a crash there.
    std::filesystem::create_symlink(secret, target.string() + ".tmp");
    ASSERT_TRUE(ReplaceFile(target, "second", why)) << why;
    EXPECT_EQ(ReadText(target), "second");
    EXPECT_EQ(ReadText(secret), "not for the game");
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    dir.Write("save.png.tmp", "half a file");
    ASSERT_TRUE(ReplaceFile(target, "third", why)) << why;
    EXPECT_EQ(ReadText(target), "third");
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));

    // The file itself a link: the link is replaced, what it pointed at is not touched.
    const auto linked = dir.path() / "linked.png";
    std::filesystem::create_symlink(secret, linked);
    ASSERT_TRUE(ReplaceFile(linked, "mine", why)) << why;
    EXPECT_EQ(ReadText(secret), "not for the game");
    EXPECT_EQ(ReadText(linked), "mine");
}

TEST_F(FileIoTest, AFileThatCannotBeReplacedLeavesNothingBehind) {
    std::string why;
    EXPECT_FALSE(ReplaceFile(dir.path() / "folder", "x", why)) << "a folder is not replaced by a file";
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "folder.tmp"));
    // A fifo (as a device would be) keeps its name: it is not replaced by a regular file.
    const auto fifo = dir.path() / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReplaceFile(fifo, "x", why));
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fifo.png.tmp"));
    EXPECT_FALSE(ReplaceFile(dir.path() / "no" / "such" / "folder.png", "x", why));
    EXPECT_FALSE(ReplaceFile(dir.path() / std::string("a\0b", 3), "x", why));
    EXPECT_NE(why.find("NUL byte"), std::string::npos) << why;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a"));
}

}  // namespace
}  // namespace shimmer
