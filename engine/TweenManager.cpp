/*
 * Holds the live tweens in one list and moves them forward frame by frame. The creating methods
 * end in Register, which puts a tween on the list; Update steps a copy of that list, then purges
 * killed tweens and those now nested in a sequence. Kill, KillAll, Pause and Play walk a copy as
 * well, because what they trigger may add or kill tweens, and they leave the purge to Update while
 * one is running. Calm and stillness feed one shared resting condition that stepping and
 * IsAnimating both consult.
 */
#include "engine/TweenManager.h"

#include <algorithm>

#include "base/Exceptions.h"
#include "base/Scheduler.h"

namespace engine {

namespace {
TweenManager* g_current = nullptr;
// The fixed seed of the built-in random source, so that shakes repeat from run to run.
constexpr std::uint32_t DefaultSeed = 20240601u;
// Rounds of killing before the destructor stops chasing tweens that resumed waiters create.
constexpr int ShutdownRounds = 16;
}  // namespace

TweenManager::TweenManager() : _engine(DefaultSeed) {}

TweenManager::~TweenManager() {
    for (int round = 0; round < ShutdownRounds && !_tweens.empty(); ++round) {
        auto tweens = std::move(_tweens);
        // A moved-from vector has no guaranteed content. Clearing it gives tweens registered
        // during Abandon an empty list to land in, which the next round then takes up.
        _tweens.clear();
        for (auto& tween : tweens) tween->Abandon();
    }
    _tweens.clear();
    // Without this, Current would hand out a destroyed manager instead of throwing.
    if (g_current == this) g_current = nullptr;
}

TweenManager& TweenManager::Current() {
    if (!g_current) throw base::InvalidOperationException("No tween manager is installed on the main thread");
    return *g_current;
}

TweenManager* TweenManager::TryCurrent() { return g_current; }

// Scopes nest like a stack: each remembers the manager it replaced, so they must end in the
// reverse order of their creation.
TweenManager::Scope::Scope(TweenManager& manager) : _previous(g_current) { g_current = &manager; }

TweenManager::Scope::~Scope() { g_current = _previous; }

std::shared_ptr<PathTween> TweenManager::Shake(PathTween::Getter getter, PathTween::Setter setter, double duration,
                                               glm::vec3 strength, int vibrato, float randomness, bool fadeOut,
                                               bool ignoreZ) {
    PathTween::RandomSource draw = _random;
    // The lambda points at this manager and reads _engine when it is called, so it must not run
    // after the manager is gone. A custom source is copied into `draw` instead, so replacing it
    // later leaves existing shakes on the old one.
    if (!draw) draw = [this] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(_engine); };
    return Register(PathTween::MakeShake(std::move(getter), std::move(setter), duration, strength, vibrato,
                                         randomness, fadeOut, ignoreZ, draw));
}

std::shared_ptr<PathTween> TweenManager::Shake(PathTween::Getter getter, PathTween::Setter setter, double duration,
                                               float strength, int vibrato, float randomness, bool fadeOut,
                                               bool ignoreZ) {
    return Shake(std::move(getter), std::move(setter), duration, glm::vec3(strength), vibrato, randomness, fadeOut,
                 ignoreZ);
}

std::shared_ptr<PathTween> TweenManager::Punch(PathTween::Getter getter, PathTween::Setter setter, glm::vec3 punch,
                                               double duration, int vibrato, float elasticity) {
    return Register(PathTween::MakePunch(std::move(getter), std::move(setter), punch, duration, vibrato, elasticity));
}

std::shared_ptr<PathTween> TweenManager::Jump(PathTween::Getter getter, PathTween::Setter setter, glm::vec3 end,
                                              float power, int jumps, double duration) {
    return Register(PathTween::MakeJump(std::move(getter), std::move(setter), end, power, jumps, duration));
}

// Passing false keeps the default ease off the sequence, so SetDefaultEase has no effect on it.
std::shared_ptr<Sequence> TweenManager::CreateSequence() { return Register(std::make_shared<Sequence>(), false); }

std::shared_ptr<Sequence> TweenManager::DelayedCall(double delay, Tween::Callback callback) {
    // The sequence is on the list before it is filled; that works because nothing steps it until
    // an Update runs.
    auto sequence = CreateSequence();
    sequence->AppendInterval(delay).AppendCallback(std::move(callback));
    return sequence;
}

void TweenManager::SetRandomSource(PathTween::RandomSource source) { _random = std::move(source); }

void TweenManager::SetRandomSeed(std::uint32_t seed) {
    // A custom source would win over the built-in one in Shake, so it has to go for the seed to
    // matter.
    _random = nullptr;
    _engine.seed(seed);
}

void TweenManager::Update(double scaledDelta, double realDelta) {
    // A snapshot: tweens created meanwhile wait for the next frame, killed ones are skipped.
    auto tweens = _tweens;
    // A counter rather than a flag, so that an Update called from a callback does not end the
    // outer one's protection from purging.
    ++_updating;
    for (auto& tween : tweens) {
        // Checked at its turn and not when the copy is made: a callback of an earlier tween may
        // have killed, paused or nested this one in the same pass.
        if (!tween->IsActive() || tween->IsNested() || !tween->IsPlaying()) continue;
        if (IsResting(*tween)) continue;
        // A decorative tween that is not at rest yet keeps running until a loop ends in its first
        // pose; only then is it stopped.
        const bool calming = Resting() && tween->_decorative;
        try {
            const int loops = tween->CompletedLoops();
            tween->Step(tween->IsTimeScaleIndependent() ? realDelta : scaledDelta);
            // Back at its first pose (a yoyo after an even number of loops): it rests there exactly.
            if (calming && tween->IsActive() && tween->IsPlaying() && tween->CompletedLoops() != loops &&
                (tween->GetLoopType() != LoopType::Yoyo || tween->CompletedLoops() % 2 == 0)) {
                // The step may overshoot the end of the loop, so the tween is set back to the
                // exact boundary. With loops of 2 s and 3 of them completed at 6.05 s, it goes to
                // 6 s. A yoyo would be at its far end there and runs on to loop 4.
                tween->Goto(tween->CompletedLoops() * tween->Duration(false), true);
                tween->_resting = true;
            }
        } catch (...) {
            // A failing getter or setter would fail again every frame: report it once and stop.
            base::Scheduler::ReportUnhandled(std::current_exception());
            tween->Kill();
        }
    }
    --_updating;
    Purge();
}

void TweenManager::SetCalm(bool calm) {
    if (_calm == calm) return;
    _calm = calm;
    // Flags are cleared only when neither calm nor stillness is left, so ending one of them under
    // the other wakes nothing.
    if (!Resting())
        for (auto& tween : _tweens) tween->_resting = false;
}

void TweenManager::SetStill(bool still) {
    if (_still == still) return;
    _still = still;
    if (!Resting())
        for (auto& tween : _tweens) tween->_resting = false;
}

// A tween with _restAnywhere stops at once in whatever pose it has; other decoration must first
// get _resting from Update.
bool TweenManager::IsResting(const Tween& tween) const {
    return Resting() && tween._decorative && (tween._restAnywhere || tween._resting);
}

// Decoration still on its way to its resting pose counts as animating, so frames keep being wanted
// until it gets there.
bool TweenManager::IsAnimating() const {
    for (const auto& tween : _tweens)
        if (tween->IsActive() && !tween->IsNested() && tween->IsPlaying() && !tween->ShowsNothing() && !IsResting(*tween))
            return true;
    return false;
}

// Drops just the manager's reference; a handle or a sequence that shares the tween keeps it alive.
void TweenManager::Purge() {
    std::erase_if(_tweens, [](const std::shared_ptr<Tween>& tween) { return !tween->IsActive() || tween->IsNested(); });
}

// Runs `action` on the live top-level tweens that reference `target` and counts them, whether or
// not the action changed anything: Pause counts a tween already paused. A null target matches
// nothing. A tween killed by an earlier one's callback in the same pass is not counted.
template <class F>
std::size_t TweenManager::ForTarget(const void* target, F action) {
    if (!target) return 0;
    auto tweens = _tweens;
    std::size_t count = 0;
    for (auto& tween : tweens) {
        if (!tween->IsActive() || tween->IsNested() || !tween->ReferencesTarget(target)) continue;
        action(*tween);
        ++count;
    }
    if (_updating == 0) Purge();
    return count;
}

std::size_t TweenManager::Kill(const void* target, bool complete) {
    return ForTarget(target, [complete](Tween& tween) { tween.Kill(complete); });
}

// Tweens created by callbacks during the killing are not in the copy and survive, unlike in the
// destructor, which goes round again for them.
std::size_t TweenManager::KillAll(bool complete) {
    auto tweens = _tweens;
    std::size_t count = 0;
    for (auto& tween : tweens) {
        if (!tween->IsActive() || tween->IsNested()) continue;
        tween->Kill(complete);
        ++count;
    }
    if (_updating == 0) Purge();
    return count;
}

std::size_t TweenManager::Pause(const void* target) {
    return ForTarget(target, [](Tween& tween) { tween.Pause(); });
}

std::size_t TweenManager::Play(const void* target) {
    return ForTarget(target, [](Tween& tween) { tween.Play(); });
}

// Filters by itself because killed and nested tweens stay on the list until the next purge.
std::size_t TweenManager::ActiveCount() const {
    return static_cast<std::size_t>(std::count_if(_tweens.begin(), _tweens.end(), [](const auto& tween) {
        return tween->IsActive() && !tween->IsNested();
    }));
}

bool TweenManager::IsTweening(const void* target) const {
    if (!target) return false;
    return std::any_of(_tweens.begin(), _tweens.end(), [target](const auto& tween) {
        return tween->IsActive() && !tween->IsNested() && tween->ReferencesTarget(target);
    });
}

}  // namespace engine
