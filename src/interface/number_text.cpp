/*
 * Converts between numbers and the text or 32-bit integers the interface uses; the functions keep
 * no state and do not depend on each other. Unreadable text becomes 0, while sums and floors stop
 * at the 32-bit limits.
 */
#include "interface/number_text.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace shimmer {

std::string FloatText(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[32];
    // Without a format argument, to_chars picks the shorter of fixed and exponent notation, fixed
    // on a tie: 10000 stays 10000, but 100000 becomes 1E+05.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return "0";
    std::string text(buf, end);
    // The exponent is written with a capital E, as the rest of the interface expects.
    for (char& c : text)
        if (c == 'e') c = 'E';
    return text;
}

int ParseWholeNumber(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars accepts a minus of its own, so this digit test is what turns "--5" and "+-5" into
    // 0.
    if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
    long long magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT_MIN || value > INT_MAX) return 0;
    return static_cast<int>(value);
}

int SaturatingAdd(int a, long long b) {
    // b may be anything a caller computed; keep the sum itself from overflowing.
    if (b > 2LL * INT_MAX) b = 2LL * INT_MAX;
    if (b < 2LL * INT_MIN) b = 2LL * INT_MIN;
    const long long sum = static_cast<long long>(a) + b;
    if (sum > INT_MAX) return INT_MAX;
    if (sum < INT_MIN) return INT_MIN;
    return static_cast<int>(sum);
}

int FloorToInt(float value) {
    if (std::isnan(value)) return 0;
    const double f = std::floor(static_cast<double>(value));
    // Casting an out-of-range value to int is undefined, so the limits are tested first, in
    // double, which holds INT_MAX exactly where float would round it up.
    if (f >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (f <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(f);
}

}  // namespace shimmer
