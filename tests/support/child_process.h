// Child processes for tests and benches that run the program itself in a window: a
// start with its own environment and output file, a bounded wait, and an X server
// (Xvfb) on a display of its own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace shimmer::test {

// Starts `argv` with `env` added to this process's environment (an entry replaces what this
// process has of the same name, such as the tests' SDL_VIDEODRIVER=offscreen), stdout and
// stderr to the file `log` (empty: this process's own). Its pid, 0 when it cannot start.
inline pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& log) {
    const auto name = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& mine : env) replaced = replaced || name(entry) == name(mine);
        if (!replaced) all.emplace_back(entry);
    }
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> args, envs;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : all) envs.push_back(e.data());
    envs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!log.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envs.data()) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to `timeout` for `pid`; its exit code, -1 when it did not exit normally in time
// (it is then killed).
inline int WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Runs `argv` as StartProcess does and waits for it however long it takes; its exit code,
// -1 when it cannot start or does not exit normally.
inline int RunToExit(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& log) {
    const pid_t pid = StartProcess(argv, env, log);
    if (pid <= 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An X server on a free display for as long as it lives; `display()` is empty when none
// could be started (or none took a client), and `why()` then says what went wrong.
class XvfbServer {
public:
    XvfbServer() {
        // Servers started at the same moment by parallel tests can both settle on one
        // display number: starts are taken one at a time, each checked by a client. The
        // lock is not handed down to the server (a server left behind by a killed test
        // would hold it for good), and it is waited for a bounded time only: the check
        // by a client and the retries below cover a start without it.
        const int lock = open("/tmp/shimmer-test-xvfb.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        for (int waited = 0; lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) != 0 && waited < 200; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) {
            if (!Launch()) break;
            if (!display_.empty() && !TakesClients()) Stop();
        }
        if (lock >= 0) close(lock);
    }
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    const std::string& display() const { return display_; }
    const std::string& why() const { return why_; }

private:
    bool Launch() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string fd = std::to_string(fds[1]);
        // A display number of its own, far from the usual low ones: servers of other
        // sessions on this machine may not share our /tmp, where the lock files are,
        // and would still collide on the socket's name.
        std::random_device seed;
        const std::string display = ":" + std::to_string(std::uniform_int_distribution<int>(300, 29999)(seed));
        // -noreset: by default the server resets when its last client leaves (the probe
        // below, or one game run of several in a test), and a client that connects during
        // the reset, which a loaded machine makes long, is refused.
        const char* argv[] = {"Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // Its own messages go to a file, read back when it fails.
        char messages[] = "/tmp/shimmer-test-xvfb-XXXXXX";
        const int err = mkostemp(messages, O_CLOEXEC);
        if (err >= 0) {
            unlink(messages);
            posix_spawn_file_actions_adddup2(&actions, err, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        if (spawned != 0) {
            pid_ = 0;
            why_ = std::string("Xvfb cannot be started: ") + std::strerror(spawned);
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // Xvfb writes its display number once it takes clients.
        pollfd p{fds[0], POLLIN, 0};
        char number[16] = {};
        if (pid_ && poll(&p, 1, 10000) == 1 && read(fds[0], number, sizeof number - 1) > 0)
            display_ = ":" + std::to_string(std::atoi(number));
        close(fds[0]);
        const bool started = pid_ > 0;
        if (started && display_.empty()) {  // the number was taken: it ended, or it hangs
            // Its end of the pipe closing means it is ending: give it a moment to be reaped.
            int status = 0;
            bool ended = false;
            for (int i = 0; i < 50 && !ended; ++i) {
                ended = waitpid(pid_, &status, WNOHANG) == pid_;
                if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (ended) {
                pid_ = 0;
                why_ = "Xvfb on " + display + " ended before taking clients (" +
                       (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                          : "signal " + std::to_string(WTERMSIG(status))) +
                       ")";
            } else {
                Stop();
                why_ = "Xvfb on " + display + " gave no display number within 10 s";
            }
            if (err >= 0) why_ += LastLine(err);
        }
        if (err >= 0) close(err);
        return started;
    }
    // ", its last message: ..." from what the server wrote to `fd`, or nothing.
    static std::string LastLine(int fd) {
        char text[4096];
        const ssize_t n = pread(fd, text, sizeof text, std::max<off_t>(0, lseek(fd, 0, SEEK_END) - off_t(sizeof text)));
        std::string all(text, n > 0 ? size_t(n) : 0);
        while (!all.empty() && (all.back() == '\n' || all.back() == ' ')) all.pop_back();
        if (all.empty()) return "";
        return ", its last message: " + all.substr(all.rfind('\n') + 1);
    }
    // A client can reach the display (xdotool asks for its size).
    bool TakesClients() {
        const pid_t probe = StartProcess({"xdotool", "getdisplaygeometry"}, {"DISPLAY=" + display_}, "/dev/null");
        const int code = probe > 0 ? WaitForExit(probe, std::chrono::seconds(10)) : -2;
        if (code != 0)
            why_ = "no client reached " + display_ + ": " +
                   (code == -2   ? std::string("xdotool cannot be started")
                    : code == -1 ? std::string("xdotool had no answer within 10 s")
                                 : "xdotool exited " + std::to_string(code));
        return code == 0;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
        display_.clear();
    }
    pid_t pid_ = 0;
    std::string display_;
    std::string why_;  // of the last attempt that failed
};

}  // namespace shimmer::test
