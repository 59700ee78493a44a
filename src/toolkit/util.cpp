#include "toolkit/util.h"

#include <cmath>

#include "platform/services/log.h"
#include "platform/services/random.h"
#include "platform/ui/ui_system.h"

namespace shimmer {

namespace {

// White space as Unicode classes it: the space separators (Zs), the line and
// paragraph separators, and the controls tab, LF, VT, FF, CR and NEL.
bool IsWhiteSpace(char32_t c) {
    switch (c) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
        case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes one well-formed UTF-8 sequence at the start of `s`: its length in
// bytes and its code point, or length 0 when the bytes there are not valid
// UTF-8 (a stray continuation byte, a truncated, overlong or surrogate form,
// or a value past U+10FFFF).
int DecodeUtf8(std::string_view s, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    int len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < static_cast<size_t>(len)) return 0;
    for (int i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// One colour channel as its 8-bit value: times 255, rounded half to even,
// clamped to 0..255 (NaN reads as 0).
int Channel8(float v) {
    const float scaled = std::nearbyint(v * 255.0f);
    if (!(scaled >= 0.0f)) return 0;
    if (scaled > 255.0f) return 255;
    return static_cast<int>(scaled);
}

}  // namespace

std::mt19937& Util::rng() { return Random::Stream().generator(); }

void Util::Setup() {}

std::string Util::RemoveWhitespace(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    size_t i = 0;
    while (i < input.size()) {
        char32_t cp = 0;
        const int len = DecodeUtf8(input.substr(i), cp);
        if (len == 0) {
            out += input[i++];  // not UTF-8: keep the byte and go on with the next
            continue;
        }
        if (!IsWhiteSpace(cp)) out.append(input.substr(i, static_cast<size_t>(len)));
        i += static_cast<size_t>(len);
    }
    return out;
}

void Util::trace(std::string_view str, bool /*sendToLogger*/) { Log::Info(str); }

Color Util::GetColor(std::string_view hex, double alpha) {
    const float a = static_cast<float>(alpha);
    // The text stands after a "#": any "#" of its own makes it fail to parse.
    Color c(0, 0, 0, a);
    if (!ParseHexColor(hex, c)) return Color(0, 0, 0, a);
    c.a = a;
    return c;
}

void Util::SetLayerRecursively(SceneNode& go, int layerNumber) {
    go.ForEachInHierarchy([layerNumber](SceneNode& n) { n.SetLayer(layerNumber); });
}

Vector3 Util::Rotate(Vector3 v, float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    return Vector3(v.x * c - v.z * s, v.x * s + v.z * c, 0.0f);
}

void Util::ScreenShake() {}

int Util::Rand(int amt) { return Random::Range(0, amt); }

bool Util::ColorMatchs(Color colA, Color colB) {
    return Channel8(colA.r) == Channel8(colB.r) && Channel8(colA.g) == Channel8(colB.g) &&
           Channel8(colA.b) == Channel8(colB.b);
}

bool Util::IsPointerOverUIObject() {
    UiSystem* ui = UiSystem::Current();
    return ui && ui->IsPointerOverInterface();
}

}  // namespace shimmer
