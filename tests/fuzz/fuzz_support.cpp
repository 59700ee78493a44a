/*
 * Sets up the surroundings of a fuzz run: a silent log, files on disk and a headless engine.
 * MakeEngine builds an engine its caller owns, while KeptEngine calls it once and hands out that
 * same engine from then on, with its save folder inside ScratchDir. The log sink, the scratch path
 * and the kept engine are process-wide state, each set up on the first call that needs it.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "app/component_registry.h"
#include "backend/devices.h"
#include "platform/services/log.h"

namespace shimmer::fuzz {

void QuietLog() {
    // The static's initialiser runs once, so calling this for each input adds one sink in all, not
    // one per input.
    static const int sink = Log::AddSink([](LogLevel, std::string_view) {});
    (void)sink;
}

namespace {
std::filesystem::path g_scratch;
void RemoveScratch() {
    std::error_code ec;
    if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ec);
}
}  // namespace

const std::filesystem::path& ScratchDir() {
    if (g_scratch.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shimmer-fuzz-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX inside tmpl itself, so parallel processes get
        // folders of their own.
        if (!mkdtemp(tmpl.data())) std::abort();
        g_scratch = tmpl;
        std::atexit(RemoveScratch);
    }
    return g_scratch;
}

void WriteFile(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();  // the scratch folder itself is broken: no run means anything
}

void EmptyFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
}

std::unique_ptr<Engine> MakeEngine(const std::filesystem::path& assetsDir, const std::filesystem::path& saveDir,
                                   RunMode mode) {
    RegisterAllComponents();
    EngineDesc desc;
    desc.assetsDir = assetsDir;
    desc.saveDir = saveDir;
    desc.fixedFrameTime = 1.0 / 60.0;
    desc.seed = 12345u;
    desc.mode = mode;
    desc.devices = HeadlessDevices();
    return std::make_unique<Engine>(std::move(desc));
}

Engine& KeptEngine() {
    static Engine* const engine = MakeEngine({}, ScratchDir() / "save").release();
    return *engine;
}

}  // namespace shimmer::fuzz
