/*
 * Checks a data asset file's envelope and hands back its fields; the first mismatch throws a
 * LoadError naming the file, which DataAsset::LoadAsset turns into its single error line.
 */
#include "platform/core/data_asset.h"

#include "platform/core/json_file.h"

namespace shimmer {
namespace detail {

Json ReadDataAssetFile(const std::filesystem::path& file, const char* typeName) {
    const std::string shown = file.filename().string();
    const Json doc = ReadJsonFile(file, shown);
    if (!doc.is_object()) throw LoadError(shown + ": found " + DescribeJson(doc) + " (expected an object)");
    const auto format = doc.find("format");
    if (format == doc.end() || *format != "shimmer/1")
        throw LoadError(shown + ": /format: expected \"shimmer/1\"");
    const auto type = doc.find("type");
    if (type == doc.end() || !type->is_string() || *type != typeName)
        throw LoadError(shown + ": /type: expected \"" + std::string(typeName) + "\"");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "format" && it.key() != "type" && it.key() != "fields")
            throw LoadError(shown + ": /" + it.key() + ": unknown key (expected format, type and fields)");
    // A file without fields is valid, and the record then keeps its defaults. A value that is
    // present goes back as it stands; its shape is left to the caller's FieldKind read.
    const auto fields = doc.find("fields");
    if (fields == doc.end()) return Json::object();
    return *fields;
}

}  // namespace detail
}  // namespace shimmer
