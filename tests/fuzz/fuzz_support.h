// What the fuzz targets share: a quiet log, a scratch folder per process, files
// made from the fuzzer's bytes, and engines on the headless devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/engine.h"

namespace shimmer::fuzz {

// Drops every log line (a host sink, so engines without sinks of their own use it):
// thousands of runs a second must not print thousands of error lines.
void QuietLog();

// A folder of this process under the temporary folder, removed when the process exits.
const std::filesystem::path& ScratchDir();

// Replaces `file` with exactly these bytes, making its folders.
void WriteFile(const std::filesystem::path& file, const uint8_t* data, size_t size);

// An empty folder at `dir` (removed first when it is there).
void EmptyFolder(const std::filesystem::path& dir);

// An engine on the headless devices with a fixed frame time and a fixed seed;
// empty folders mean the defaults (the shipped assets).
std::unique_ptr<Engine> MakeEngine(const std::filesystem::path& assetsDir, const std::filesystem::path& saveDir,
                                   RunMode mode = RunMode::Play);

// The same, made on first use and kept for the whole process (never destroyed, so
// nothing at exit runs after the statics its scene reaches are gone).
Engine& KeptEngine();

}  // namespace shimmer::fuzz
