/*
 * Builds the engines and scene nodes that benches measure. Engine settings come first, either
 * alone or within a fixture that goes on to load the Game scene; the node builders then work in an
 * engine the caller already has.
 */
#include "common/bench_fixture.h"

#include <string>

#include "app/component_registry.h"
#include "backend/devices.h"
#include "flow/data_strings.h"
#include "platform/render/paint.h"
#include "platform/render/particles.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"

namespace shimmer::bench {

EngineDesc Desc(const std::filesystem::path& save, bool devices) {
    EngineDesc desc;
    desc.fixedFrameTime = 1.0 / 60.0;
    desc.saveDir = save;
    desc.seed = 1u;
    if (devices) desc.devices = HeadlessDevices();
    return desc;
}

GameEngine::GameEngine(benchmark::State& state, int level) {
    RegisterAllComponents();
    Log::SetMinimumLevel(LogLevel::Error);
    EngineDesc desc;
    desc.devices = HeadlessDevices();
    // The folder member is declared before the engine, so it exists by now and is destroyed after
    // the engine.
    desc.saveDir = save.path();
    desc.fixedFrameTime = 1.0 / 60;
    engine = std::make_unique<Engine>(desc);
    // Written before the scene loads, so that loading finds this level; 0 writes nothing.
    if (level > 0) Prefs::SetInt(DataStrings::_Level, level);
    if (!engine->LoadSceneNow("Game")) {
        // Skipping does not leave the caller's function, so a bench must test the engine for null
        // before using it.
        state.SkipWithError("the Game scene does not load");
        engine.reset();
    }
}

SceneNode* MakeGlitterOriginal(Engine& engine, float sparkleSize) {
    SceneNode* root = engine.CreateNode("Glitter");
    root->SetActive(false);
    auto configure = [sparkleSize](ParticleEmitter& e) {
        e._RateOverTime = kSparklesEach;  // a one-second lifetime keeps ten alive
        e._StartLifetime = 1.0f;
        e._StartSpeed = 0.3f;
        e._StartSize = sparkleSize;
        // Room above the steady count: 10 a second for 1 second is 10 alive, under 16.
        e._MaxParticles = 16;
        e._StartColor = ParticleColor::Blend(Color::White(), Color(0.6f, 0.3f, 1.2f, 1.2f));
    };
    configure(*root->AddComponent<ParticleEmitter>());
    // Starts at 1 because the root carries the first emitter.
    for (int c = 1; c < kEmittersEach; ++c) {
        SceneNode* child = root->CreateChild("Sparkle" + std::to_string(c));
        child->SetLocalPosition({0.01f * static_cast<float>(c), 0, 0});
        configure(*child->AddComponent<ParticleEmitter>());
    }
    return root;
}

SceneNode* MakeGlueBrush(Engine& engine, int layer, Vector3 position) {
    SceneNode* brush = engine.CreateNode("Glue Brush");
    brush->SetPosition(position);
    auto* b = brush->AddComponent<PaintBrush>();
    b->_LayerMask = LayerMask::Of({layer});
    b->_Radius = 0.15f;
    return brush;
}

}  // namespace shimmer::bench
