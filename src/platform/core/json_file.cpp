#include "platform/core/json_file.h"

#include <nlohmann/json.hpp>


namespace shimmer {

std::string JsonErrorText(const std::exception& e) {
    std::string what = e.what();
    if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
        what = what.substr(close + 2);
    return what;
}

Json ParseJson(std::string_view text, const std::string& shown) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw LoadError(shown + ": " + JsonErrorText(e));
    }
}

Json ReadJsonFile(const std::filesystem::path& file, const std::string& shown, Links links) {
    std::string text, why;
    if (!ReadWholeFile(file, kMaxJsonFileBytes, text, why, links)) {
        if (why.find("too large") != std::string::npos)
            throw LoadError(shown + ": the file is larger than " + std::to_string(kMaxJsonFileBytes >> 20) + " MiB");
        throw LoadError(shown + ": cannot open the file (" + why + ")");
    }
    return ParseJson(text, shown);
}

}  // namespace shimmer
