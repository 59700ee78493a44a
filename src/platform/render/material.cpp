#include "platform/render/material.h"

#include <fstream>
#include <sstream>

#include "platform/core/asset_store.h"
#include "platform/core/engine.h"
#include "platform/core/serialize.h"

namespace shimmer {

namespace {
constexpr std::uintmax_t kMaxMaterialFileBytes = 1u << 20;
}

std::shared_ptr<Material> Material::LoadAsset(const std::filesystem::path& file, std::string& error) {
    const std::string shown = file.generic_string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) > kMaxMaterialFileBytes) {
        error = shown + ": not a readable material file";
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Json doc;
    try {
        doc = Json::parse(text.str());
    } catch (const Json::parse_error& e) {
        error = shown + ": " + e.what();
        return nullptr;
    }
    if (!doc.is_object()) {
        error = shown + ": expected an object such as {\"format\": \"shimmer/1\", \"kind\": \"Lit\", \"color\": \"#FFFFFF\"}";
        return nullptr;
    }
    auto format = doc.find("format");
    if (format == doc.end() || *format != "shimmer/1") {
        error = shown + ": /format: expected \"shimmer/1\"";
        return nullptr;
    }
    doc.erase("format");
    Engine* engine = Engine::CurrentOrNull();
    LoadContext ctx(shown, nullptr, engine ? &engine->assets() : nullptr);
    auto material = std::make_shared<Material>();
    try {
        ReadValue(ctx, doc, *material);
        ctx.ResolveDeferred();
    } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
    }
    return material;
}

}  // namespace shimmer
