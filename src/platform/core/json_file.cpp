#include "platform/core/json_file.h"

#include <fstream>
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

Json ReadJsonFile(const std::filesystem::path& file, const std::string& shown) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw LoadError(shown + ": cannot open the file");
    // Read in pieces up to the cap, so that a file that keeps growing (or claims no size)
    // cannot take all the memory.
    std::string text;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxJsonFileBytes)
            throw LoadError(shown + ": the file is larger than " + std::to_string(kMaxJsonFileBytes >> 20) + " MiB");
    }
    if (in.bad()) throw LoadError(shown + ": cannot read the file");
    return ParseJson(text, shown);
}

}  // namespace shimmer
