// Data assets: a record of designer values kept in a file of its own under the
// assets folder and shared by every component that names it, like a clip or a
// mesh. The file names the record's type and gives its fields:
//
//   {"format": "shimmer/1", "type": "CameraShakeSO", "fields": {"shakeAmount": 0.4}}
//
// A record type becomes a data asset by deriving from DataAsset<Self>, declaring
// `static constexpr const char* kTypeName` and a Fields list; a component then
// holds it as Asset<Self>, written in scene files as the file's path. Fields left
// out keep their defaults; references to nodes are not allowed in a data asset.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/fields.h"
#include "platform/core/serialize.h"

namespace shimmer {

namespace detail {
// Reads the file's envelope: its format and type checked, the "fields" object
// returned (an empty object when absent). Throws LoadError naming the file.
Json ReadDataAssetFile(const std::filesystem::path& file, const char* typeName);
}  // namespace detail

template <class T>
struct DataAsset {
    // The asset store's loader: one clean error line on a bad file.
    static std::shared_ptr<T> LoadAsset(const std::filesystem::path& file, std::string& error) {
        try {
            const Json fields = detail::ReadDataAssetFile(file, T::kTypeName);
            auto out = std::make_shared<T>();
            LoadContext ctx(file.filename().string(), nullptr, nullptr);
            ctx.Push("fields");
            FieldKind<T>::Read(ctx, fields, *out);
            return out;
        } catch (const LoadError& e) {
            error = e.what();
            return nullptr;
        }
    }
};

}  // namespace shimmer
