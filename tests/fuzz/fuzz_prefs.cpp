// The preference store opened over any bytes as prefs.sqlite: every key the
// game reads, then a write and a delete, as a run would make; then the Game
// scene plays three frames from that save.
#include "flow/data_strings.h"
#include "fuzz_support.h"
#include "platform/services/prefs.h"

using namespace shimmer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    const std::filesystem::path save = fuzz::ScratchDir() / "save";
    const char* const keys[] = {DataStrings::_Level, DataStrings::_RatePopupState,
                                DataStrings::_LevelPassedSinceLastPopup, DataStrings::_Money,
                                DataStrings::_MusicVolume, DataStrings::_SFXVolume, DataStrings::_Vibrations,
                                DataStrings::_SpeedLevel, DataStrings::_MultiplierLevel, DataStrings::_Rank};
    fuzz::EmptyFolder(save);
    fuzz::WriteFile(save / "prefs.sqlite", data, size);
    {
        PrefsStore store(save);
        int mixed = 0;
        for (const char* key : keys) mixed ^= store.HasKey(key) ? store.GetInt(key, 1) : 0;
        store.SetInt(DataStrings::_RatePopupState, mixed);
        store.DeleteKey(DataStrings::_Money);
    }
    // The game itself over the same bytes: the values it reads drive the level it builds.
    fuzz::EmptyFolder(save);
    fuzz::WriteFile(save / "prefs.sqlite", data, size);
    const std::unique_ptr<Engine> engine = fuzz::MakeEngine({}, save);
    if (!engine->LoadSceneNow("Game")) std::abort();
    engine->StepFrames(3);
    return 0;
}
