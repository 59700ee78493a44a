// Painting. Sections: safe save names; Paintable (set-up, painting, saving);
// PaintBrush.
#include "platform/render/paint.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/engine.h"
#include "platform/core/file_io.h"
#include "platform/services/log.h"
#include "platform/render/mesh.h"
#include "platform/render/texture.h"
#include "platform/physics/physics.h"

namespace shimmer {

// ---- safe save names ----

std::string SafeSaveFileName(std::string_view saveName) {
    constexpr size_t kMaxLength = 64;
    std::string out;
    out.reserve(saveName.size());
    bool changed = false;
    for (const char ch : saveName) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += keep ? ch : '_';
        changed |= !keep;
    }
    if (out.empty()) return "unnamed";
    if (!changed && out.size() <= kMaxLength) return out;
    // FNV-1a of the original name keeps names that differ only in the replaced bytes apart.
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char ch : saveName) h = (h ^ static_cast<unsigned char>(ch)) * 0x100000001b3ull;
    char hex[10];
    std::snprintf(hex, sizeof hex, "-%08x", static_cast<unsigned>(h ^ (h >> 32)));
    out.resize(std::min(out.size(), kMaxLength - 9));
    return out + hex;
}

// ---- Paintable: set-up ----

namespace {
uint8_t Channel(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Mask passes eight texels at a time, as one 64-bit word.
constexpr uint64_t kEachByte = 0x0101010101010101ull;

// Keeps only `bits` in every byte.
void KeepBits(std::vector<uint8_t>& bytes, uint8_t bits) {
    const size_t words = bytes.size() / 8;
    for (size_t w = 0; w < words; ++w) {
        uint64_t v;
        std::memcpy(&v, bytes.data() + 8 * w, 8);
        v &= kEachByte * bits;
        std::memcpy(bytes.data() + 8 * w, &v, 8);
    }
    for (size_t i = 8 * words; i < bytes.size(); ++i) bytes[i] &= bits;
}

// The number of bytes that are 1, where every byte is 0 or 1.
int CountOnes(const std::vector<uint8_t>& bytes) {
    const size_t words = bytes.size() / 8;
    int count = 0;
    for (size_t w = 0; w < words; ++w) {
        uint64_t v;
        std::memcpy(&v, bytes.data() + 8 * w, 8);
        count += static_cast<int>((v * kEachByte) >> 56);  // the top byte sums all eight (at most 8)
    }
    for (size_t i = 8 * words; i < bytes.size(); ++i) count += bytes[i];
    return count;
}
}  // namespace

std::string Paintable::Where() const { return "Paintable on \"" + node().PathName() + "\""; }

struct Paintable::Coverage {
    std::shared_ptr<const Mesh> mesh;
    std::string coverRange;
    int size = 0;
    std::vector<uint8_t> mask;  // kCovered or 0 per texel
    int covered = 0;
    float uvPerLocal[2][2] = {{0, 0}, {0, 0}};
};

std::shared_ptr<const Paintable::Coverage> Paintable::MakeCoverage(std::shared_ptr<const Mesh> mesh,
                                                                   const std::string& coverRange, int size) {
    auto c = std::make_shared<Coverage>();
    const TriangleRange* named = mesh->FindRange(coverRange);
    const TriangleRange range = named ? *named : mesh->AllTriangles();
    c->coverRange = coverRange;
    c->size = size;
    c->mask = RasterizeUvCoverage(*mesh, range, size, size);  // 1 = kCovered
    c->mask.resize(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
    c->covered = CountOnes(c->mask);  // every byte is 0 or kCovered (1) here

    // The texture mapping of the face, d(uv)/d(x, y), from its largest triangle.
    float best = 0;
    auto& j = c->uvPerLocal;
    for (int t = range.first; t < range.first + range.count && t < mesh->triangleCount(); ++t) {
        const uint32_t i0 = mesh->indices[3 * t], i1 = mesh->indices[3 * t + 1], i2 = mesh->indices[3 * t + 2];
        const Vector3 p1 = mesh->positions[i1] - mesh->positions[i0], p2 = mesh->positions[i2] - mesh->positions[i0];
        const Vector2 t1 = mesh->uvs[i1] - mesh->uvs[i0], t2 = mesh->uvs[i2] - mesh->uvs[i0];
        const float det = p1.x * p2.y - p2.x * p1.y;  // twice the area seen along z
        if (std::abs(det) <= best) continue;
        best = std::abs(det);
        // J = T * P^-1 with P = [p1 p2] (x, y rows) and T = [t1 t2].
        j[0][0] = (t1.x * p2.y - t2.x * p1.y) / det;
        j[0][1] = (t2.x * p1.x - t1.x * p2.x) / det;
        j[1][0] = (t1.y * p2.y - t2.y * p1.y) / det;
        j[1][1] = (t2.y * p1.x - t1.y * p2.x) / det;
    }
    if (best == 0) {
        // No face seen along z: fall back to a mapping over the mesh's bounds.
        const Vector3 s = mesh->bounds.size();
        j[0][0] = s.x > 0 ? 1.0f / s.x : 0.0f;
        j[1][1] = s.y > 0 ? 1.0f / s.y : 0.0f;
        j[0][1] = j[1][0] = 0;
    }
    c->mesh = std::move(mesh);
    return c;
}

void Paintable::Awake() {
    // A mesh made later (at run time) is picked up on first use instead.
    if (FindMesh(node())) EnsureReady();
}

void Paintable::PrepareFromFields() {
    std::shared_ptr<const Mesh> mesh = FindMesh(node());
    // Anything wrong (no mesh, a size out of bounds) is left to EnsureReady, which says so.
    if (!mesh || mesh->uvs.empty() || mesh->triangleCount() == 0 || _Resolution < 8 || _Resolution > 4096) return;
    prepared_ = MakeCoverage(std::move(mesh), _CoverRange, _Resolution);
}

void Paintable::CopyPrepared(const Paintable& from) { prepared_ = from.prepared_; }

bool Paintable::EnsureReady() {
    std::shared_ptr<const Mesh> mesh = FindMesh(node());
    if (ready_) {
        if (mesh == mesh_) return true;
        // The part was rebuilt (its shape changed): the old texels no longer match it.
        ready_ = false;
        if (mesh) Log::Info(Where() + ": the mesh changed; the paint starts again");
    }
    if (!mesh || mesh->uvs.empty() || mesh->triangleCount() == 0) {
        if (!failed_) Log::Error(Where() + ": the node has no mesh with texture coordinates (MeshFilter or a part); nothing is painted");
        failed_ = true;
        return false;
    }
    const int size = std::clamp(_Resolution, 8, 4096);
    if (size != _Resolution)
        Log::Warning(Where() + ": _Resolution " + std::to_string(_Resolution) + " is outside 8-4096; " +
                     std::to_string(size) + " is used");
    if (!prepared_ || prepared_->mesh != mesh || prepared_->size != size || prepared_->coverRange != _CoverRange)
        prepared_ = MakeCoverage(mesh, _CoverRange, size);
    const Coverage& c = *prepared_;
    size_ = size;
    mask_ = c.mask;
    covered_ = c.covered;
    paintedCovered_ = 0;
    std::copy(&c.uvPerLocal[0][0], &c.uvPerLocal[0][0] + 4, &uvPerLocal_[0][0]);
    pixels_.resize(mask_.size() * 4);
    mesh_ = std::move(mesh);
    ready_ = true;
    ClearPaint();
    return true;
}

void Paintable::ClearPaint() {
    if (!ready_) return;
    const uint8_t base[4] = {Channel(_BaseColor.r), Channel(_BaseColor.g), Channel(_BaseColor.b), Channel(_BaseColor.a)};
    // The base colour in the first texel, then copied over what is filled so far,
    // doubling each time: a handful of block copies instead of a pass per texel.
    uint8_t* px = pixels_.data();
    const size_t bytes = pixels_.size();
    if (bytes >= 4) std::memcpy(px, base, 4);
    for (size_t done = 4; done < bytes; done *= 2) std::memcpy(px + done, px, std::min(done, bytes - done));
    KeepBits(mask_, kCovered);
    paintedCovered_ = 0;
    ++revision_;
}

void Paintable::Recount() {
    paintedCovered_ = 0;
    for (uint8_t m : mask_) paintedCovered_ += (m & (kCovered | kPainted)) == (kCovered | kPainted);
}

// ---- Paintable: painting ----

Vector2 Paintable::UvRadius(float worldRadius) {
    if (!EnsureReady()) return Vector2(0.0f);
    const Vector3 scale = node().lossyScale();
    const float lx = scale.x != 0 ? worldRadius / std::abs(scale.x) : 0.0f;
    const float ly = scale.y != 0 ? worldRadius / std::abs(scale.y) : 0.0f;
    return {std::abs(uvPerLocal_[0][0]) * lx + std::abs(uvPerLocal_[0][1]) * ly,
            std::abs(uvPerLocal_[1][0]) * lx + std::abs(uvPerLocal_[1][1]) * ly};
}

int Paintable::PaintWorldDisc(Vector2 uv, float worldRadius, Color color) {
    return PaintDisc(uv, UvRadius(worldRadius), color);
}

int Paintable::PaintDisc(Vector2 uv, Vector2 radiusUv, Color color) {
    if (!EnsureReady()) return 0;
    const float n = static_cast<float>(size_);
    const float cx = uv.x * n, cy = uv.y * n, rx = radiusUv.x * n, ry = radiusUv.y * n;
    if (!(rx > 0) || !(ry > 0) || !std::isfinite(cx) || !std::isfinite(cy)) return 0;
    // Texel (x, y) is painted when its centre (x + 0.5, y + 0.5) lies in the ellipse.
    const int x0 = std::max(0, static_cast<int>(std::ceil(cx - rx - 0.5f)));
    const int x1 = std::min(size_ - 1, static_cast<int>(std::floor(cx + rx - 0.5f)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(cy - ry - 0.5f)));
    const int y1 = std::min(size_ - 1, static_cast<int>(std::floor(cy + ry - 0.5f)));
    if (x0 > x1 || y0 > y1) return 0;
    const uint8_t rgba[4] = {Channel(color.r), Channel(color.g), Channel(color.b), Channel(color.a)};
    int newly = 0;
    for (int y = y0; y <= y1; ++y) {
        const float dy = (static_cast<float>(y) + 0.5f - cy) / ry;
        const float rest = 1.0f - dy * dy;
        if (rest < 0) continue;
        for (int x = x0; x <= x1; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - cx) / rx;
            if (dx * dx > rest) continue;
            const size_t i = Index(x, y);
            uint8_t* px = &pixels_[4 * i];
            px[0] = rgba[0];
            px[1] = rgba[1];
            px[2] = rgba[2];
            px[3] = rgba[3];
            const uint8_t m = mask_[i];
            if (!(m & kPainted)) {
                mask_[i] = m | kPainted;
                newly += m & kCovered;
            }
        }
    }
    paintedCovered_ += newly;
    ++revision_;
    return newly;
}

// ---- Paintable: saving ----

std::filesystem::path Paintable::SavePath() const {
    return Engine::Current().saveDir() / "paint" / (SafeSaveFileName(_SaveName) + ".png");
}

bool Paintable::Save() {
    if (_SaveName.empty()) {
        Log::Error(Where() + ": _SaveName is empty; nothing is saved");
        return false;
    }
    if (!EnsureReady()) return false;
    // PNG rows run from the top; the texture's from v = 0 at the bottom.
    const size_t row = static_cast<size_t>(size_) * 4;
    std::vector<uint8_t> flipped(pixels_.size());
    for (int y = 0; y < size_; ++y)
        std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)), row,
                    flipped.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(size_ - 1 - y)));
    std::vector<uint8_t> png;
    auto append = [](void* ctx, void* data, int n) {
        auto* out = static_cast<std::vector<uint8_t>*>(ctx);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
    };
    if (!stbi_write_png_to_func(append, &png, size_, size_, 4, flipped.data(), static_cast<int>(row))) {
        Log::Error(Where() + ": the texture could not be encoded as PNG");
        return false;
    }
    const std::filesystem::path file = SavePath();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Written beside and renamed over, so a crash never leaves half a file under the name.
    std::string why;
    if (!ReplaceFile(file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), why)) {
        Log::Error(Where() + ": cannot save " + file.string() + ": " + why);
        return false;
    }
    return true;
}

bool Paintable::Load() {
    if (_SaveName.empty()) {
        Log::Error(Where() + ": _SaveName is empty; nothing is loaded");
        return false;
    }
    if (!EnsureReady()) return false;
    const std::filesystem::path file = SavePath();
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
        return false;  // nothing saved yet under this name: the usual first run
    auto refuse = [&](const std::string& why) {
        Log::Warning(Where() + ": " + file.string() + " " + why + "; the texture is left as it is");
        return false;
    };
    // A PNG of the texture's size compresses to less than its pixels, give or take the format's overhead.
    const uint64_t maxBytes = static_cast<uint64_t>(size_) * static_cast<uint64_t>(size_) * 4 * 2 + (1u << 16);
    std::string bytes, why;
    if (!ReadWholeFile(file, maxBytes, bytes, why)) return refuse("cannot be read (" + why + ")");
    // Only PNG, and only of the texture's size: both are known from the header, before decoding.
    static constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < sizeof kPngSignature || std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0)
        return refuse("is not a readable PNG (it is not a PNG file at all)");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &w, &h, &channels))
        return refuse(std::string("is not a readable PNG (") + stbi_failure_reason() + ")");
    if (w != size_ || h != size_)
        return refuse("is " + std::to_string(w) + "x" + std::to_string(h) + ", not " + std::to_string(size_) + "x" +
                      std::to_string(size_));
    if (const std::string chunk = PngChunkThatDoesNotFit(bytes); !chunk.empty())
        return refuse("is not a readable PNG (" + chunk + ")");
    stbi_uc* img = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!img) return refuse(std::string("is not a readable PNG (") + stbi_failure_reason() + ")");
    if (w != size_ || h != size_) {
        stbi_image_free(img);
        return refuse("changed size while decoding");
    }
    const size_t row = static_cast<size_t>(size_) * 4;
    for (int y = 0; y < size_; ++y)
        std::copy_n(img + row * static_cast<size_t>(size_ - 1 - y), row,
                    pixels_.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)));
    stbi_image_free(img);
    for (size_t i = 0; i < mask_.size(); ++i)
        mask_[i] = static_cast<uint8_t>((mask_[i] & kCovered) | (pixels_[4 * i + 3] > 0 ? kPainted : 0));
    Recount();
    ++revision_;
    return true;
}

// ---- PaintBrush ----

void PaintBrush::Start() { lastPosition_ = node().position(); }

void PaintBrush::LateUpdate() {
    // After every Update, so the brush's move of this frame has happened.
    const Vector3 p = node().position();
    if (p == lastPosition_) return;
    lastPosition_ = p;
    PaintNow();
}

void PaintBrush::PaintNow() {
    lastPainted_ = 0;
    RaycastHit hit;
    const Ray ray{node().position(), Vector3(0, 0, 1)};
    if (!Physics::Raycast(ray, _MaxDistance, _LayerMask, hit) || !hit.node()) return;
    Paintable* target = hit.node()->GetComponentInParent<Paintable>();
    if (!target) return;
    lastTarget_ = target;
    lastPainted_ = target->PaintWorldDisc(hit.textureCoord, _Radius, _Color);
}

}  // namespace shimmer

namespace shimmer {

TextureView Paintable::textureView() const {
    TextureView v;
    if (!ready_ || pixels_.empty()) return v;
    v.id = textureId_.value();
    v.revision = revision_ + 1;  // never 0, so a fresh device copy always uploads once
    v.width = size_;
    v.height = size_;
    v.format = TextureFormat::RGBA8;
    v.pixels = pixels_.data();
    return v;
}

}  // namespace shimmer
