// Runs the shimmer program as a child process and collects what it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace shimmer::test {

struct ProcessResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

// Runs a shell command line and collects its stdout and stderr.
inline ProcessResult RunProcess(const std::string& commandLine) {
    const std::string cmd = commandLine + " 2>&1";
    ProcessResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// `env` goes before the program (e.g. "env -u DISPLAY"), `args` after it.
inline ProcessResult RunShimmerProcess(const std::string& args, const std::string& env = "") {
    return RunProcess(env + (env.empty() ? "" : " ") + SHIMMER_BINARY + " " + args);
}

}  // namespace shimmer::test
