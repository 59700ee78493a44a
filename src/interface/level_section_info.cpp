#include "interface/level_section_info.h"

#include <cmath>

#include "platform/services/log.h"

namespace shimmer {

namespace {
// 2 to the power `e` as a float, rounded to the nearest whole number with
// halves to even (the default rounding mode): negative powers give 0.
long long PowerOfTwo(int e) { return static_cast<long long>(std::nearbyint(std::ldexp(1.0f, e))); }

// One suffix per ten powers; there is none beyond "D", and from 120 on the
// counter starts again at "T".
constexpr const char* kSuffixes[] = {"K", "M", "B", "T", "Qd", "Qt", "Sx", "Sp", "O", "N", "D"};
}  // namespace

std::string LevelSectionInfo::CountText(int newPow, int* suffixedCount) {
    if (newPow <= 9) return std::to_string(PowerOfTwo(newPow));
    const int e = newPow % 10;
    const int band = newPow / 10;  // 1 for 10..19
    const char* suffix = band <= 11 ? kSuffixes[band - 1] : "T";
    const int count = static_cast<int>(PowerOfTwo(e));
    if (suffixedCount) *suffixedCount = count;
    return std::to_string(count) + suffix;
}

void LevelSectionInfo::UpdateCount(int newPow) {
    _RequiredPower = newPow;
    const std::string text = CountText(newPow, &_RequireCount);
    if (_RequiredText) _RequiredText->text = text;
    else Log::Error("LevelSectionInfo on \"" + node().PathName() + "\": _RequiredText is not set");
}

}  // namespace shimmer
