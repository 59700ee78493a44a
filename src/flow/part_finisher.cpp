#include "flow/part_finisher.h"

#include <algorithm>

#include "flow/game_controller.h"
#include "flow/glitter_index.h"
#include "platform/services/log.h"
#include "platform/render/art_part.h"
#include "platform/render/paint.h"
#include "platform/physics/physics.h"

namespace shimmer {

namespace {
// Casts of a part's sample grid made per frame while the grid is taken: whole rows,
// at least one a frame.
constexpr int kCastsPerFrame = 100;
}  // namespace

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
    else if (gridRow_ < gridRows_) TakeSamples(std::max(1, kCastsPerFrame / gridRows_));

    if (stage_ == Stage::Glue) {
        glue_ = paint_ ? paint_->coverage() : 1.0f;  // a part without paint has nothing to glue
        if (glue_ >= _GlueTarget) {
            stage_ = Stage::Glitter;
            ShowBrushes();
        }
    }
    if (stage_ == Stage::Glitter) {
        TakeSamples(-1);  // coverage counts every sample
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
    // +z from in front of the part and kept where it lands on the part itself. Here
    // only the grid is laid out; its rows are cast over the next frames (TakeSamples).
    samples_.clear();
    frame_ = &part;
    gridRow_ = gridRows_ = 0;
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
    if (any) {
        gridLo_ = bounds.min();
        gridHi_ = bounds.max();
        gridToWorld_ = part.localToWorldMatrix();
        gridRows_ = std::max(2, _GlitterSamples);
    }
    sampleCovered_.clear();
    ShowBrushes();
}

const std::vector<Vector3>& PartFinisher::samples() {
    TakeSamples(-1);
    return samples_;
}

void PartFinisher::TakeSamples(int rows) {
    if (gridRow_ >= gridRows_) return;
    SceneNode* part = frame_.Get();
    if (!part) {  // the part went before its grid was cast: it keeps what was taken
        gridRow_ = gridRows_;
        sampleCovered_.assign(samples_.size(), false);
        return;
    }
    const int n = gridRows_;
    const int last = rows < 0 ? n : std::min(n, gridRow_ + rows);
    const Vector3 lo = gridLo_, hi = gridHi_;
    // Where the part has moved since it began (a swaying piece), the grid moves with it.
    const Matrix4& toWorld = part->localToWorldMatrix();
    const bool moved = toWorld != gridToWorld_;
    const Matrix4 gridToNow = moved ? toWorld * glm::inverse(gridToWorld_) : Matrix4(1.0f);
    const Matrix4 toPart = part->worldToLocalMatrix();
    const LayerMask layer = LayerMask::Of({part->layer()});
    for (; gridRow_ < last; ++gridRow_)
        for (int i = 0; i < n; ++i) {
            Vector3 from(lo.x + (hi.x - lo.x) * (static_cast<float>(i) + 0.5f) / static_cast<float>(n),
                         lo.y + (hi.y - lo.y) * (static_cast<float>(gridRow_) + 0.5f) / static_cast<float>(n),
                         lo.z - 1.0f);
            float length = (hi.z - lo.z) + 2.0f;
            Vector3 along(0, 0, 1);
            if (moved) {
                const Vector3 to = Vector3(gridToNow * glm::vec4(from + along * length, 1.0f));
                from = Vector3(gridToNow * glm::vec4(from, 1.0f));
                length = glm::length(to - from);
                if (!(length > 0)) continue;
                along = (to - from) / length;
            }
            RaycastHit hit;
            if (!Physics::Raycast(Ray{from, along}, length, layer, hit)) continue;
            SceneNode* on = hit.node();
            if (on && (on == part || on->IsChildOf(*part))) samples_.push_back(Vector3(toPart * glm::vec4(hit.point, 1.0f)));
        }
    if (gridRow_ >= gridRows_) sampleCovered_.assign(samples_.size(), false);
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
