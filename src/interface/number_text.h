// How the interface writes and reads amounts: floats in the general text form
// (a whole number without a decimal point), counter texts read back as whole
// numbers, and whole-number sums that stop at the 32-bit limits.
#pragma once

#include <string>
#include <string_view>

namespace shimmer {

// The shortest text that reads back as `value`: 300, 1.5, 0.1, 1E+20, NaN, -Infinity.
std::string FloatText(float value);

// The 32-bit integer a text writes in decimal (white space around it and one
// leading sign allowed); 0 for anything else, a number too large included.
int ParseWholeNumber(std::string_view text);

// a + b, held to the 32-bit range instead of wrapping.
int SaturatingAdd(int a, long long b);

// `value` rounded down and held to the 32-bit range (NaN gives 0).
int FloorToInt(float value);

}  // namespace shimmer
