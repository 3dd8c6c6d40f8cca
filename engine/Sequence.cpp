/*
 * Builds a timeline of tweens and callbacks and plays it by turning each new position into local
 * times for the items it touches. The editing calls check first, then change _items, _duration and
 * _lastStart. Startup then fixes two play orders over the finished list. Render compares the new
 * position with _position, walks one of those orders, and drives the tweens or fires the callbacks
 * it passes.
 */
#include "engine/Sequence.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/Exceptions.h"

namespace engine {

namespace {
// Slack of time comparisons, as in the tween itself.
constexpr double TimeSlack = 1e-9;
}  // namespace

// Startup sorts the items once, so an item added later would be in neither play order. A parent
// reads this sequence's length when placing it, so growth after nesting would leave the parent's
// times wrong.
void Sequence::RequireEditable() const {
    if (HasStarted()) throw base::InvalidOperationException("A sequence cannot change once it has started");
    if (IsKilled()) throw base::InvalidOperationException("A killed sequence cannot change");
    if (IsNested()) throw base::InvalidOperationException("A sequence cannot change once it is in another sequence");
}

// Runs before any change, so a refused tween leaves the timeline as it was. As a nested sequence
// is closed to edits, two sequences cannot end up holding each other.
void Sequence::Validate(const std::shared_ptr<Tween>& tween) const {
    RequireEditable();
    if (!tween) throw base::ArgumentException("No tween was given to the sequence");
    if (tween.get() == this) throw base::ArgumentException("A sequence cannot hold itself");
    if (tween->IsNested()) throw base::InvalidOperationException("The tween is already in a sequence");
    if (!tween->IsActive()) throw base::InvalidOperationException("A killed tween cannot join a sequence");
    if (tween->HasStarted()) throw base::InvalidOperationException("A tween that has started cannot join a sequence");
    if (tween->Loops() < 0) throw base::ArgumentException("A tween with endless loops cannot join a sequence");
}

void Sequence::Place(double at, std::shared_ptr<Tween> tween) {
    at = std::max(at, 0.0);
    tween->SetNested();
    _lastStart = at;
    // The timeline grows only when the tween ends past its old end: 3 seconds placed at 1 in a 2
    // second timeline make it 4.
    _duration = std::max(_duration, at + tween->FullDuration());
    _items.push_back(Item{at, std::move(tween), {}});
}

Sequence& Sequence::Append(std::shared_ptr<Tween> tween) {
    Validate(tween);
    Place(_duration, std::move(tween));
    return *this;
}

Sequence& Sequence::Join(std::shared_ptr<Tween> tween) {
    Validate(tween);
    Place(_lastStart, std::move(tween));
    return *this;
}

Sequence& Sequence::Insert(double at, std::shared_ptr<Tween> tween) {
    Validate(tween);
    Place(at, std::move(tween));
    return *this;
}

Sequence& Sequence::Prepend(std::shared_ptr<Tween> tween) {
    Validate(tween);
    // Makes room first: for a 3 second tween, items at 0 and 2 move to 3 and 5, and _duration
    // already includes the new length when Place runs.
    Shift(tween->FullDuration());
    Place(0, std::move(tween));
    return *this;
}

Sequence& Sequence::AppendInterval(double seconds) {
    RequireEditable();
    _duration += std::max(seconds, 0.0);
    return *this;
}

Sequence& Sequence::PrependInterval(double seconds) {
    RequireEditable();
    Shift(std::max(seconds, 0.0));
    return *this;
}

Sequence& Sequence::AppendCallback(Callback callback) { return InsertCallback(_duration, std::move(callback)); }

// Leaves _lastStart alone, so a Join after a callback still lines up with the last tween.
Sequence& Sequence::InsertCallback(double at, Callback callback) {
    RequireEditable();
    at = std::max(at, 0.0);
    _duration = std::max(_duration, at);
    _items.push_back(Item{at, nullptr, std::move(callback)});
    return *this;
}

void Sequence::Shift(double seconds) {
    for (auto& item : _items) item.start += seconds;
    _lastStart += seconds;
    _duration += seconds;
}

bool Sequence::ReferencesTarget(const void* target) const {
    if (Tween::ReferencesTarget(target)) return true;
    return std::any_of(_items.begin(), _items.end(),
                       [target](const Item& item) { return item.tween && item.tween->ReferencesTarget(target); });
}

void Sequence::Startup() {
    _forward.resize(_items.size());
    std::iota(_forward.begin(), _forward.end(), 0);
    std::stable_sort(_forward.begin(), _forward.end(),
                     [this](std::size_t a, std::size_t b) { return _items[a].start < _items[b].start; });
    // Undone in the opposite order: what ends last goes back first, later placements before earlier.
    _backward.resize(_items.size());
    std::iota(_backward.rbegin(), _backward.rend(), 0);
    std::stable_sort(_backward.begin(), _backward.end(),
                     [this](std::size_t a, std::size_t b) { return _items[a].End() > _items[b].End(); });
}

void Sequence::Render(double position, int, bool events) {
    // Linear timelines stay in double precision so that items meet their exact times.
    double eased = GetEase() == Ease::Linear || _duration <= 0 ? position
                                                               : EasedProgress(position) * _duration;
    double target = std::clamp(eased, 0.0, _duration);
    std::uint64_t id = MoveId();
    double from = _position;
    // A callback may kill this sequence or move it again. The outer pass then stops without
    // writing _position, which would overwrite what the newer move stored.
    auto interrupted = [&] { return IsKilled() || MoveId() != id; };
    // Comparisons keep a little slack, as sums of fixed frame steps miss exact times by a hair.
    if (target >= from) {
        for (std::size_t index : _forward) {
            const Item& item = _items[index];
            // On a step from 1 to 2, a tween covering 0.5 to 1.5 is still visited, so that it
            // reaches its end.
            if (item.start > target + TimeSlack || item.End() < from - TimeSlack) continue;
            if (!item.tween) {
                // The old position is excluded and the new one included: a callback at 2 fires on
                // the step from 1 to 2, not again from 2 to 3. The initial _position of -1 lets
                // one at 0 fire.
                if (events && item.start > from + TimeSlack) Fire(item.callback);
            } else {
                item.tween->NestedGoto(std::min(target - item.start, item.tween->FullDuration()), events);
            }
            if (interrupted()) return;
        }
    } else {
        for (std::size_t index : _backward) {
            const Item& item = _items[index];
            if (item.End() < target - TimeSlack || item.start > from + TimeSlack) continue;
            if (!item.tween) {
                if (events && item.start < from - TimeSlack) Fire(item.callback);
            } else if (item.tween->HasStarted()) {
                // Only started tweens have anything to take back. The local time falls below 0
                // when the step passes the tween's start.
                item.tween->NestedGoto(target - item.start, events);
            }
            if (interrupted()) return;
        }
    }
    // After a jump to the start, callbacks placed at 0 run again when it plays forward.
    _position = (!events && target <= 0) ? -1 : target;
}

void Sequence::Killed(bool callbacks) {
    for (auto& item : _items) {
        if (!item.tween || !item.tween->IsActive()) continue;
        item.tween->KillInternal(callbacks);
    }
}

}  // namespace engine
