// Scripted runs: timed actions read from a JSON array, so any run can be replayed.
//
//   [{"frame": 10, "call": "GameController.GoToNextPart"},
//    {"frame": 20, "call": "UIManager.TurnOffAfterTime", "args": ["@/Canvas/StartScreen"]},
//    {"frame": 12, "touch": "down", "x": 270, "y": 480},
//    {"frame": 13, "touch": "drag", "x": 280, "y": 480},
//    {"frame": 14, "touch": "up", "x": 280, "y": 480}]
//
// An action with frame F runs just before frame F is stepped (frame 0: right
// after the scene loads). A call invokes a registered method on the first live
// component of that type in the active scene. A touch goes through the real
// input path as finger 0 (screen pixels, origin bottom-left).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/fields.h"

namespace shimmer {

struct ScriptAction {
    enum class Kind { Call, Touch };
    int frame = 0;
    Kind kind = Kind::Call;
    std::string touch;   // "down", "drag" or "up"
    float x = 0, y = 0;
    std::string type;    // component type of a call
    std::string method;
    Json args;           // a JSON array
};

class Script {
public:
    // Reads and checks a script: unknown types or methods and malformed entries are
    // errors before the run starts (false, with one message naming the file and the entry).
    bool Load(const std::filesystem::path& file, std::string& error);
    // Runs every action due at `frame`.
    void RunFrame(int frame);
    bool empty() const { return actions_.empty(); }
    int lastFrame() const { return actions_.empty() ? 0 : actions_.back().frame; }

private:
    std::vector<ScriptAction> actions_;  // by frame, in file order within a frame
    size_t next_ = 0;
};

}  // namespace shimmer
