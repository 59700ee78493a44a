// Scripted runs: timed actions read from a JSON array, so any run can be replayed.
//
//   [{"frame": 10, "call": "GameController.GoToNextPart"},
//    {"frame": 20, "call": "UIManager.TurnOffAfterTime", "args": ["@/Canvas/StartScreen"]},
//    {"frame": 12, "touch": "down", "x": 270, "y": 480},
//    {"frame": 13, "touch": "drag", "x": 280, "y": 480},
//    {"frame": 14, "touch": "up", "x": 280, "y": 480},
//    {"frame": 60, "screenshot": "level.png"},
//    {"frame": 60, "dump": "level.json"}]
//
// An action with frame F runs just before frame F is stepped (frame 0: right
// after the scene loads). A call invokes a registered method on the first live
// component of that type in the active scene. A touch goes through the real
// input path as finger 0 (screen pixels, origin bottom-left). A screenshot
// (PNG) and a dump (the readable scene state, scene_state.h) show frame F as
// it ended: the screenshot is the frame F drawn, the dump is written after it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/fields.h"

namespace shimmer {

struct ScriptAction {
    enum class Kind { Call, Touch, Screenshot, Dump };
    int frame = 0;
    Kind kind = Kind::Call;
    std::string touch;   // "down", "drag" or "up"
    float x = 0, y = 0;
    std::string type;    // component type of a call
    std::string method;
    Json args;           // a JSON array
    std::string file;    // of a screenshot or a dump
};

class Script {
public:
    // Reads and checks a script: unknown types or methods and malformed entries are
    // errors before the run starts (false, with one message naming the file and the entry).
    bool Load(const std::filesystem::path& file, std::string& error);
    // Runs every action due at `frame` (screenshots are asked for here, drawn with the frame).
    void RunFrame(int frame);
    // Writes the dumps due at `frame`, after it was stepped.
    void AfterFrame(int frame);
    bool empty() const { return actions_.empty(); }
    // True when some action takes a screenshot (the run must draw).
    bool needsRender() const;
    int lastFrame() const { return actions_.empty() ? 0 : actions_.back().frame; }

private:
    std::vector<ScriptAction> actions_;  // by frame, in file order within a frame
    size_t next_ = 0;
    size_t nextAfter_ = 0;
};

}  // namespace shimmer
