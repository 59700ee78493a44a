#include "platform/services/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/file_io.h"
#include "platform/services/log.h"

namespace shimmer {

namespace {
// UTC wall clock in ISO-8601 with milliseconds: 2026-05-01T10:00:00.125Z.
void UtcNow(char (&buf)[40]) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms < 0 ? ms + 1000 : ms));
}

AnalyticsService* Service() {
    Engine* engine = Engine::CurrentOrNull();
    return engine ? engine->GetSystem<AnalyticsService>() : nullptr;
}
}  // namespace

// The library's serializer writes into `text` through this sink; made once with
// the line, so that a report (mid-level, when a level is completed) allocates
// nothing while the values fit the room made here.
struct AnalyticsService::Line {
    class Sink final : public nlohmann::detail::output_adapter_protocol<char> {
    public:
        explicit Sink(std::string& text) : text_(text) {}
        void write_character(char c) override { text_.push_back(c); }
        void write_characters(const char* s, std::size_t n) override { text_.append(s, n); }

    private:
        std::string& text_;
    };

    nlohmann::ordered_json json{{"event", ""}, {"progression", ""}, {"time", ""}, {"game_time", 0.0}};
    std::string text;
    // Text that is not UTF-8 is written with replacement characters instead of throwing.
    nlohmann::detail::serializer<nlohmann::ordered_json> serializer{std::make_shared<Sink>(text), ' ',
                                                                    nlohmann::ordered_json::error_handler_t::replace};

    Line() {
        text.reserve(512);
        for (const char* key : {"event", "progression", "time"}) json[key].get_ref<std::string&>().reserve(64);
    }
    void Set(const char* key, std::string_view value) { json[key].get_ref<std::string&>().assign(value); }
};

AnalyticsService::AnalyticsService(std::filesystem::path saveDir)
    : file_(std::move(saveDir) / "analytics.jsonl"), line_(std::make_unique<Line>()) {
    MendLastLine();
}

AnalyticsService::~AnalyticsService() {
    if (out_ >= 0) close(out_);
}

void AnalyticsService::Initialize() { initialized_ = true; }

void AnalyticsService::MendLastLine() {
    // Only a regular file of our own is mended, never one reached through a link.
    const int fd = open(file_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;  // no file yet, or not ours to mend: writing reports what matters
    struct stat st {};
    char last = '\n';
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n') {
        close(fd);
        return;
    }
    // Where the last whole line ends: scanned back in blocks, so a long tail costs no memory.
    off_t lineEnd = -1;
    char block[4096];
    for (off_t end = st.st_size; lineEnd < 0;) {
        if (end == 0) {
            lineEnd = 0;  // not one whole line in the file
            break;
        }
        const off_t begin = end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
        const ssize_t n = pread(fd, block, static_cast<size_t>(end - begin), begin);
        if (n != end - begin) break;  // a read error: leave the file as it is
        for (ssize_t i = n - 1; i >= 0 && lineEnd < 0; --i)
            if (block[i] == '\n') lineEnd = begin + i + 1;
        end = begin;
    }
    if (lineEnd < 0) {
        close(fd);
        return;
    }
    // A whole event that lost only its line break keeps its place; anything else is a fragment.
    const off_t tailSize = st.st_size - lineEnd;
    bool whole = false;
    if (tailSize <= 64 * 1024) {
        std::string tail(static_cast<size_t>(tailSize), '\0');
        if (pread(fd, tail.data(), tail.size(), lineEnd) == tailSize) {
            const auto parsed = nlohmann::json::parse(tail, nullptr, /*allow_exceptions=*/false);
            whole = parsed.is_object();
        }
    }
    const bool mended = whole ? pwrite(fd, "\n", 1, st.st_size) == 1 : ftruncate(fd, lineEnd) == 0;
    const int error = errno;
    close(fd);
    if (!mended) {
        Log::Warning("analytics: cannot mend the cut-short last line of " + file_.string() + " (" +
                     std::strerror(error) + ")");
        return;
    }
    Log::Warning("analytics: the last line of " + file_.string() + " was cut short by an earlier run; " +
                 (whole ? "its line break was added" : "the " + std::to_string(tailSize) + " bytes were removed"));
}

bool AnalyticsService::EnsureOpen() {
    if (out_ >= 0) return true;
    // Opened on the first event, so a run that reports nothing leaves no file.
    // Never through a link planted in the save folder, to a file outside it.
    std::string why;
    FileHandle h = OpenFileForAppending(file_, why);
    if (!h) {
        Fail("cannot open", why);
        return false;
    }
    out_ = h.Release();
    return true;
}

void AnalyticsService::Fail(const char* what, const std::string& why) {
    if (warnedFailure_) return;
    warnedFailure_ = true;
    Log::Warning(std::string("analytics: ") + what + " " + file_.string() + " (" + why + "); events that cannot be written are dropped");
}

void AnalyticsService::Report(std::string_view event, std::string_view progression) {
    if (!initialized_ && !warnedEarly_) {
        warnedEarly_ = true;
        Log::Warning("analytics: \"" + std::string(event) +
                     "\" was reported before Analytics::Initialize; it is written all the same");
    }
    if (!EnsureOpen()) return;
    Line& line = *line_;
    char now[40];
    UtcNow(now);
    line.Set("event", event);
    line.Set("progression", progression);
    line.Set("time", now);
    line.json["game_time"] = Engine::Current().gameTime();
    line.text.clear();
    line.serializer.dump(line.json, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
    line.text += '\n';
    const std::string& text = line.text;
    // One write a line; a write cut short (a full disk) is taken back, so the
    // file only ever holds whole lines and the next event starts on its own.
    struct stat st {};
    const off_t before = fstat(out_, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(out_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done < text.size()) {
        const int error = errno;
        if (done > 0 && before >= 0) {
            const int ignored = ftruncate(out_, before);  // should even this fail, the next start mends the file
            (void)ignored;
        }
        errno = error;
        Fail("cannot write", std::strerror(errno));
        return;
    }
    ++reported_;
}

void Analytics::Initialize() {
    if (AnalyticsService* s = Service()) s->Initialize();
}

void Analytics::ProgressionStart(std::string_view progression) {
    if (AnalyticsService* s = Service()) s->Report("progression_start", progression);
}

void Analytics::ProgressionComplete(std::string_view progression) {
    if (AnalyticsService* s = Service()) s->Report("progression_complete", progression);
}

}  // namespace shimmer
