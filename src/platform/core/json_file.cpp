#include "platform/core/json_file.h"

#include <array>
#include <nlohmann/json.hpp>


namespace shimmer {

std::string JsonErrorText(const std::exception& e) {
    std::string what = e.what();
    if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
        what = what.substr(close + 2);
    return what;
}

namespace {
// The library's own tree builder, counting how deep arrays and objects nest, the keys of
// each object and the values in all. The parser keeps its own stack, but the value it
// builds is copied, compared and printed by recursion: a text that nests too deep is
// stopped before it is built. The values bound the tree's memory, some 90 bytes each at
// most, whatever the shape of the text.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    DepthLimitedBuilder(Json& result, const std::string& shown) : json_sax_dom_parser(result), shown_(shown) {}
    bool null() { return Value() && json_sax_dom_parser::null(); }
    bool boolean(bool v) { return Value() && json_sax_dom_parser::boolean(v); }
    bool number_integer(number_integer_t v) { return Value() && json_sax_dom_parser::number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return Value() && json_sax_dom_parser::number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& text) {
        return Value() && json_sax_dom_parser::number_float(v, text);
    }
    bool string(string_t& v) { return Value() && json_sax_dom_parser::string(v); }
    bool binary(binary_t& v) { return Value() && json_sax_dom_parser::binary(v); }
    bool start_object(std::size_t size) { return Value() && Deeper() && json_sax_dom_parser::start_object(size); }
    bool key(string_t& name) {
        if (++keys_[static_cast<size_t>(depth_)] > kMaxJsonObjectKeys)
            throw LoadError(shown_ + ": an object holds more than " + std::to_string(kMaxJsonObjectKeys) + " keys");
        return json_sax_dom_parser::key(name);
    }
    bool end_object() { return --depth_, json_sax_dom_parser::end_object(); }
    bool start_array(std::size_t size) { return Value() && Deeper() && json_sax_dom_parser::start_array(size); }
    bool end_array() { return --depth_, json_sax_dom_parser::end_array(); }

private:
    bool Value() {
        if (++values_ > kMaxJsonValues)
            throw LoadError(shown_ + ": the file holds more than " + std::to_string(kMaxJsonValues) +
                            " values (numbers, strings, arrays and objects)");
        return true;
    }
    bool Deeper() {
        if (++depth_ > kMaxJsonDepth)
            throw LoadError(shown_ + ": arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth) +
                            " levels");
        keys_[static_cast<size_t>(depth_)] = 0;
        return true;
    }
    const std::string& shown_;
    int depth_ = 0;
    int64_t values_ = 0;
    // Keys read so far of the object open at each level (arrays' entries unused).
    std::array<int, kMaxJsonDepth + 1> keys_{};
};
}  // namespace

Json ParseJson(std::string_view text, const std::string& shown) {
    Json result;
    DepthLimitedBuilder builder(result, shown);
    try {
        Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::parse_error& e) {
        throw JsonSyntaxError(shown + ": " + JsonErrorText(e));
    } catch (const Json::exception& e) {
        throw LoadError(shown + ": " + JsonErrorText(e));
    }
    return result;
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
