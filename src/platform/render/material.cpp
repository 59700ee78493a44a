/*
 * Turns a JSON material file into a Material in stages: read the text, parse it, check its shape
 * and format, then bind the remaining keys through Material::Fields. Each stage that fails returns
 * null with the reason in `error`, so a half-filled material never reaches the caller.
 */
#include "platform/render/material.h"

#include "platform/core/asset_store.h"
#include "platform/core/engine.h"
#include "platform/core/file_io.h"
#include "platform/core/json_file.h"
#include "platform/core/serialize.h"

namespace shimmer {

namespace {
// 1u << 20 is 1,048,576 bytes (1 MiB), passed to ReadWholeFile as its size limit.
constexpr std::uintmax_t kMaxMaterialFileBytes = 1u << 20;
}

std::shared_ptr<Material> Material::LoadAsset(const std::filesystem::path& file, std::string& error) {
    const std::string shown = file.generic_string();
    std::string text, why;
    if (!ReadWholeFile(file, kMaxMaterialFileBytes, text, why)) {
        error = shown + ": not a readable material file (" + why + ")";
        return nullptr;
    }
    Json doc;
    try {
        doc = ParseJson(text, shown);
    } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
    }
    if (!doc.is_object()) {
        error = shown + ": expected an object such as {\"format\": \"shimmer/1\", \"kind\": \"Lit\", \"color\": \"#FFFFFF\"}";
        return nullptr;
    }
    auto format = doc.find("format");
    // The end test must come first: a missing key gives an iterator that may not be dereferenced.
    if (format == doc.end() || *format != "shimmer/1") {
        error = shown + ": /format: expected \"shimmer/1\"";
        return nullptr;
    }
    // Material::Fields declares no "format" key, so it is dropped once checked, before the fields
    // are read.
    doc.erase("format");
    // The store loading this material (on whichever thread), else the running engine's.
    AssetStore* assets = AssetStore::Loading();
    if (!assets)
        if (Engine* engine = Engine::CurrentOrNull()) assets = &engine->assets();
    LoadContext ctx(shown, nullptr, assets);
    auto material = std::make_shared<Material>();
    try {
        ReadValue(ctx, doc, *material);
        // Kept inside the try so that a LoadError from this step also becomes a null result.
        ctx.ResolveDeferred();
    } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
    }
    return material;
}

}  // namespace shimmer
