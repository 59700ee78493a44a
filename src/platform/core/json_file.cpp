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
    // The library's parser keeps its own stack, but the value it builds is copied and
    // destroyed by recursion: stop a text that nests too deep before it is built.
    const Json::parser_callback_t limitDepth = [&shown](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth)
            throw LoadError(shown + ": arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth) +
                            " levels");
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), limitDepth);
    } catch (const Json::parse_error& e) {
        throw JsonSyntaxError(shown + ": " + JsonErrorText(e));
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
