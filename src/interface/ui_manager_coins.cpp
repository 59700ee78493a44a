// UIManager's coin counter: saving the money, coin flights from the play field
// and from a mystery box, the ring burst, and the two count-ups.
//
// Every flying coin is spawned from the pool "UIPool" and returned to it by its
// DespawnToPool component, so a warm game builds no coin nodes.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "audio/sound_manager.h"
#include "flow/data_strings.h"
#include "flow/game_controller.h"
#include "interface/incremental_system.h"
#include "interface/number_text.h"
#include "interface/ui_manager.h"

#include <array>
#include "platform/core/pool.h"
#include "platform/render/camera.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/services/random.h"
#include "platform/tween/tween.h"
#include "toolkit/despawn_to_pool.h"
#include "toolkit/util.h"
#include "toolkit/utilities.h"

namespace shimmer {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// The centre of an interface element's screen rectangle (its position without a rectangle), z 0.
Vector3 ScreenCentre(SceneNode& node) {
    if (UiRect* rect = RectOf(node)) {
        const ScreenRect r = Utilities::RectTransformToScreenSpace(*rect);
        return {r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f};
    }
    const Vector3 p = node.position();
    return {p.x, p.y, 0.0f};
}

// Takes the instance's despawner (adding one the first time), and has it return
// the instance to the coin pool `seconds` from now.
void EnsureDespawner(SceneNode& coin, float seconds) {
    DespawnToPool* despawner = coin.GetComponent<DespawnToPool>();
    if (!despawner) despawner = coin.AddComponent<DespawnToPool>();
    despawner->_Time = seconds;
    if (despawner->_PoolName != UIManager::kCoinPool) despawner->_PoolName = UIManager::kCoinPool;
    despawner->Initialize();
}

// The amounts the count-ups step through: no NaN, nothing beyond what a balance can hold.
float CountableAmount(float amount) {
    if (std::isnan(amount)) return 0.0f;
    return std::fmax(std::fmin(amount, 4294967296.0f), -4294967296.0f);
}
}  // namespace

int UIManager::CounterAmount(const char* operation) const {
    if (!_CoinsTxt) {
        Log::Error(std::string("UIManager.") + operation + ": _CoinsTxt is not set; the amount counts as 0");
        return 0;
    }
    return ParseWholeNumber(_CoinsTxt->text);
}

void UIManager::ShowCounter(int amount) {
    if (_CoinsTxt) _CoinsTxt->text = std::to_string(amount);
    else Log::Error("UIManager: _CoinsTxt is not set");
}

void UIManager::UpdateCoins(int mooney) {
    ShowCounter(mooney);
    Prefs::SetInt(DataStrings::_Money, mooney);
}

Vector3 UIManager::CounterTarget() {
    if (UiRect* icon = _CoinsImg.Get()) {
        const ScreenRect r = Utilities::RectTransformToScreenSpace(*icon);
        return {r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f};
    }
    Log::Error("UIManager: _CoinsImg is not set; coins fly to the screen's corner");
    return Vector3(0.0f);
}

SceneNode* UIManager::SpawnCoin(const Ref<SceneNode>& original, const char* field, const Vector3& at) {
    if (!original) {
        Log::Error(std::string("UIManager: ") + field + " is not set; no coin flies");
        return nullptr;
    }
    // Coins are placed in screen pixels: bring the canvas above the pool up to
    // date first (the interface places itself only when it draws or takes input).
    if (ObjectPool* pool = Pools::Find(kCoinPool))
        for (SceneNode* n = &pool->node(); n; n = n->parent())
            if (UiCanvas* canvas = n->GetComponent<UiCanvas>()) {
                canvas->Place();
                break;
            }
    return Pools::Spawn(kCoinPool, *original, at);
}

void UIManager::VibrateLight() {
    if (SoundManager::Instance && SoundManager::Instance->_Vibration) Util::Vibrate(HapticKind::LightImpact);
}

void UIManager::AnimateCoinInGP(Vector3 currentPos) {
    const Camera* cam = GameController::Instance ? GameController::Instance->_Cam.Get() : nullptr;
    if (!cam) {
        Log::Error("UIManager.AnimateCoinInGP: GameController._Cam is not set; the main camera is used");
        cam = Camera::main();
    }
    const Vector3 from = cam ? cam->WorldToScreenPoint(currentPos) : Vector3(0.0f);
    if (SceneNode* coin = SpawnCoin(_CoinAnimObj, "_CoinAnimObj", from)) {
        const Vector3 target = CounterTarget();
        Tween::StopAll(*coin);
        coin->SetActive(true);
        Tween::MoveTo(*coin, Vector3(target.x, target.y, 0.0f), _CoinAnimateTime);
        EnsureDespawner(*coin, _CoinAnimateTime * 1.1f);
    }
    // Counted and saved as the flight starts, so nothing is lost if the game ends mid-flight.
    UpdateCoins(SaturatingAdd(CounterAmount("AnimateCoinInGP"), 1));
    if (SoundManager* sound = SoundManager::Instance.Get()) {
        if (sound->_AudioSource) sound->_AudioSource->PlayOneShot(sound->_ItemCollect, static_cast<float>(sound->_SFXVolume));
    } else {
        Log::Error("UIManager.AnimateCoinInGP: there is no SoundManager in the scene; no sound is played");
    }
    VibrateLight();
}

Routine UIManager::AnimateCoins(Vector3 startPos, Vector3 targetPos) {
    co_await NextFrame();
    // In the routine's own frame (recycled), not on the heap.
    std::array<Ref<SceneNode>, 20> coins;
    size_t flying = 0;
    for (int i = 0; i < 20; ++i) {
        const float angle = static_cast<float>(i) * kPi * 2.0f / 20.0f;
        const float r = Random::Range(50.0f, 100.0f);
        SceneNode* coin = SpawnCoin(_CoinAnimObj, "_CoinAnimObj", startPos);
        if (!coin) continue;
        coin->SetActive(true);
        coin->SetPosition(startPos);
        const Vector3 c = ScreenCentre(*coin);
        Tween::MoveTo(*coin, Vector3(c.x + std::cos(angle) * r, c.y + std::sin(angle) * r, 0.0f), 0.2f);
        EnsureDespawner(*coin, _CoinAnimateTime + 1.0f);
        coins[flying++] = Ref<SceneNode>(coin);
    }
    co_await WaitForSeconds(0.22);
    for (size_t i = 0; i < flying; ++i) {
        const Ref<SceneNode>& ref = coins[i];
        // A coin may be gone already (despawned early, or the pool destroyed).
        if (SceneNode* coin = ref.Get()) {
            Tween::StopAll(*coin);
            coin->SetActive(true);
            coin->SetPosition(startPos);
            Tween::MoveTo(*coin, targetPos, _CoinAnimateTime);
        }
        co_await WaitForSeconds(0.03);
    }
}

Routine UIManager::AnimateMysteryBoxCoin(Vector3 startPos, int _Money) {
    const Vector3 target = CounterTarget();
    if (SceneNode* box = _3DCoinOG.Get()) {
        Tween::RotateTo(*box, Vector3(0.0f, 180.0f, 0.0f), 0.45f);
        Tween::RotateTo(*box, Vector3(0.0f), 0.3f).Delay(0.25f);
    } else {
        Log::Error("UIManager.AnimateMysteryBoxCoin: _3DCoinOG is not set; the box's coin does not spin");
    }
    for (int i = 0; i < 10; ++i) {
        const float angle = static_cast<float>(i) * kPi * 2.0f / 5.0f;
        const float r = Random::Range(200.0f, 300.0f);
        if (SceneNode* coin = SpawnCoin(_3DCoinPrefab, "_3DCoinPrefab", startPos)) {
            coin->SetActive(true);
            coin->SetPosition(startPos);
            const Vector3 c = ScreenCentre(*coin);
            Tween::MoveTo(*coin, Vector3(c.x + std::cos(angle) * r, c.y + std::sin(angle) * r, 0.0f), 0.05f);
            Tween::MoveTo(*coin, target, 0.6f);
            if (SoundManager::Instance) SoundManager::Instance->PlayItemCollectSound();
            EnsureDespawner(*coin, 0.7f);
        }
        co_await NextFrame();
    }
    ShowCounter(SaturatingAdd(CounterAmount("AnimateMysteryBoxCoin"), _Money));
}

Routine UIManager::AnimateMoneyIncrease(float extraMoney) {
    extraMoney = CountableAmount(extraMoney);
    int current = CounterAmount("AnimateMoneyIncrease");
    ShowCounter(current);
    float step = extraMoney / 10.0f;
    if (step == 0.0f) {
        if (_CoinsTxt) _CoinsTxt->text = FloatText(static_cast<float>(current) + extraMoney);
        co_return;
    }
    if (step < 1.0f) step = 1.0f;
    float remaining = extraMoney;
    for (;;) {
        ShowCounter(current);
        // Whole-number steps cannot take a remainder below 1: it is left out.
        if (remaining < 1.0f) co_return;
        VibrateLight();
        if (step > remaining) step = remaining;
        const int whole = FloorToInt(step);
        current = SaturatingAdd(current, whole);
        remaining -= static_cast<float>(whole);
        co_await WaitForSeconds(0.1);
    }
}

Routine UIManager::AnimateScoreIncrease(float extraMoney) { return CountUpTotal(extraMoney, true); }

Routine UIManager::CountUpTotal(float extraMoney, bool saveAsMoney) {
    extraMoney = CountableAmount(extraMoney);
    int current = 0;
    float step = extraMoney / 10.0f;
    if (step == 0.0f) {
        if (_TotalLevelScoreText) _TotalLevelScoreText->text = FloatText(extraMoney);
        else Log::Error("UIManager: _TotalLevelScoreText is not set");
        co_return;
    }
    if (step < 1.0f) step = 1.0f;
    float remaining = extraMoney;
    for (;;) {
        if (_TotalLevelScoreText) _TotalLevelScoreText->text = std::to_string(current);
        if (remaining < 1.0f) {
            // What is left is below one whole coin (or the amount was negative): truncated toward zero.
            if (saveAsMoney)
                Prefs::SetInt(DataStrings::_Money, SaturatingAdd(current, static_cast<long long>(std::trunc(remaining))));
            co_return;
        }
        VibrateLight();
        if (step > remaining) step = remaining;
        const int whole = FloorToInt(step);
        current = SaturatingAdd(current, whole);
        remaining -= static_cast<float>(whole);
        co_await WaitForSeconds(0.1);
    }
}

// --- The level's reward ---

int UIManager::LevelReward() const {
    const float upgrade = IncrementalSystem::Instance ? IncrementalSystem::Instance->CurrentMultiplier() : 0.0f;
    const double base = std::nearbyint(10.0 * (1.0 + static_cast<double>(upgrade)));
    const double reward = std::nearbyint(base * static_cast<double>(rewardMultiplier));
    // A designer's negative or runaway factor never takes money away or wraps.
    if (!(reward > 0)) return 0;
    return reward >= 2147483647.0 ? 2147483647 : static_cast<int>(reward);
}

void UIManager::MultiplyLevelReward(float multiplier) {
    if (rewardPaid_) return;  // too late for this level
    rewardMultiplier *= multiplier;
}

void UIManager::AwardLevelReward() {
    if (rewardPaid_) return;
    rewardPaid_ = true;
    levelReward = LevelReward();
    UpdateCoins(SaturatingAdd(Prefs::GetInt(DataStrings::_Money, 0), levelReward));
    CountLevelGlitter();
    // The upgrades are bought on the win panel: the reward may open them now.
    if (IncrementalSystem::Instance) IncrementalSystem::Instance->RefreshButtons();
}

void UIManager::CountLevelGlitter() {
    long long laid = 0;
    if (GameController::Instance && GameController::Instance->_CurrentLevelInfo)
        for (const ArtPiece& part : GameController::Instance->_CurrentLevelInfo->_Parts)
            laid += static_cast<long long>(part._GlitterParticles.size());
    const int total = SaturatingAdd(std::max(0, Prefs::GetInt(kGlitterLaidKey, 0)), laid);
    Prefs::SetInt(kGlitterLaidKey, total);
    // The power of two at or below the total: 0 for none or one particle.
    int power = 0;
    while (power < 30 && (1LL << (power + 1)) <= total) ++power;
    if (LevelSectionInfo* counter = _GlitterCounter.Get()) counter->UpdateCount(power);
}

void UIManager::ShowLevelReward() {
    if (!rewardPaid_) return;
    StartRoutine(CountUpTotal(static_cast<float>(levelReward), false), "CountUpTotal");
    if (levelReward > 0 && _TotalLevelScoreText && _CoinsImg) {
        // The ring bursts from the total's centre and flies into the counter's icon.
        const Vector3 start = ScreenCentre(_TotalLevelScoreText->node());
        StartRoutine(AnimateCoins(start, CounterTarget()), "AnimateCoins");
    }
}

}  // namespace shimmer
