#include "flow/part_finisher.h"

#include <algorithm>

#include "flow/game_controller.h"
#include "flow/glitter_index.h"
#include "platform/services/log.h"
#include "platform/render/art_part.h"
#include "platform/render/paint.h"
#include "platform/physics/physics.h"

namespace shimmer {

void PartFinisher::Start() {
    const size_t n = static_cast<size_t>(std::max(2, _GlitterSamples));
    samples_.reserve(n * n);
    worldSamples_.reserve(n * n);
    sampleCovered_.reserve(n * n);
    // The brushes go on and off with every stage: their meshes and bodies are made once, here.
    for (const Ref<SceneNode>& brush : {_GlueBrush, _GlitterBrush})
        if (brush) {
            for (ArtPart* a : brush->GetComponentsInChildren<ArtPart>(/*includeInactive=*/true)) a->mesh();
            for (Collider* c : brush->GetComponentsInChildren<Collider>(/*includeInactive=*/true)) Physics::Prepare(*c);
        }
}

void PartFinisher::Update() {
    GameController* flow = GameController::Instance.Get();
    if (!flow || !flow->_CurrentLevelInfo) return;
    std::vector<ArtPiece>& parts = flow->_CurrentLevelInfo->_Parts;
    const int count = static_cast<int>(parts.size());
    if (flow->currentPart >= count) {
        Publish(count);
        return;
    }
    ArtPiece& piece = parts[static_cast<size_t>(flow->currentPart)];
    if (!piece._PieceParent) return;
    if (part_ != flow->currentPart) BeginPart(flow->currentPart, *piece._PieceParent);

    if (stage_ == Stage::Glue) {
        glue_ = paint_ ? paint_->coverage() : 1.0f;  // a part without paint has nothing to glue
        if (glue_ >= _GlueTarget) {
            stage_ = Stage::Glitter;
            ShowBrushes();
        }
    }
    if (stage_ == Stage::Glitter) {
        UpdateGlitterCoverage(piece._GlitterParticles, flow->_MinGlitterParticleDist, *piece._PieceParent);
        if (glitter_ >= _GlitterTarget) {
            Publish(count);
            flow->GoToNextPart();
            return;
        }
    }
    Publish(count);
}

void PartFinisher::BeginPart(int index, SceneNode& part) {
    part_ = index;
    stage_ = Stage::Glue;
    glue_ = glitter_ = 0;
    glitterSeen_ = 0;
    coveredSamples_ = 0;
    paint_ = part.GetComponentInChildren<Paintable>(true);
    if (!paint_ && !warned_) {
        Log::Warning("PartFinisher: part \"" + part.PathName() + "\" has no Paintable; its glue stage is skipped");
        warned_ = true;
    }
    if (paint_) paint_->EnsureReady();

    // Sample the front face: a grid over the part's bounds, each point cast along
    // +z from in front of the part and kept where it lands on the part itself.
    samples_.clear();
    const Matrix4 toPart = part.worldToLocalMatrix();
    Bounds bounds;
    bool any = false;
    // The colliders of the part's active nodes (a walk, not a list: nothing is allocated).
    part.ForEachInHierarchy([&](SceneNode& n) {
        if (!n.activeInHierarchy()) return;
        for (size_t i = 0; i < n.ComponentCount(); ++i)
            if (const auto* c = dynamic_cast<const Collider*>(n.GetComponentAt(i))) {
                const Bounds b = c->bounds();
                if (!any) bounds = b;
                else bounds.Encapsulate(b);
                any = true;
            }
    });
    const int n = std::max(2, _GlitterSamples);
    if (any) {
        const Vector3 lo = bounds.min(), hi = bounds.max();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const Vector3 from(lo.x + (hi.x - lo.x) * (static_cast<float>(i) + 0.5f) / static_cast<float>(n),
                                   lo.y + (hi.y - lo.y) * (static_cast<float>(j) + 0.5f) / static_cast<float>(n),
                                   lo.z - 1.0f);
                RaycastHit hit;
                if (!Physics::Raycast(Ray{from, Vector3(0, 0, 1)}, (hi.z - lo.z) + 2.0f,
                                      LayerMask::Of({part.layer()}), hit))
                    continue;
                SceneNode* on = hit.node();
                if (on && (on == &part || on->IsChildOf(part)))
                    samples_.push_back(Vector3(toPart * glm::vec4(hit.point, 1.0f)));
            }
    }
    sampleCovered_.assign(samples_.size(), false);
    ShowBrushes();
}

void PartFinisher::ShowBrushes() {
    if (_GlueBrush) _GlueBrush->SetActive(stage_ == Stage::Glue);
    if (_GlitterBrush) _GlitterBrush->SetActive(stage_ == Stage::Glitter);
}

void PartFinisher::UpdateGlitterCoverage(const std::vector<Ref<SceneNode>>& laid, float minDist,
                                         const SceneNode& part) {
    if (samples_.empty()) {
        glitter_ = 1.0f;  // nothing to cover
        return;
    }
    if (laid.size() < glitterSeen_) {  // the list was replaced: count again
        glitterSeen_ = 0;
        coveredSamples_ = 0;
        sampleCovered_.assign(samples_.size(), false);
    }
    if (glitterSeen_ < laid.size()) {
        // The samples where the part is now: a laid particle sits on the part where it
        // landed, so both move together and the distance between them is the one laid.
        const Matrix4& toWorld = part.localToWorldMatrix();
        worldSamples_.clear();
        for (const Vector3& s : samples_) worldSamples_.push_back(Vector3(toWorld * glm::vec4(s, 1.0f)));
        // Only the particles laid since the last frame are new; each marks the samples near it.
        for (; glitterSeen_ < laid.size(); ++glitterSeen_) {
            if (!laid[glitterSeen_]) continue;
            const Vector3 p = laid[glitterSeen_]->position();
            for (size_t s = 0; s < worldSamples_.size(); ++s)
                if (!sampleCovered_[s] && WithinGlitterDistance(p, worldSamples_[s], minDist)) {
                    sampleCovered_[s] = true;
                    ++coveredSamples_;
                }
        }
    }
    glitter_ = static_cast<float>(coveredSamples_) / static_cast<float>(samples_.size());
}

void PartFinisher::Publish(int partCount) {
    float p = 1.0f;
    GameController* flow = GameController::Instance.Get();
    if (partCount > 0 && flow && flow->currentPart < partCount) {
        const float glue = _GlueTarget > 0 ? std::min(glue_ / _GlueTarget, 1.0f) : 1.0f;
        const float glitter =
            stage_ == Stage::Glitter ? (_GlitterTarget > 0 ? std::min(glitter_ / _GlitterTarget, 1.0f) : 1.0f) : 0.0f;
        p = (static_cast<float>(flow->currentPart) + 0.5f * glue + 0.5f * glitter) / static_cast<float>(partCount);
    }
    if (p == progress_) return;
    progress_ = p;
    OnProgress.Raise(p);
}

}  // namespace shimmer
