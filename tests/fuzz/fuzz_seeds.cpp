// Makes the seed corpora of the fuzz targets: fuzz_seeds OUT writes OUT/<target>/...
// Text seeds come from the shipped assets; binary seeds (sounds, paint saves, stores)
// are made here, small, by libsndfile, the paint saver and SQLite.
#include <sndfile.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

#include "app/component_registry.h"
#include "fuzz_support.h"
#include "platform/core/registry.h"
#include "platform/render/mesh.h"
#include "platform/render/paint.h"
#include "support/square_mesh.h"

using namespace shimmer;
namespace fs = std::filesystem;

namespace {

void Text(const fs::path& file, const std::string& text) {
    fuzz::WriteFile(file, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Every .json file under `dir` (recursively), copied into `out`, named after its path.
void CopyJson(const fs::path& dir, const fs::path& out) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        std::string name = fs::relative(entry.path(), dir).generic_string();
        for (char& c : name)
            if (c == '/') c = '_';
        fs::copy_file(entry.path(), out / name, fs::copy_options::overwrite_existing);
    }
}

// A short tone in one WAV sample format.
void Sound(const fs::path& file, int format, int channels, int rate, int frames) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "fuzz_seeds: %s: %s\n", file.c_str(), sf_strerror(nullptr));
        std::exit(1);
    }
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.3f);
    sf_writef_float(f, samples.data(), frames);
    sf_close(f);
}

void Sql(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "fuzz_seeds: %s: %s\n", sql, message ? message : "?");
        std::exit(1);
    }
}

// A store as the game writes it, with `extra` rows (SQL values) beside the usual ones.
void Store(const fs::path& file, const char* journal, const std::string& extra) {
    std::error_code ec;
    fs::remove(file, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::exit(1);
    Sql(db, journal);
    Sql(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    Sql(db, "INSERT INTO prefs VALUES('Money', 120), ('RatePopupState', 1), ('Vibrations', 0)");
    if (!extra.empty()) Sql(db, ("INSERT INTO prefs VALUES" + extra).c_str());
    Sql(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

// A square part whose 16x16 (or other) paint is saved as PNG, then moved to `file`.
void PaintSave(Engine& engine, int resolution, const fs::path& file) {
    SceneNode* n = engine.CreateNode("Part");
    n->SetActive(false);
    n->AddComponent<MeshFilter>()->SetMesh(test::SquareMesh());
    Paintable* p = n->AddComponent<Paintable>();
    p->_Resolution = resolution;
    p->_SaveName = "seed";
    n->SetActive(true);
    p->PaintDisc({0.3f, 0.4f}, {0.2f, 0.2f}, Color(1, 0.5f, 0, 1));
    if (!p->Save()) std::exit(1);
    fs::rename(p->SavePath(), file);
}

// A libFuzzer dictionary entry: the bytes as a quoted string, with quotes and backslashes escaped.
std::string DictEntry(const std::string& bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"\n";
}

// The words of the file formats: the keys of scene files and scripts, and every component
// type, field and method name the registry knows, so mutations reach past "unknown type".
void Dictionaries(const fs::path& out) {
    std::set<std::string> json, set;
    for (const char* word : {"format", "shimmer/1", "name", "nodes", "children", "components", "type", "template",
                             "tag", "layer", "position", "rotation", "scale", "active", "enabled", "frame", "call",
                             "args", "touch", "down", "drag", "up", "x", "y", "target", "method"})
        json.insert(DictEntry("\"" + std::string(word) + "\""));
    for (const char* word : {"@/", ":", "true", "false", "null", "1e400", "-1", "4294967304", "[]", "{}", "#FF000080"})
        json.insert(DictEntry(word));
    for (const ComponentType* type : ComponentRegistry::All()) {
        const std::string name = type->name;
        json.insert(DictEntry("\"" + name + "\""));
        if (!type->ops) continue;
        for (const std::string& field : type->ops->fieldNames) {
            json.insert(DictEntry("\"" + field + "\""));
            set.insert(DictEntry(name + "." + field + "="));
        }
        for (const MethodInfo& m : type->ops->methods) json.insert(DictEntry("\"" + name + "." + m.name + "\""));
    }
    std::string jsonText, setText;
    for (const std::string& e : json) jsonText += e;
    for (const std::string& e : set) setText += e;
    Text(out / "json.dict", jsonText);
    Text(out / "set_value.dict", setText + jsonText);
}

// A script that calls every method of the game that takes no arguments, one a frame.
std::string EveryCallScript() {
    std::string text = "[";
    int frame = 1;
    for (const ComponentType* type : ComponentRegistry::All()) {
        if (!type->ops) continue;
        for (const MethodInfo& m : type->ops->methods) {
            if (m.arity != 0) continue;
            if (frame > 1) text += ",\n";
            text += R"({"frame": )" + std::to_string(frame++) + R"(, "call": ")" + std::string(type->name) + "." +
                    m.name + "\"}";
        }
    }
    return text + "]\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT\n");
        return 2;
    }
    fuzz::QuietLog();
    const fs::path out = argv[1];
    for (const char* target : {"scene_build", "scene_load", "script", "wav", "paint_png", "prefs", "set_value", "material", "data_asset"})
        fuzz::EmptyFolder(out / target);
    const fs::path assets = DefaultAssetsDir();
    RegisterAllComponents();
    Dictionaries(out);

    CopyJson(assets / "scenes", out / "scene_build");
    CopyJson(assets / "templates", out / "scene_build");
    CopyJson(assets / "scenes", out / "scene_load");
    CopyJson(assets / "templates" / "levels", out / "scene_load");  // a level piece alone as a scene

    CopyJson(assets / "materials", out / "material");
    CopyJson(assets / "data", out / "data_asset");
    CopyJson(assets / "scripts", out / "script");
    Text(out / "script" / "every_call.json", EveryCallScript());
    Text(out / "script" / "touches.json",
         R"([{"frame": 1, "touch": "down", "x": 270, "y": 480}, {"frame": 2, "touch": "drag", "x": 280, "y": 470},)"
         R"( {"frame": 3, "touch": "up", "x": 280, "y": 470},)"
         R"( {"frame": 4, "call": "UIManager.TurnOffAfterTime", "args": ["@/Canvas/StartScreen"]}])");

    Sound(out / "wav" / "pcm16_mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 32);
    Sound(out / "wav" / "pcm_u8_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 11025, 32);
    Sound(out / "wav" / "pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000, 16);
    Sound(out / "wav" / "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 16);
    Sound(out / "wav" / "ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, 32);
    Sound(out / "wav" / "ima_adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 8000, 64);
    Sound(out / "wav" / "quad_ext.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 4, 22050, 16);
    Sound(out / "wav" / "rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 48000, 16);

    Store(out / "prefs" / "game.sqlite", "PRAGMA journal_mode=WAL", "('Level', 7)");
    // The ends of the range, and values that are not 32-bit integers at all.
    Store(out / "prefs" / "extremes.sqlite", "PRAGMA journal_mode=WAL",
          "('Level', 2147483647), ('LevelPassedSinceLastPopup', 2147483647), ('Rank', -2147483648)");
    Store(out / "prefs" / "odd_values.sqlite", "PRAGMA journal_mode=DELETE",
          "('Level', 'abc'), ('SpeedLevel', 9999999999), ('SFXVolume', 0.5), ('Rank', x'00ff')");

    {
        const fs::path save = fuzz::ScratchDir() / "seed-save";
        const std::unique_ptr<Engine> engine = fuzz::MakeEngine({}, save);
        PaintSave(*engine, 16, out / "paint_png" / "paint16.png");
        PaintSave(*engine, 8, out / "paint_png" / "paint8.png");
    }

    Text(out / "set_value" / "rename", "Levels:LevelManager._Rename=true");
    Text(out / "set_value" / "glue", "Finisher:PartFinisher._GlueTarget=0.5");
    Text(out / "set_value" / "levels", R"(Levels:LevelManager._Levels=["templates/levels/star.json"])");
    Text(out / "set_value" / "word", "Main Camera:Camera.fieldOfView=wide");
    return 0;
}
