// The program's --audio-out capture: a whole file when the run ends, also when
// SIGINT or SIGTERM ends it, and a failed run when the file cannot be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/audio/wav_file.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

// Starts the program with `args`, its output into `log`. With `fileLimit`, no
// file it writes may grow past that many bytes (a disk that fills up).
pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& log, rlim_t fileLimit = 0) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    if (fileLimit > 0) {
        const rlimit limit{fileLimit, fileLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    }
    std::vector<char*> argv;
    std::string program = SHIMMER_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// The exit code, 128 + N for a death by signal N, or -1 when the child is still running after `limit`.
int Wait(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The RIFF size field agrees with the file's length: the header was completed.
void ExpectCompleteWav(const std::filesystem::path& file, double minSeconds) {
    const std::string bytes = ReadText(file);
    ASSERT_GE(bytes.size(), 44u);
    ASSERT_EQ(bytes.substr(0, 4), "RIFF");
    uint32_t riff = 0;
    for (int i = 3; i >= 0; --i) riff = riff << 8 | static_cast<unsigned char>(bytes[4 + i]);
    EXPECT_EQ(riff + 8ull, bytes.size());
    WavData data;
    std::string why;
    ASSERT_TRUE(ReadWavFile(file, data, why)) << why;
    EXPECT_EQ(data.channels, 2);
    EXPECT_EQ(data.frequency, 48000);
    EXPECT_GE(data.samples.size() / 2.0 / 48000, minSeconds);
}

class AudioOut : public ::testing::Test {
protected:
    std::vector<std::string> Args(const std::string& out, const std::string& frames) {
        return {"--headless", "--save-dir", (dir.path() / "save").string(), "--frames", frames, "--audio-out", out};
    }
    test::TempDir dir;
    std::filesystem::path log = dir.path() / "log.txt";
};

TEST_F(AudioOut, AStopSignalEndsTheRunWithTheFileComplete) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        const auto wav = dir.path() / "run.wav";
        std::filesystem::remove(wav);
        const pid_t pid = Spawn(Args(wav.string(), "100000000"), log);
        // Wait for a second of sound (192 kB) to be on disk.
        auto size = [&] {
            std::error_code ec;
            const auto n = std::filesystem::file_size(wav, ec);
            return ec ? 0 : n;
        };
        for (int i = 0; i < 3000 && size() < 200000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, sig);
        const int code = Wait(pid);
        ASSERT_EQ(code, 128 + sig) << ReadText(log);
        EXPECT_NE(ReadText(log).find(std::string("stopped by ") + (sig == SIGINT ? "SIGINT" : "SIGTERM")),
                  std::string::npos)
            << ReadText(log);
        ExpectCompleteWav(wav, 1.0);
        const std::string analytics = ReadText(dir.path() / "save" / "analytics.jsonl");
        if (!analytics.empty()) {
            EXPECT_EQ(analytics.back(), '\n') << "every analytics line is whole";
        }
    }
}

TEST_F(AudioOut, AFileThatCannotBeWrittenFailsTheRun) {
    const auto wav = dir.path() / "ok.wav";
    ASSERT_EQ(Wait(Spawn(Args(wav.string(), "120"), log)), 0) << ReadText(log);
    ExpectCompleteWav(wav, 1.9);

    const struct {
        const char* name;
        std::string file;
        rlim_t fileLimit;
        int code;
        const char* message;
    } cases[] = {
        // Refused before the run, as any other bad argument.
        {"a device that takes no byte", "/dev/full", 0, 2, "No space left on device"},
        {"a folder that is not there", (dir.path() / "none" / "x.wav").string(), 0, 2, "No such file"},
        // The disk fills up after 64 kB: the run goes on unrecorded and fails at its end.
        {"a disk that fills up", (dir.path() / "cut.wav").string(), 64 * 1024, 5, "could not be written completely"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wait(Spawn(Args(c.file, "300"), log, c.fileLimit)), c.code) << ReadText(log);
        const std::string text = ReadText(log);
        EXPECT_NE(text.find("audio capture: " + c.file), std::string::npos) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace shimmer
