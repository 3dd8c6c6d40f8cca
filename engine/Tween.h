#pragma once
// Tweens: values animated over time on getter/setter pairs, with delays, eases, loops, callbacks
// and playback control. A TweenManager owns the live ones and advances them once per frame.
//
// Time model: a tween waits out its delay (once, before the first loop), then plays `Loops()` loops
// of `Duration()` seconds each. Its start value is read from the getter when it first starts, after
// the delay. Reaching the end of the last loop completes it: OnStepComplete, then OnComplete, then
// (with auto-kill, the default) it is killed: OnKill. Tweens nested in a sequence are driven by the
// sequence and ignore control calls of their own.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>

#include "base/CancellationToken.h"
#include "engine/Ease.h"

namespace engine {

// How a tween with several loops starts each next loop.
enum class LoopType {
    Restart,      // jumps back to the start value
    Yoyo,         // plays the next loop backwards
    Incremental,  // continues from the end, moving by the same change again
};

class Sequence;
class Tween;
class DisplayObject;

namespace detail {
// One coroutine waiting for a tween to finish; resumed exactly once.
struct TweenWaitNode {
    std::coroutine_handle<> handle;
    bool finished = false;
    bool completed = false;
    bool canceled = false;
    base::CancellationRegistration registration;
};
}  // namespace detail

// The common part of every tween: timing, loops, playback state and callbacks.
class Tween : public std::enable_shared_from_this<Tween> {
public:
    using Callback = std::function<void()>;

    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // --- settings (chainable) ---

    // Waits `seconds` before the first loop starts; negative counts as 0. Not allowed once nested.
    Tween& SetDelay(double seconds);
    // Shapes every loop's progress with `ease`.
    Tween& SetEase(Ease ease);
    // Plays `loops` loops (-1: endless; 0 counts as 1) of the given type. Not allowed once nested.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Tags the tween with an opaque key, so that TweenManager::Kill(target) finds it.
    Tween& SetTarget(const void* target);
    // Tags the tween with the object it animates: while that object is gone or switched off, the
    // tween shows nothing and does not keep an idle program awake.
    Tween& SetTarget(const DisplayObject* target);
    // Marks the tween as decoration (a pulse, a shake, a drift) that tells the player nothing: once
    // the program is calm it comes to rest at the end of a loop (anywhere with `restAnywhere`) and
    // goes on when the calm ends.
    Tween& SetDecorative(bool restAnywhere = false);
    // Advances with real time instead of scaled time (it keeps running when the game is paused).
    Tween& SetTimeScaleIndependent(bool independent = true);
    // Multiplies the time this tween receives; negative counts as 0.
    Tween& SetTimeScale(double scale);
    // Whether the tween is killed when it completes (true by default); otherwise it stays, paused.
    Tween& SetAutoKill(bool autoKill);

    // Runs `callback` once when the tween first starts, after its delay.
    Tween& OnStart(Callback callback);
    // Runs `callback` after every change of the animated value while playing.
    Tween& OnUpdate(Callback callback);
    // Runs `callback` at the end of every loop, the last one included (in either direction).
    Tween& OnStepComplete(Callback callback);
    // Runs `callback` when the last loop ends.
    Tween& OnComplete(Callback callback);
    // Runs `callback` when the tween is killed (also by auto-kill after completion).
    Tween& OnKill(Callback callback);
    // Runs `callback` when the tween has been rewound to its start.
    Tween& OnRewind(Callback callback);

    // --- control (each does nothing on a killed or nested tween) ---

    // Resumes playing; a tween rewound to its start plays forward again, a completed one stays
    // complete (Restart plays it again).
    void Play();
    // Stops advancing where it is.
    void Pause();
    // Plays forward from where it is.
    void PlayForward();
    // Plays backwards towards its start from where it is.
    void PlayBackwards();
    // Stops the tween for good; with `complete`, first sends it to its end (see Complete).
    void Kill(bool complete = false);
    // Sends the tween to the end of its last loop and completes it; no effect with endless loops.
    // Callbacks inside a sequence are not run on the way.
    void Complete();
    // Goes back to the start (waiting out the delay again when `includeDelay`) and plays forward.
    void Restart(bool includeDelay = true);
    // Goes back to the start at once and pauses there.
    void Rewind(bool includeDelay = true);
    // Plays backwards from where it is, through the loops already played, at the same speed, and
    // pauses when it reaches the start (the delay is not waited again when it is played after).
    void SmoothRewind();
    // Jumps to `seconds` of loop time (delay excluded, loops included); completes it at the end.
    void Goto(double seconds, bool andPlay = false);

    // --- state ---

    // Whether the tween has not been killed.
    bool IsActive() const { return !_killed; }
    // Whether it is alive and advancing (not paused, not completed).
    bool IsPlaying() const { return !_killed && _playing; }
    // Whether it has reached the end of its last loop (and stayed there).
    bool IsComplete() const { return _complete; }
    // Whether it is playing (or set to play) backwards.
    bool IsBackwards() const { return _backwards; }
    // Whether it has started: its delay is over and its start value read.
    bool HasStarted() const { return _started; }
    // Whether it belongs to a sequence, which drives it.
    bool IsNested() const { return _nested; }
    // Seconds of one loop, or of all loops when `includeLoops` (infinity for endless loops).
    double Duration(bool includeLoops = true) const;
    // Seconds played in the current loop, or in all loops when `includeLoops`; delay excluded.
    double Elapsed(bool includeLoops = true) const;
    // Elapsed(includeLoops) / Duration(includeLoops), in [0, 1]; 0 for an endless total.
    double ElapsedPercentage(bool includeLoops = true) const;
    // The delay before the first loop.
    double Delay() const { return _delay; }
    // Seconds of the delay already waited.
    double ElapsedDelay() const { return _delayElapsed; }
    // Loops to play; -1 for endless.
    int Loops() const { return _loops; }
    // Loops played to their end so far.
    int CompletedLoops() const;
    // How each next loop starts.
    LoopType GetLoopType() const { return _loopType; }
    // The ease of each loop.
    Ease GetEase() const { return _ease; }
    // The key given with SetTarget, or null.
    const void* Target() const { return _target; }
    // Whether SetDecorative marked it.
    bool IsDecorative() const { return _decorative; }
    // Whether it animates an object that is gone or switched off (so nothing of it shows).
    bool ShowsNothing() const;
    // Whether it runs on real time.
    bool IsTimeScaleIndependent() const { return _timeScaleIndependent; }
    // The factor applied to the time it receives.
    double TimeScale() const { return _timeScale; }
    // Delay plus every loop: the time it takes inside a sequence.
    double FullDuration() const;
    // Whether this tween (or one nested in it) carries `target`.
    virtual bool ReferencesTarget(const void* target) const { return target && _target == target; }

    // --- used by TweenManager and Sequence ---

    // Advances a top-level tween by `delta` seconds (before its own time scale).
    void Step(double delta);
    // Kills without callbacks and resumes waiters as cancelled (the manager is going away).
    void Abandon();
    // Registers a coroutine to resume when the tween completes or is killed.
    void AddWaiter(std::shared_ptr<detail::TweenWaitNode> node);

protected:
    explicit Tween(double duration) : _duration(duration < 0 ? 0 : duration) {}

    // Reads start values; called once when the tween first starts.
    virtual void Startup() {}
    // Shows the tween at `position` seconds into a loop (already flipped for yoyo), in loop
    // `loopIndex`; `events` says whether nested callbacks may run.
    virtual void Render(double position, int loopIndex, bool events) = 0;
    // Lets a derived tween react to being killed (a sequence kills what it holds).
    virtual void Killed(bool callbacks) { (void)callbacks; }

    // The eased progress at `position` seconds into a loop: exactly 0 at the start and 1 at the end
    // (a zero-length loop is at its end for any position above 0).
    float EasedProgress(double position) const;
    // A counter that changes whenever a control call moves or redirects the tween.
    std::uint64_t MoveId() const { return _moveId; }
    // Runs `callback` (when set), reporting a failure instead of letting it escape the frame.
    static void Fire(const Callback& callback);
    // Whether the tween has been killed.
    bool IsKilled() const { return _killed; }
    // Shows a nested tween at `local` seconds of its own timeline (delay included).
    void NestedGoto(double local, bool events);
    // Marks the tween as driven by a sequence.
    void SetNested() { _nested = true; }
    // Throws InvalidOperationException when the tween's timing may no longer change.
    void RequireNotNested(const char* what) const;

    double _duration;

private:
    struct Place {
        int loop;
        double position;
    };

    Place Locate(double time) const;
    bool IsFinite() const { return _loops >= 0; }
    void Begin(bool events);
    void MoveTo(double time, bool events);
    void MoveZeroDuration(bool events);
    void JumpTo(double time);
    void RenderLoop(int loop, double position, bool events);
    void Finish(bool events);
    void KillInternal(bool callbacks);
    void ResumeWaiters(bool canceled);

    friend class Sequence;

    double _delay = 0;
    double _delayElapsed = 0;
    double _time = 0;  // loop time played, delay excluded, loops included
    int _loops = 1;
    int _zeroDurationSteps = 0;
    LoopType _loopType = LoopType::Restart;
    Ease _ease = Ease::OutQuad;
    const void* _target = nullptr;
    const DisplayObject* _targetObject = nullptr;
    std::weak_ptr<char> _targetLife;
    bool _decorative = false;
    bool _restAnywhere = false;
    bool _resting = false;  // at rest for the calm (TweenManager's)
    friend class TweenManager;
    double _timeScale = 1;
    bool _timeScaleIndependent = false;
    bool _autoKill = true;
    bool _started = false;
    bool _playing = true;
    bool _backwards = false;
    bool _complete = false;
    bool _killed = false;
    bool _nested = false;
    std::uint64_t _moveId = 0;
    Callback _onStart, _onUpdate, _onStepComplete, _onComplete, _onKill, _onRewind;
    std::vector<std::shared_ptr<detail::TweenWaitNode>> _waiters;
};

// The value kinds a ValueTween animates.
template <class T>
concept TweenValue = std::is_same_v<T, float> || std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> ||
                     std::is_same_v<T, glm::vec4>;

// A tween from the value a getter reports to a given end value, written through a setter.
template <TweenValue T>
class ValueTween final : public Tween {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(T)>;

    // A tween to `end`; the start value is read when it starts. Use TweenManager::To to create one.
    ValueTween(Getter getter, Setter setter, T end, double duration)
        : Tween(duration), _getter(std::move(getter)), _setter(std::move(setter)), _end(end) {}

    // A tween from `from` to the value the getter reports now; the setter gets `from` at once.
    static std::shared_ptr<ValueTween> MakeFrom(Getter getter, Setter setter, T from, double duration) {
        auto tween = std::make_shared<ValueTween>(getter, setter, getter(), duration);
        tween->_start = from;
        tween->_isFrom = true;
        tween->_setter(from);
        return tween;
    }

    // Treats the end value as a change added to the start value (read when the tween starts).
    ValueTween& SetRelative(bool relative = true) {
        _relative = relative;
        return *this;
    }
    // The value the tween starts from (known once it has started, or from creation for From tweens).
    T StartValue() const { return _start; }
    // The value the tween ends at (after a relative end has been resolved at start).
    T EndValue() const { return _end; }

protected:
    void Startup() override {
        if (_isFrom) return;
        _start = _getter();
        if (_relative) _end = _start + _end;
    }

    void Render(double position, int loopIndex, bool) override {
        float k = EasedProgress(position);
        T value = k == 1.0f ? _end : k == 0.0f ? _start : _start + (_end - _start) * k;
        if (GetLoopType() == LoopType::Incremental && loopIndex > 0)
            value += (_end - _start) * static_cast<float>(loopIndex);
        _setter(value);
    }

private:
    Getter _getter;
    Setter _setter;
    T _start{};
    T _end;
    bool _relative = false;
    bool _isFrom = false;
};

// A tween of a 3D value along a computed path: shake and punch (offsets around the start value,
// ending exactly on it) and jump (arcs on the way to an end value, ending exactly on it).
class PathTween final : public Tween {
public:
    using Getter = std::function<glm::vec3()>;
    using Setter = std::function<void(glm::vec3)>;
    // Draws uniform numbers in [0, 1).
    using RandomSource = std::function<float()>;

    // Shakes around the start value: `vibrato` shakes per second (at least two in all), each in a
    // direction turned by 180 degrees plus up to ±`randomness` degrees from the last, as far as
    // `strength` per axis (shrinking to nothing when `fadeOut`). Z stays put when `ignoreZ`.
    static std::shared_ptr<PathTween> MakeShake(Getter getter, Setter setter, double duration, glm::vec3 strength,
                                                int vibrato, float randomness, bool fadeOut, bool ignoreZ,
                                                const RandomSource& random);
    // Pushes towards `punch` and springs back, `vibrato` times per second, overshooting backwards by
    // `elasticity` (0..1) of each push.
    static std::shared_ptr<PathTween> MakePunch(Getter getter, Setter setter, glm::vec3 punch, double duration,
                                                int vibrato, float elasticity);
    // Moves to `end` in `jumps` arcs (at least one) of height `power` along +Y.
    static std::shared_ptr<PathTween> MakeJump(Getter getter, Setter setter, glm::vec3 end, float power, int jumps,
                                               double duration);

    // The offsets from the start value that a shake or punch passes through, the last one zero.
    const std::vector<glm::vec3>& Waypoints() const { return _waypoints; }
    // The value read when the tween started.
    glm::vec3 StartValue() const { return _start; }

    // Use the Make functions; public for make_shared.
    PathTween(Getter getter, Setter setter, double duration) : Tween(duration), _getter(std::move(getter)),
        _setter(std::move(setter)) {}

protected:
    void Startup() override { _start = _getter(); }
    void Render(double position, int loopIndex, bool events) override;

private:
    enum class Kind { Offsets, Jump };

    Kind _kind = Kind::Offsets;
    Getter _getter;
    Setter _setter;
    glm::vec3 _start{0};
    glm::vec3 _end{0};
    float _power = 0;
    int _jumps = 1;
    std::vector<glm::vec3> _waypoints;
};

// An awaitable that resumes when a tween completes or is killed, and answers whether it completed.
// Throws base::TaskCanceledException when `token` cancels the wait or the manager goes away first.
class TweenCompletion {
public:
    TweenCompletion(std::shared_ptr<Tween> tween, base::CancellationToken token)
        : _tween(std::move(tween)), _token(std::move(token)) {}

    bool await_ready();
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume();

private:
    std::shared_ptr<Tween> _tween;
    base::CancellationToken _token;
    std::shared_ptr<detail::TweenWaitNode> _node;
    bool _canceledEarly = false;
};

// Waits until `tween` completes (true) or is killed before completing (false); a null, killed or
// completed tween does not suspend. Resumes inside the frame's TweenManager::Update that ends it.
inline TweenCompletion WaitForCompletion(std::shared_ptr<Tween> tween, base::CancellationToken token = {}) {
    return TweenCompletion(std::move(tween), std::move(token));
}

}  // namespace engine
