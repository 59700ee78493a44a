// Reading JSON text and files: the one place that turns the JSON library's
// exceptions into a single clean message line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/fields.h"
#include "platform/core/file_io.h"

namespace shimmer {

// The largest JSON file read (a scene, a template, a script, a mesh): 16 MiB, room for a
// file of 100,000 nodes, some hundred times the Game scene.
inline constexpr std::uintmax_t kMaxJsonFileBytes = 16u << 20;

// The most values (numbers, strings, arrays, objects) one JSON text may hold. The parsed
// tree takes up to about 30 times its text (a file of empty objects), so it is this, and
// not the file's size, that bounds the memory a hostile file takes while it is read:
// under 200 MB in all, where a 64 MiB file once took 1.6 GB. A file of 100,000 nodes,
// each with a name, a position and a scale, holds about 1,100,000.
inline constexpr int64_t kMaxJsonValues = 2'000'000;

// The deepest nesting of arrays and objects a JSON text may have. A scene's 256 levels of
// nodes take about twice that; deeper text is refused while it is parsed, since copying,
// comparing or printing a value recurses once per level and would overflow the stack.
inline constexpr int kMaxJsonDepth = 1024;

// The most keys one JSON object may hold. Objects keep their keys in the order written and
// look each new one up among those before it, so a hostile object of a few hundred
// thousand keys would take minutes to read (and 2,000,000 values in objects of 1,024 keys
// seconds); the game's largest objects have a few dozen.
inline constexpr int kMaxJsonObjectKeys = 256;

// A syntax error in JSON text; ParseJson's other faults are plain LoadErrors.
struct JsonSyntaxError : LoadError {
    using LoadError::LoadError;
};

// Parses JSON text. Throws LoadError "<shown>: <what>": syntax errors (JsonSyntaxError) with
// line and column, numbers beyond a double (1e400), without the library's bracketed
// prefix, nesting deeper than kMaxJsonDepth, an object of more than kMaxJsonObjectKeys keys,
// and more than kMaxJsonValues values.
Json ParseJson(std::string_view text, const std::string& shown);

// Reads and parses a whole file; `shown` names it in messages. Throws LoadError when the
// file cannot be read, is not a regular file (a fifo, a device), is larger than
// kMaxJsonFileBytes (checked before reading), or does not parse. `links`: see file_io.h.
Json ReadJsonFile(const std::filesystem::path& file, const std::string& shown, Links links = Links::Follow);

// The message of a JSON library exception without its "[json.exception.*]" prefix.
std::string JsonErrorText(const std::exception& e);

}  // namespace shimmer
