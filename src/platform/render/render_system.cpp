// Sections: set-up; building a frame (look, camera, meshes, particles, overlay); screenshots.
#include "platform/render/render_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_node.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/paint.h"
#include "platform/render/particles.h"
#include "platform/render/scene_fog.h"
#include "platform/render/stage_look.h"
#include "platform/services/device.h"
#include "platform/services/log.h"

namespace shimmer {

namespace {
Color Multiply(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

void RenderFrame::Clear() {
    opaque.clear();
    transparent.clear();
    sparkles.clear();
    sparkleBatches.clear();
    blended.clear();
    overlay.Clear();
    // The camera values of an earlier frame stay in place, so they count only while hasCamera is
    // true.
    hasCamera = false;
}

// ---- set-up ----

RenderSystem::RenderSystem(std::shared_ptr<RenderDevice> device) : device_(std::move(device)) {
    frame_.opaque.reserve(64);
    frame_.transparent.reserve(64);
    frame_.blended.reserve(64);
    frame_.sparkleBatches.reserve(8);
    painters_.reserve(8);
    particleMaterials_.reserve(8);
}

RenderSystem::~RenderSystem() = default;

RenderSystem* RenderSystem::Current() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<RenderSystem>() : nullptr;
}

void RenderSystem::SetDevice(std::shared_ptr<RenderDevice> device) { device_ = std::move(device); }

void RenderSystem::AddOverlayPainter(OverlayPainter* painter) {
    // Painters are kept as plain pointers and called for each frame built, so one must be removed
    // before it is destroyed, and not from inside PaintOverlay, as that loop walks this vector.
    if (painter && std::find(painters_.begin(), painters_.end(), painter) == painters_.end()) painters_.push_back(painter);
}

void RenderSystem::RemoveOverlayPainter(OverlayPainter* painter) { std::erase(painters_, painter); }

void RenderSystem::AddFog(SceneFog* fog) {
    // Removing first keeps the entry single and moves a fog added again to the end, where
    // BuildFrame looks first.
    RemoveFog(fog);
    fogs_.push_back(fog);
}

void RenderSystem::RemoveFog(SceneFog* fog) {
    // Also drops fogs destroyed without a word.
    std::erase_if(fogs_, [fog](const Ref<SceneFog>& f) { return !f || f.Get() == fog; });
}

void RenderSystem::AddLook(StageLook* look) {
    RemoveLook(look);
    looks_.push_back(look);
}

void RenderSystem::RemoveLook(StageLook* look) {
    std::erase_if(looks_, [look](const Ref<StageLook>& l) { return !l || l.Get() == look; });
}

void RenderSystem::SceneUnloading() {
    look_ = nullptr;
    fogs_.clear();
    looks_.clear();
    // Back to the starting value, so that the next BuildFrame searches without waiting for a 30th
    // frame.
    lookSceneLoad_ = -1;
}

void RenderSystem::Render() {
    if (!device_) return;
    RenderNow();
}

void RenderSystem::RenderNow() {
    if (!device_) return;
    BuildFrame();
    device_->Draw(frame_);
    ++framesDrawn_;
    // Comes after Draw, since ReadPixels returns the frame drawn last. BuildFrame alone leaves a
    // request pending.
    if (!screenshot_.empty()) TakeScreenshot();
}

// ---- building a frame ----

void RenderSystem::BuildFrame() {
    // Starts from an empty frame, so building twice does not double the draws. The camera comes
    // before the gathering, which takes its depths from the view matrix, and sorting waits until
    // both meshes and particles are in.
    Engine& engine = Engine::Current();
    frame_.Clear();
    frame_.screenWidth = Screen::width();
    frame_.screenHeight = Screen::height();
    frame_.time = static_cast<float>(engine.realTime());

    // The stage's look: found again after each scene load (and now and then while a scene has none).
    if (!look_ && (lookSceneLoad_ != engine.sceneLoadCount() || engine.frameCount() % 30 == 0)) {
        // Noted even when the search finds nothing, so a scene without a look is searched once
        // after loading and then on every 30th frame: the search goes through the node tree.
        lookSceneLoad_ = engine.sceneLoadCount();
        look_ = engine.activeScene().root().GetComponentInChildren<StageLook>();
    }
    const StageLook* look = look_.Get();
    // Walked from the back so that the last look added wins over older ones and over look_; refs
    // whose look is gone are passed over.
    for (auto it = looks_.rbegin(); it != looks_.rend(); ++it)
        if (const StageLook* live = it->Get()) {
            look = live;
            break;
        }
    LayerMask highlight;
    if (look) {
        frame_.backgroundBottom = look->_BackgroundBottom;
        frame_.backgroundTop = look->_BackgroundTop;
        frame_.backgroundGlow = look->_BackgroundGlow;
        const float len = glm::length(look->_LightDirection);
        // Scaled to length 1, (0, 3, 4) becoming (0, 0.6, 0.8); a vector too short to divide by
        // gives way to a fixed direction.
        frame_.lightDirection = len > 1e-6f ? look->_LightDirection / len : Vector3(0, 0, -1);
        frame_.lightColor = look->_LightColor;
        frame_.ambient = look->_Ambient;
        frame_.ghostColor = look->_GhostColor;
        highlight = look->_HighlightLayers;
    } else {
        frame_.backgroundBottom = StageLook()._BackgroundBottom;
        frame_.backgroundTop = StageLook()._BackgroundTop;
        frame_.backgroundGlow = StageLook()._BackgroundGlow;
    }

    frame_.fog = false;
    for (auto it = fogs_.rbegin(); it != fogs_.rend(); ++it) {
        const SceneFog* fog = it->Get();
        if (!fog) continue;
        frame_.fog = true;
        frame_.fogColor = fog->_Color;
        frame_.fogStart = fog->_Start;
        // Kept a little beyond the start, so that the fade never divides by zero.
        frame_.fogEnd = std::max(fog->_End, fog->_Start + 1e-3f);
        break;
    }

    Camera* cam = Camera::main();
    if (!cam) {
        for (OverlayPainter* p : painters_) p->PaintOverlay(frame_.overlay);
        return;
    }
    frame_.hasCamera = true;
    const Vector4 r = cam->pixelRect();
    frame_.cameraRect = {r.x, r.y, r.z, r.w};
    frame_.view = cam->worldToCameraMatrix();
    frame_.projection = cam->projectionMatrix();
    const SceneNode& camNode = cam->node();
    frame_.cameraPosition = camNode.position();
    frame_.cameraRight = camNode.right();
    frame_.cameraUp = camNode.up();

    // Swings between 0 and 1, once in 2 pi / 4 or about 1.57 seconds. It is worked out once per
    // frame, so highlighted meshes pulse together.
    const float pulse = 0.5f + 0.5f * std::sin(frame_.time * 4.0f);
    GatherMeshes(engine.activeScene().root(), frame_.view, pulse, highlight);
    GatherParticles(frame_.view);

    // Opaque front to back (fewer hidden pixels shaded); blended back to front.
    std::sort(frame_.opaque.begin(), frame_.opaque.end(),
              [](const MeshDraw& a, const MeshDraw& b) { return a.depth < b.depth; });
    std::sort(frame_.blended.begin(), frame_.blended.end(), [](const BlendedDraw& a, const BlendedDraw& b) {
        // Equal depths fall back to meshes before sparkles and then to the index. std::sort does
        // not promise to keep the order of equal elements, so this is what settles ties.
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.sparkles != b.sparkles ? !a.sparkles : a.index < b.index;
    });

    for (OverlayPainter* p : painters_) p->PaintOverlay(frame_.overlay);
}

// Walks the children of `node`, so the root's own components are not looked at. The descent stops
// at an inactive node: it may itself be drawn as a ghost, but nothing below it is.
void RenderSystem::GatherMeshes(SceneNode& node, const Matrix4& view, float pulse, LayerMask highlight) {
    const ComponentType& rendererType = TypeOf<MeshRenderer>();
    for (size_t i = 0; i < node.ChildCount(); ++i) {
        SceneNode& child = *node.GetChild(i);
        const bool active = child.activeSelf();
        for (size_t k = 0; k < child.ComponentCount(); ++k) {
            const Component& c = *child.GetComponentAt(k);
            // An exact type match, which is what makes the static_casts here and in AddMesh valid.
            if (&c.type() != &rendererType || !c.IsAlive()) continue;
            if (active && c.enabled()) AddMesh(child, c, view, pulse, highlight, false);
            else if (!active && static_cast<const MeshRenderer&>(c)._ShowWhenInactive)
                AddMesh(child, c, view, pulse, highlight, true);
        }
        if (active) GatherMeshes(child, view, pulse, highlight);
    }
}

void RenderSystem::AddMesh(SceneNode& node, const Component& component, const Matrix4& view, float pulse,
                           LayerMask highlight, bool ghost) {
    const auto& renderer = static_cast<const MeshRenderer&>(component);
    // The mesh stays alive through the frame: its filter or its source holds it.
    const std::shared_ptr<const Mesh> mesh = renderer.mesh();
    if (!mesh || mesh->indices.empty() || mesh->positions.empty()) return;
    MeshDraw d;
    d.mesh = mesh.get();
    d.model = node.localToWorldMatrix();
    const Material* material = renderer.activeMaterial();
    d.kind = material ? material->kind : MaterialKind::Lit;
    d.color = material ? Multiply(renderer.color, material->color) : renderer.color;
    if (material && material->texture) d.texture = material->texture->View();
    d.ghost = ghost;
    if (!ghost) {
        if (const Paintable* paint = node.GetComponent<Paintable>()) d.paint = paint->textureView();
        if (highlight.Contains(node.layer())) d.highlight = pulse;
    }
    // The centre of the mesh's bounds in view space. Both sorts take a larger z as farther away,
    // so the view matrix must have z growing ahead of the camera.
    d.depth = (view * d.model * Vector4(mesh->bounds.center, 1.0f)).z;
    // A renderer alpha of 0.5 times a material alpha of 1 gives 0.5 and so a blended draw. The
    // margin below 1 keeps a product that falls just short through rounding opaque.
    const bool blended = ghost || d.kind == MaterialKind::Additive || d.color.a < 0.999f;
    if (!blended) {
        frame_.opaque.push_back(d);
        return;
    }
    // The index is the size before the push below, so these two lines must keep their order.
    frame_.blended.push_back({false, static_cast<int>(frame_.transparent.size()), d.depth});
    frame_.transparent.push_back(d);
}

void RenderSystem::GatherParticles(const Matrix4& view) {
    ParticleEmitterSystem* particles = Engine::Current().GetSystem<ParticleEmitterSystem>();
    if (!particles) return;
    // One batch per material section of the store, whatever the number of emitters.
    for (const ParticleView& v : particles->store().Views()) {
        if (v.count <= 0) continue;
        // Keys start at 1, so key 3 reads slot 2. Key 0 or one past the end gives null and with it
        // the default: additive, white, no texture.
        const Material* material =
            v.material > 0 && v.material <= particleMaterials_.size() ? particleMaterials_[v.material - 1].get() : nullptr;
        SparkleBatch b;
        b.kind = material ? material->kind : MaterialKind::Additive;
        b.tint = material ? material->color : Color::White();
        if (material && material->texture) b.texture = material->texture->View();
        b.first = static_cast<int>(frame_.sparkles.size());
        b.count = v.count;
        Vector3 sum(0.0f);
        for (int i = 0; i < v.count; ++i) {
            frame_.sparkles.push_back({v.x[i], v.y[i], v.z[i], v.size[i], PackColor(Color(v.r[i], v.g[i], v.b[i], v.a[i])),
                                       v.age[i], v.lifetime[i]});
            sum += Vector3(v.x[i], v.y[i], v.z[i]);
        }
        // The batch is sorted as one draw by the mean position of its particles: two at depths 2
        // and 6 put it at 4. The skip of empty views above keeps this from dividing by zero.
        b.depth = (view * Vector4(sum / static_cast<float>(v.count), 1.0f)).z;
        frame_.blended.push_back({true, static_cast<int>(frame_.sparkleBatches.size()), b.depth});
        frame_.sparkleBatches.push_back(b);
    }
}

// A key is the slot plus one and the list only grows, so a key handed out stays good for the life
// of this system, and the list keeps the material alive. Materials are matched by pointer: two
// with equal contents get two keys.
uint32_t RenderSystem::ParticleMaterialKey(const std::shared_ptr<const Material>& material) {
    if (!material) return 0;
    for (size_t i = 0; i < particleMaterials_.size(); ++i)
        if (particleMaterials_[i] == material) return static_cast<uint32_t>(i + 1);
    particleMaterials_.push_back(material);
    return static_cast<uint32_t>(particleMaterials_.size());
}

// ---- screenshots ----

void RenderSystem::RequestScreenshot(std::filesystem::path file) { screenshot_ = std::move(file); }

void RenderSystem::TakeScreenshot() {
    const std::filesystem::path file = std::move(screenshot_);
    // A moved-from path has no promised content, so it is cleared to make sure the request is
    // spent. That happens before the reading, so a failed shot is logged once and not tried again
    // on the next frame.
    screenshot_.clear();
    Image image;
    std::string error;
    // Set ahead of both early returns, so either failure leaves it false.
    lastScreenshotWritten_ = false;
    if (!device_->ReadPixels(image)) {
        Log::Error("screenshot " + file.string() + ": the frame cannot be read back");
        return;
    }
    if (!WritePng(file, image, error)) {
        Log::Error("screenshot: " + error);
        return;
    }
    lastScreenshotWritten_ = true;
}

}  // namespace shimmer
