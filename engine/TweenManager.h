#pragma once
// The owner of the live tweens: creates them, advances them once per frame, kills them by target.
//
// A created tween is registered at once and advances from the next Update on (including the
// Update of the frame it was created in, when that has not run yet). Tweens created or killed by
// callbacks during Update are safe: new ones first advance in the next frame's Update, killed
// ones stop at once. Handles are shared pointers; a killed tween's handle stays valid and inert.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "engine/Sequence.h"
#include "engine/Tween.h"

namespace engine {

// Creates, owns and advances tweens.
class TweenManager {
public:
    TweenManager();
    // Kills every tween without callbacks; coroutines waiting on them resume cancelled.
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // The manager installed for the main thread; throws InvalidOperationException when none is.
    static TweenManager& Current();
    // The installed manager, or null.
    static TweenManager* TryCurrent();

    // Installs a manager as current for its lifetime and restores the previous one after.
    class Scope {
    public:
        explicit Scope(TweenManager& manager);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TweenManager* _previous;
    };

    // A tween of the value behind `getter`/`setter` to `end` over `duration` seconds.
    template <TweenValue T>
    std::shared_ptr<ValueTween<T>> To(std::type_identity_t<std::function<T()>> getter,
                                      std::type_identity_t<std::function<void(T)>> setter, T end, double duration) {
        return Register(std::make_shared<ValueTween<T>>(std::move(getter), std::move(setter), end, duration));
    }
    // A tween from `from` to the current value (read now); the setter gets `from` at once.
    template <TweenValue T>
    std::shared_ptr<ValueTween<T>> From(std::type_identity_t<std::function<T()>> getter,
                                        std::type_identity_t<std::function<void(T)>> setter, T from,
                                        double duration) {
        return Register(ValueTween<T>::MakeFrom(std::move(getter), std::move(setter), from, duration));
    }
    // Shakes a 3D value around where it starts and ends exactly there (see PathTween::MakeShake);
    // directions come from this manager's random source.
    std::shared_ptr<PathTween> Shake(PathTween::Getter getter, PathTween::Setter setter, double duration,
                                     glm::vec3 strength, int vibrato = 10, float randomness = 90,
                                     bool fadeOut = true, bool ignoreZ = false);
    // The same with one strength on every axis.
    std::shared_ptr<PathTween> Shake(PathTween::Getter getter, PathTween::Setter setter, double duration,
                                     float strength, int vibrato = 10, float randomness = 90, bool fadeOut = true,
                                     bool ignoreZ = false);
    // Punches a 3D value towards `punch` and springs back to where it started.
    std::shared_ptr<PathTween> Punch(PathTween::Getter getter, PathTween::Setter setter, glm::vec3 punch,
                                     double duration, int vibrato = 10, float elasticity = 1);
    // Jumps a 3D value to `end` in `jumps` arcs of height `power`, ending exactly at `end`.
    std::shared_ptr<PathTween> Jump(PathTween::Getter getter, PathTween::Setter setter, glm::vec3 end, float power,
                                    int jumps, double duration);
    // An empty sequence to fill before it starts.
    std::shared_ptr<Sequence> CreateSequence();
    // Runs `callback` after `delay` seconds (a sequence holding only that callback).
    std::shared_ptr<Sequence> DelayedCall(double delay, Tween::Callback callback);

    // Advances every playing top-level tween: by `scaledDelta`, or by `realDelta` for tweens that
    // ignore the time scale. Call once per frame.
    void Update(double scaledDelta, double realDelta);
    // Kills the tweens tagged with `target` and the sequences holding such a tween; answers how many.
    std::size_t Kill(const void* target, bool complete = false);
    // Kills every tween; answers how many.
    std::size_t KillAll(bool complete = false);
    // Pauses the tweens of `target`; answers how many.
    std::size_t Pause(const void* target);
    // Resumes the tweens of `target`; answers how many.
    std::size_t Play(const void* target);
    // Number of live top-level tweens (sequences count once, with what they hold).
    std::size_t ActiveCount() const;
    // Calm: decorative tweens come to rest (see Tween::SetDecorative) until it ends.
    void SetCalm(bool calm);
    // Whether the calm is on.
    bool IsCalm() const { return _calm; }
    // Stillness (the player asked for less motion): decorative tweens rest as in a calm, and stay at
    // rest when a calm ends, until stillness ends.
    void SetStill(bool still);
    // Whether stillness is on.
    bool IsStill() const { return _still; }
    // Whether a playing tween will change what is shown in the next frames (resting decoration and
    // tweens of switched-off objects do not).
    bool IsAnimating() const;
    // Whether a live tween animates `target`.
    bool IsTweening(const void* target) const;

    // The ease new tweens get (OutQuad unless changed); sequences start linear.
    Ease DefaultEase() const { return _defaultEase; }
    // Sets the ease of tweens created from now on.
    void SetDefaultEase(Ease ease) { _defaultEase = ease; }
    // Replaces the source of the uniform [0, 1) numbers that shakes draw.
    void SetRandomSource(PathTween::RandomSource source);
    // Restarts the built-in random source from `seed` (it starts from a fixed seed).
    void SetRandomSeed(std::uint32_t seed);

private:
    template <class T>
    std::shared_ptr<T> Register(std::shared_ptr<T> tween, bool defaultEase = true) {
        if (defaultEase) tween->SetEase(_defaultEase);
        _tweens.push_back(tween);
        return tween;
    }
    // Drops the killed tweens and those that went into a sequence.
    void Purge();
    template <class F>
    std::size_t ForTarget(const void* target, F action);

    std::vector<std::shared_ptr<Tween>> _tweens;
    // Whether `tween` is decoration at rest for the calm (it does not advance).
    bool IsResting(const Tween& tween) const;
    // Whether decoration is coming to rest: a calm or stillness.
    bool Resting() const { return _calm || _still; }
    bool _calm = false;
    bool _still = false;
    Ease _defaultEase = Ease::OutQuad;
    std::mt19937 _engine;
    PathTween::RandomSource _random;
    int _updating = 0;
};

}  // namespace engine
