// Decides when the active part is finished, in two stages, and publishes the
// level's progress.
//
// Glue: the glue brush is shown and the glitter brush hidden; the stage ends
// when the part's glue coverage (its Paintable) reaches _GlueTarget.
// Glitter: the glitter brush is shown and the glue brush hidden; glitter
// coverage is the fraction of a fixed grid of sample points on the part's
// front face that lie within the controller's _MinGlitterParticleDist of a
// laid particle; when it reaches _GlitterTarget the controller moves to the
// next part. Progress = (finished parts + stage progress) / parts, 0 to 1.
//
// The sample points are kept in the part node's own frame and read through its
// current world matrix, and glitter is laid on the part's node, so a part may
// move while it is painted (a piece that sways) and still be covered as laid.
#pragma once

#include <vector>

#include "platform/core/class_event.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class Paintable;

class PartFinisher : public Component {
public:
    static constexpr const char* kTypeName = "PartFinisher";

    enum class Stage { Glue, Glitter };

    float _GlueTarget = 0.8f;
    float _GlitterTarget = 0.8f;
    Ref<SceneNode> _GlueBrush;
    Ref<SceneNode> _GlitterBrush;
    // Sample points per axis of the grid laid over a part's bounds.
    int _GlitterSamples = 20;

    // Raised with the level's progress whenever it changes (the interface binds
    // to it); class-wide, kept by the engine.
    static inline ClassEvent<float> OnProgress{"PartFinisher.OnProgress"};

    // Makes room for a part's samples and builds the brushes' meshes, at the
    // level's start rather than when a brush is first shown.
    void Start() override;
    void Update() override;

    Stage stage() const { return stage_; }
    int part() const { return part_; }
    float glueCoverage() const { return glue_; }
    float glitterCoverage() const { return glitter_; }
    float progress() const { return progress_; }
    // The sample points of the active part's front face, in the part node's frame
    // (those not taken yet are taken now).
    const std::vector<Vector3>& samples();

    template <class V>
    static void Fields(V& v) {
        v("_GlueTarget", &PartFinisher::_GlueTarget);
        v("_GlitterTarget", &PartFinisher::_GlitterTarget);
        v("_GlueBrush", &PartFinisher::_GlueBrush);
        v("_GlitterBrush", &PartFinisher::_GlitterBrush);
        v("_GlitterSamples", &PartFinisher::_GlitterSamples, Limit{0, 256});
    }

private:
    void BeginPart(int index, SceneNode& part);
    // Casts the next `rows` rows of the part's sample grid (all that are left when
    // rows < 0); once the last is cast, the samples are ready to count.
    void TakeSamples(int rows);
    void ShowBrushes();
    void UpdateGlitterCoverage(const std::vector<Ref<SceneNode>>& laid, float minDist, const SceneNode& part);
    void Publish(int partCount);

    int part_ = -1;
    Stage stage_ = Stage::Glue;
    Ref<Paintable> paint_;
    float glue_ = 0;
    float glitter_ = 0;
    float progress_ = -1;
    std::vector<Vector3> samples_;       // in the active part node's frame
    std::vector<Vector3> worldSamples_;  // the same, where they are this frame
    Ref<SceneNode> frame_;  // the active part node, whose samples these are
    // The grid of casts over the part's bounds as they were when it began, where the
    // part stood then, and the next row to cast: the casts are spread over the part's
    // first frames, not all made in the one that starts it.
    Vector3 gridLo_{0.0f}, gridHi_{0.0f};
    Matrix4 gridToWorld_{1.0f};
    int gridRow_ = 0, gridRows_ = 0;
    std::vector<bool> sampleCovered_;
    int coveredSamples_ = 0;
    size_t glitterSeen_ = 0;  // particles of the part already counted
    bool warned_ = false;
};

}  // namespace shimmer
