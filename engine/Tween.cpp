/*
 * Turns elapsed seconds into rendered values, for top-level tweens and for those a sequence
 * drives. Top-level time enters through Step and nested time through NestedGoto; both deal with
 * the delay, call Begin before the first move and hand over to MoveTo, which crosses loop ends one
 * by one and leads to Finish. Control calls such as Goto and Restart use JumpTo instead, which
 * shows the new position without playing what lies between. A callback may kill or redirect the
 * tween, so the moving code rechecks _killed and compares _moveId with a saved value before going
 * on. The later code computes shake, punch and jump paths and connects coroutines to
 * ResumeWaiters.
 */
#include "engine/Tween.h"

#include "engine/DisplayObject.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/Exceptions.h"
#include "base/Scheduler.h"

namespace engine {

namespace {
// Times are compared with a little slack so that a sum of fixed frame steps meets a loop's end.
constexpr double TimeSlack = 1e-9;
}  // namespace

// --- settings ---

Tween& Tween::SetDelay(double seconds) {
    RequireNotNested("delay");
    _delay = seconds > 0 ? seconds : 0;
    // Keeps ElapsedDelay() within Delay() when a running delay is shortened: 3 s waited of 5, cut
    // to 2, becomes 2.
    if (_delayElapsed > _delay) _delayElapsed = _delay;
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    _ease = ease;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    RequireNotNested("loops");
    // Negative counts all become -1, the endless mark IsFinite() tests for; finite counts are at
    // least 1, so _loops - 1 is a valid loop index.
    _loops = loops < 0 ? -1 : std::max(loops, 1);
    _loopType = type;
    return *this;
}

Tween& Tween::SetTarget(const void* target) {
    _target = target;
    // An opaque key has no lifetime to watch, so an object set earlier is dropped and
    // ShowsNothing() answers false.
    _targetObject = nullptr;
    _targetLife.reset();
    return *this;
}

Tween& Tween::SetTarget(const DisplayObject* target) {
    _target = target;
    _targetObject = target;
    _targetLife = target ? target->Liveness() : std::weak_ptr<char>{};
    return *this;
}

Tween& Tween::SetDecorative(bool restAnywhere) {
    _decorative = true;
    _restAnywhere = restAnywhere;
    return *this;
}

bool Tween::ShowsNothing() const {
    // _targetObject is a raw pointer, so the order matters: the liveness token is tested before
    // the object is asked anything.
    return _targetObject && (_targetLife.expired() || !_targetObject->ActiveInHierarchy());
}

Tween& Tween::SetTimeScaleIndependent(bool independent) {
    _timeScaleIndependent = independent;
    return *this;
}

Tween& Tween::SetTimeScale(double scale) {
    // At scale 0 the tween still counts as playing, and Step can still start it if no delay is
    // left.
    _timeScale = scale > 0 ? scale : 0;
    return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
    _autoKill = autoKill;
    return *this;
}

Tween& Tween::OnStart(Callback callback) {
    _onStart = std::move(callback);
    return *this;
}

Tween& Tween::OnUpdate(Callback callback) {
    _onUpdate = std::move(callback);
    return *this;
}

Tween& Tween::OnStepComplete(Callback callback) {
    _onStepComplete = std::move(callback);
    return *this;
}

Tween& Tween::OnComplete(Callback callback) {
    _onComplete = std::move(callback);
    return *this;
}

Tween& Tween::OnKill(Callback callback) {
    _onKill = std::move(callback);
    return *this;
}

Tween& Tween::OnRewind(Callback callback) {
    _onRewind = std::move(callback);
    return *this;
}

void Tween::RequireNotNested(const char* what) const {
    if (_nested)
        throw base::InvalidOperationException(std::string("The ") + what +
                                              " of a tween cannot change once it is in a sequence");
}

// --- queries ---

double Tween::Duration(bool includeLoops) const {
    if (!includeLoops) return _duration;
    // Must come before the product: with _loops at -1, an endless tween of 2 s loops would report
    // -2.
    if (!IsFinite()) return std::numeric_limits<double>::infinity();
    return _duration * _loops;
}

double Tween::FullDuration() const { return _delay + Duration(true); }

double Tween::Elapsed(bool includeLoops) const {
    if (includeLoops) return _time;
    return Locate(_time).position;
}

double Tween::ElapsedPercentage(bool includeLoops) const {
    double total = Duration(includeLoops);
    if (!std::isfinite(total)) return 0;
    // A zero-length total gives no ratio, so completion alone decides between 0 and 1.
    if (total <= 0) return _complete ? 1 : 0;
    return std::clamp(Elapsed(includeLoops) / total, 0.0, 1.0);
}

int Tween::CompletedLoops() const {
    // _time does not advance through zero-length loops, so they are counted separately.
    if (_duration <= 0) return _zeroDurationSteps;
    // Ten steps of 0.1 add up to just under 1.0; without the slack a 1 s loop would count as
    // unfinished there.
    int done = static_cast<int>(std::floor((_time + TimeSlack) / _duration));
    return IsFinite() ? std::min(done, _loops) : done;
}

// Splits total loop time into a loop index and a position within it. A boundary belongs to the
// start of the next loop, except at the very end: with three 2 s loops, 3 gives loop 1 at 1, 4
// gives loop 2 at 0, and 6 gives loop 2 at 2. The clamp absorbs the tiny negative position the
// slack can cause just before a boundary.
Tween::Place Tween::Locate(double time) const {
    if (_duration <= 0) return {IsFinite() ? _loops - 1 : 0, 0};
    double count = std::floor((time + TimeSlack) / _duration);
    if (IsFinite() && count >= _loops) return {_loops - 1, _duration};
    int loop = static_cast<int>(std::max(count, 0.0));
    return {loop, std::clamp(time - loop * _duration, 0.0, _duration)};
}

// --- control ---

void Tween::Play() {
    if (_killed || _nested) return;
    if (_backwards && _time <= 0) _backwards = false;  // nothing left behind it: go forward again
    if (!_backwards && _complete) return;
    _playing = true;
}

void Tween::Pause() {
    if (_killed || _nested || !_playing) return;
    _playing = false;
    // When a callback pauses the tween, this makes the MoveTo that ran the callback return,
    // dropping the rest of that frame's step.
    ++_moveId;
}

void Tween::PlayForward() {
    if (_killed || _nested || _complete) return;
    // Only a real change of direction interrupts a move in progress; a repeated call lets it
    // finish.
    if (_backwards) ++_moveId;
    _backwards = false;
    _playing = true;
}

void Tween::PlayBackwards() {
    if (_killed || _nested) return;
    if (!_started || _time <= 0) return;
    if (!_backwards) ++_moveId;
    _backwards = true;
    // Lets a completed tween that was not killed run back and complete again later.
    _complete = false;
    _playing = true;
}

void Tween::Kill(bool complete) {
    if (_killed || _nested) return;
    // Keeps the tween alive until the call returns, as a callback may release the last other
    // reference. The other methods that take self do so for the same reason.
    auto self = shared_from_this();
    if (complete) Complete();
    if (!_killed) KillInternal(true);
}

void Tween::Complete() {
    if (_killed || _nested || !IsFinite() || _complete) return;
    auto self = shared_from_this();
    ++_moveId;
    _backwards = false;
    _delayElapsed = _delay;
    if (!_started) Begin(true);
    if (_killed) return;
    if (_duration <= 0) {
        // Counts all loops as played and shows only the last one's end, without the OnStepComplete
        // calls MoveZeroDuration makes. Position 1 stands for the end, since EasedProgress treats
        // anything above 0 that way.
        _zeroDurationSteps = _loops;
        RenderLoop(_loops - 1, 1, false);
    } else {
        JumpTo(Duration(true));
    }
    if (_killed) return;
    Finish(true);
}

void Tween::Restart(bool includeDelay) {
    if (_killed || _nested) return;
    auto self = shared_from_this();
    ++_moveId;
    _complete = false;
    _backwards = false;
    if (includeDelay) _delayElapsed = 0;
    // Before the first start Startup() has not run and _time is still 0, so there is nothing to go
    // back to. _started is left set, so a replay neither reads the start value again nor runs
    // OnStart again.
    if (_started) JumpTo(0);
    _zeroDurationSteps = 0;
    if (!_killed) _playing = true;
}

void Tween::Rewind(bool includeDelay) {
    if (_killed || _nested) return;
    auto self = shared_from_this();
    ++_moveId;
    _complete = false;
    _backwards = false;
    _playing = false;
    if (includeDelay) _delayElapsed = 0;
    if (_started) JumpTo(0);
    _zeroDurationSteps = 0;
    if (!_killed) Fire(_onRewind);
}

void Tween::SmoothRewind() {
    if (_killed || _nested) return;
    if (!_started || _time <= 0) {
        // Nothing has played yet: it is already at its start.
        if (!_started) _delayElapsed = 0;
        // Pauses and runs OnRewind as if the way back had just ended. Passing false leaves a
        // started tween's delay counted as waited.
        Rewind(false);
        return;
    }
    if (_backwards && _playing) return;
    ++_moveId;
    _backwards = true;
    _complete = false;
    _playing = true;
}

void Tween::Goto(double seconds, bool andPlay) {
    if (_killed || _nested) return;
    auto self = shared_from_this();
    ++_moveId;
    _delayElapsed = _delay;
    if (!_started) Begin(true);
    if (_killed) return;
    double time = std::max(seconds, 0.0);
    // With three 2 s loops, a request for 10 lands on 6, which the test at the end recognises as
    // completion.
    if (IsFinite()) time = std::min(time, Duration(true));
    _complete = false;
    JumpTo(time);
    if (_killed) return;
    // Set before Finish, which must have the last word and stop a completed tween.
    _playing = andPlay;
    if (IsFinite() && _time >= Duration(true)) Finish(true);
}

// --- driving ---

void Tween::Step(double delta) {
    if (_killed || _nested || !_playing) return;
    auto self = shared_from_this();
    delta *= _timeScale;
    if (_backwards) {
        MoveTo(std::max(_time - delta, 0.0), true);
        // Callbacks run by MoveTo may have paused or turned the tween, so arrival at the start is
        // checked afresh. MoveTo snaps tiny times to 0, which makes the comparison reliable.
        if (!_killed && _backwards && _playing && _time <= 0) {
            _playing = false;
            Fire(_onRewind);
        }
        return;
    }
    if (_delayElapsed + TimeSlack < _delay) {
        _delayElapsed += delta;
        if (_delayElapsed + TimeSlack < _delay) return;
        // Time beyond the delay goes into the first loop: with a delay of 1, 0.9 waited and a step
        // of 0.25, the loop receives 0.15.
        delta = std::max(_delayElapsed - _delay, 0.0);
        _delayElapsed = _delay;
    }
    _delayElapsed = _delay;
    bool beginning = !_started;
    if (beginning) {
        Begin(true);
        if (_killed || !_playing) return;
    }
    // The first step moves even with a delta of 0, as when it ends the delay exactly, so that the
    // start value is shown.
    if (delta > 0 || beginning) MoveTo(_time + delta, true);
}

void Tween::Begin(bool events) {
    // Set before Startup() and OnStart, so that a control call made from them does not begin the
    // tween a second time.
    _started = true;
    Startup();
    if (events) Fire(_onStart);
}

float Tween::EasedProgress(double position) const {
    if (_duration <= 0) return position > 0 ? 1.0f : 0.0f;
    // Both ends bypass the curve, so Render can compare with exactly 0 and 1 and write the end
    // values without rounding.
    if (position >= _duration) return 1.0f;
    if (position <= 0) return 0.0f;
    return EaseCurve(_ease, static_cast<float>(position / _duration));
}

void Tween::RenderLoop(int loop, double position, bool events) {
    // Loops count from 0, so yoyo mirrors the odd ones: 0.5 s into loop 1 of a 2 s tween is drawn
    // at 1.5. For zero-length loops position 1 becomes -1, which EasedProgress maps to 0, the
    // start value.
    bool flipped = _loopType == LoopType::Yoyo && loop % 2 == 1;
    Render(flipped ? _duration - position : position, loop, events);
}

void Tween::MoveZeroDuration(bool events) {
    // A zero-length loop ends as soon as it is played: one loop per move when endless, all at once
    // otherwise.
    std::uint64_t id = _moveId;
    int steps = IsFinite() ? _loops - _zeroDurationSteps : 1;
    for (int i = 0; i < steps; ++i) {
        int loop = IsFinite() ? _zeroDurationSteps : 0;
        RenderLoop(loop, 0, false);
        if (_killed || _moveId != id) return;
        RenderLoop(loop, 1, events);
        if (_killed || _moveId != id) return;
        // Counted before the callback, so CompletedLoops() already includes this loop when
        // OnStepComplete asks.
        ++_zeroDurationSteps;
        if (events) Fire(_onStepComplete);
        if (_killed || _moveId != id) return;
    }
    if (events) Fire(_onUpdate);
    if (_killed || _moveId != id) return;
    if (IsFinite() && !_complete) {
        _complete = true;
        if (events) Fire(_onComplete);
        if (_killed || _moveId != id) return;
        // A nested tween stays alive, because NestedGoto may move it back and play it again. With
        // auto-kill, KillInternal resumes the waiters itself, hence the early return.
        if (!_nested && _complete) {
            _playing = false;
            if (_autoKill) {
                KillInternal(true);
                return;
            }
        }
        if (_complete) ResumeWaiters(false);
    }
}

void Tween::MoveTo(double time, bool events) {
    if (_duration <= 0) {
        MoveZeroDuration(events);
        return;
    }
    // Control calls that redirect the tween change _moveId. A difference after a render or
    // callback means the state here is stale, and going on would overwrite the new position.
    std::uint64_t id = _moveId;
    double total = Duration(true);
    if (IsFinite() && time >= total - TimeSlack) time = total;
    if (time < TimeSlack) time = 0;
    Place from = Locate(_time);
    Place to = Locate(time);
    bool restarts = _loopType != LoopType::Yoyo;
    if (time > _time) {
        // From 0.5 to 2.25 with 1 s loops, this ends loops 0 and 1 with one OnStepComplete each;
        // the render below then shows loop 2 at 0.25.
        while (from.loop < to.loop) {
            // Finish this loop, then begin the next (jumping back to its start unless yoyo).
            _time = (from.loop + 1) * _duration;
            RenderLoop(from.loop, _duration, events);
            if (_killed || _moveId != id) return;
            if (events) Fire(_onStepComplete);
            if (_killed || _moveId != id) return;
            ++from.loop;
            if (restarts) {
                // Only the jump to the next loop's start, so events are off and nested callbacks
                // do not run for it. Yoyo skips it because its next loop starts where this one
                // ended.
                RenderLoop(from.loop, 0, false);
                if (_killed || _moveId != id) return;
            }
        }
    } else if (time < _time) {
        // Moving back from the end reopens the tween, so that reaching the end again completes it
        // again.
        _complete = false;
        while (from.loop > to.loop) {
            // Back to this loop's start, then into the end of the loop before.
            _time = from.loop * _duration;
            RenderLoop(from.loop, 0, events);
            if (_killed || _moveId != id) return;
            if (events) Fire(_onStepComplete);
            if (_killed || _moveId != id) return;
            --from.loop;
            if (restarts) {
                RenderLoop(from.loop, _duration, false);
                if (_killed || _moveId != id) return;
            }
        }
    }
    _time = time;
    RenderLoop(to.loop, to.position, events);
    if (_killed || _moveId != id) return;
    if (events) Fire(_onUpdate);
    if (_killed || _moveId != id) return;
    // Locate keeps the final end inside the last loop, so the loop above does not report it; its
    // OnStepComplete is run here, before OnComplete.
    if (IsFinite() && _time >= total && !_complete) {
        if (events) Fire(_onStepComplete);
        if (_killed || _moveId != id) return;
        Finish(events);
    }
}

// Moves without crossing loops and runs none of this tween's callbacks. Callers change _moveId
// first, so an interrupted MoveTo does not continue from the old time.
void Tween::JumpTo(double time) {
    if (_duration <= 0) {
        RenderLoop(0, 0, false);
        return;
    }
    _time = time;
    Place place = Locate(time);
    RenderLoop(place.loop, place.position, false);
}

void Tween::Finish(bool events) {
    // Set before the callback, so OnComplete sees a complete tween and a restart from within it
    // can be recognised by the cleared flag.
    _complete = true;
    if (events) Fire(_onComplete);
    if (_killed || !_complete) return;  // the callback killed or restarted it
    if (_nested) {
        ResumeWaiters(false);
        return;
    }
    _playing = false;
    if (_autoKill)
        KillInternal(true);
    else
        ResumeWaiters(false);
}

// Takes time with the delay included: with a delay of 1, local 2.5 is loop time 1.5. Inside the
// delay, an unstarted tween leaves its value untouched, while a started one is moved back to its
// start.
void Tween::NestedGoto(double local, bool events) {
    if (_killed) return;
    if (local + TimeSlack < _delay) {
        _delayElapsed = std::max(local, 0.0);
        if (!_started) return;
        if (_duration <= 0) {
            _zeroDurationSteps = 0;
            _complete = false;
            RenderLoop(0, 0, false);
        } else {
            MoveTo(0, events);
        }
        return;
    }
    _delayElapsed = _delay;
    if (!_started) Begin(events);
    if (_killed) return;
    MoveTo(local - _delay, events);
}

void Tween::KillInternal(bool callbacks) {
    if (_killed) return;
    auto self = shared_from_this();
    // Set first, so control calls from the callbacks below do nothing and a second kill returns at
    // once. Waiters come last; they see a cancellation only when callbacks are off, as in
    // Abandon().
    _killed = true;
    _playing = false;
    Killed(callbacks);
    if (callbacks) Fire(_onKill);
    ResumeWaiters(!callbacks);
}

void Tween::Abandon() {
    if (!_killed) KillInternal(false);
}

void Tween::AddWaiter(std::shared_ptr<detail::TweenWaitNode> node) { _waiters.push_back(std::move(node)); }

void Tween::ResumeWaiters(bool canceled) {
    // The list is taken out first, because a resumed coroutine may wait on this tween again or
    // kill it, which would change the list during the loop.
    auto waiters = std::move(_waiters);
    _waiters.clear();
    for (auto& node : waiters) {
        // A wait ended by its token stays in the list, marked finished; resuming its handle again
        // would be an error. For the same reason the mark and the results are written before
        // resume().
        if (node->finished) continue;
        node->finished = true;
        node->completed = _complete;
        node->canceled = canceled;
        node->registration.Dispose();
        node->handle.resume();
    }
}

void Tween::Fire(const Callback& callback) {
    if (!callback) return;
    // A copy: the callback may replace itself (or drop the tween) while it runs.
    Callback run = callback;
    // Callers still have work after a callback, such as killing or resuming waiters, so an
    // exception is reported here and does not cut that short.
    try {
        run();
    } catch (...) {
        base::Scheduler::ReportUnhandled(std::current_exception());
    }
}

// --- path tweens ---

std::shared_ptr<PathTween> PathTween::MakeShake(Getter getter, Setter setter, double duration, glm::vec3 strength,
                                                int vibrato, float randomness, bool fadeOut, bool ignoreZ,
                                                const RandomSource& random) {
    auto tween = std::make_shared<PathTween>(std::move(getter), std::move(setter), duration);
    // Without a random source every draw is 0.5, which means no deviation: the shake swings back
    // and forth along X with Z at 0.
    auto draw = [&random] { return random ? std::clamp(random(), 0.0f, 1.0f) : 0.5f; };
    randomness = std::clamp(randomness, 0.0f, 180.0f);
    // A vibrato of 10 over 0.5 s gives 5 waypoints: 4 offsets and the closing zero.
    int count = std::max(2, static_cast<int>(std::max(vibrato, 0) * std::max(duration, 0.0)));
    float angle = draw() * 360.0f;
    for (int i = 0; i < count - 1; ++i) {
        // Turns back by half a circle plus a deviation: from 30 degrees with randomness 90, a draw
        // of 0.75 adds 45 and gives -105.
        if (i > 0) angle = angle - 180.0f + (draw() * 2.0f - 1.0f) * randomness;
        float radians = angle * std::numbers::pi_v<float> / 180.0f;
        float z = ignoreZ ? 0.0f : draw() * 2.0f - 1.0f;
        // With 5 waypoints the fading sizes are 1, 0.8, 0.6 and 0.4 before the final zero.
        float size = fadeOut ? static_cast<float>(count - i) / static_cast<float>(count) : 1.0f;
        tween->_waypoints.push_back(glm::vec3(std::cos(radians), std::sin(radians), z) * strength * size);
    }
    tween->_waypoints.emplace_back(0.0f);
    return tween;
}

std::shared_ptr<PathTween> PathTween::MakePunch(Getter getter, Setter setter, glm::vec3 punch, double duration,
                                                int vibrato, float elasticity) {
    auto tween = std::make_shared<PathTween>(std::move(getter), std::move(setter), duration);
    elasticity = std::clamp(elasticity, 0.0f, 1.0f);
    int count = std::max(2, static_cast<int>(std::max(vibrato, 0) * std::max(duration, 0.0)));
    for (int i = 0; i < count - 1; ++i) {
        // With 5 waypoints and elasticity 0.5 the factors on punch are 1, -0.375, 0.5 and -0.125,
        // then zero. A count of at least 2 keeps the divisor above 0.
        float size = 1.0f - static_cast<float>(i) / static_cast<float>(count - 1);
        tween->_waypoints.push_back(punch * size * (i % 2 == 0 ? 1.0f : -elasticity));
    }
    tween->_waypoints.emplace_back(0.0f);
    return tween;
}

std::shared_ptr<PathTween> PathTween::MakeJump(Getter getter, Setter setter, glm::vec3 end, float power, int jumps,
                                               double duration) {
    auto tween = std::make_shared<PathTween>(std::move(getter), std::move(setter), duration);
    tween->_kind = Kind::Jump;
    tween->_end = end;
    tween->_power = power;
    tween->_jumps = std::max(jumps, 1);
    return tween;
}

void PathTween::Render(double position, int, bool) {
    // Eased values outside 0 to 1 are cut off, since k selects the waypoint below.
    float k = std::clamp(EasedProgress(position), 0.0f, 1.0f);
    if (_kind == Kind::Jump) {
        if (k >= 1.0f) {
            _setter(_end);
            return;
        }
        if (k <= 0.0f) {
            _setter(_start);
            return;
        }
        // Each jump is a parabola over its share of the way: up and down again at its ends.
        float along = k * static_cast<float>(_jumps);
        // Two jumps at k = 0.25 give along = 0.5 and u = 0.5, the top of the first arc, where the
        // height is exactly _power.
        float u = along - std::floor(along);
        glm::vec3 value = _start + (_end - _start) * k;
        value.y += _power * 4.0f * u * (1.0f - u);
        _setter(value);
        return;
    }
    if (k >= 1.0f || k <= 0.0f || _waypoints.empty()) {
        _setter(_start);
        return;
    }
    float along = k * static_cast<float>(_waypoints.size());
    // Four waypoints at k = 0.625 give along = 2.5: segment 2, halfway from waypoint 1 to waypoint
    // 2. Segment 0 sets out from the start value itself.
    auto segment = std::min(static_cast<std::size_t>(along), _waypoints.size() - 1);
    float f = along - static_cast<float>(segment);
    glm::vec3 from = segment == 0 ? glm::vec3(0.0f) : _waypoints[segment - 1];
    _setter(_start + from + (_waypoints[segment] - from) * f);
}

// --- awaiting ---

bool TweenCompletion::await_ready() {
    // Tested before the tween, so a cancelled token makes the wait throw even if the tween is
    // already complete.
    if (_token.IsCancellationRequested()) {
        _canceledEarly = true;
        return true;
    }
    return !_tween || !_tween->IsActive() || _tween->IsComplete();
}

void TweenCompletion::await_suspend(std::coroutine_handle<> handle) {
    _node = std::make_shared<detail::TweenWaitNode>();
    _node->handle = handle;
    _tween->AddWaiter(_node);
    if (_token.CanBeCanceled()) {
        // The cancelling code may be anywhere; the wait ends at the scheduler's next update.
        base::Scheduler& scheduler = base::Scheduler::Current();
        // Held weakly because the node owns the registration; a strong reference in its callback
        // could keep both alive in a cycle.
        std::weak_ptr<detail::TweenWaitNode> weak = _node;
        auto registration = _token.Register([&scheduler, weak] {
            scheduler.Post([weak] {
                auto node = weak.lock();
                // The tween may have ended between the cancellation and this posted call, and then
                // the coroutine has already been resumed.
                if (!node || node->finished) return;
                node->finished = true;
                node->canceled = true;
                node->handle.resume();
            });
        });
        if (!_node->finished) _node->registration = std::move(registration);
    }
}

bool TweenCompletion::await_resume() {
    if (_canceledEarly) throw base::TaskCanceledException();
    // No node means the wait never suspended: a null tween or one killed before completing gives
    // false, a completed one true.
    if (!_node) return _tween && _tween->IsComplete();
    if (_node->canceled) throw base::TaskCanceledException();
    return _node->completed;
}

}  // namespace engine
