#pragma once
// Sequence: a tween made of other tweens, intervals and callbacks placed on one timeline.
//
// Nested tweens start when the timeline reaches them (reading their start values then) and are
// driven by the sequence from then on, forwards or backwards; their own control calls do nothing.
// A nested tween's delay counts as the start of its place on the timeline. Callbacks run whenever
// the timeline passes their time in either direction, but not while it jumps (a restart loop going
// back to the start, Complete, Rewind, Goto). Contents may change only until the sequence starts.

#include <memory>
#include <vector>

#include "engine/Tween.h"

namespace engine {

// An ordered timeline of tweens and callbacks, itself a tween (loops, ease, callbacks, control).
class Sequence final : public Tween {
public:
    // An empty sequence with a linear ease. Use TweenManager::CreateSequence to create one.
    Sequence() : Tween(0) { SetEase(Ease::Linear); }

    // Places `tween` at the end of the timeline.
    Sequence& Append(std::shared_ptr<Tween> tween);
    // Places `tween` at the same time as the tween placed last (the start when there is none).
    Sequence& Join(std::shared_ptr<Tween> tween);
    // Places `tween` at `at` seconds (negative counts as 0); the timeline grows to hold it.
    Sequence& Insert(double at, std::shared_ptr<Tween> tween);
    // Places `tween` at the start, moving everything else later by its length.
    Sequence& Prepend(std::shared_ptr<Tween> tween);
    // Adds `seconds` of nothing at the end of the timeline.
    Sequence& AppendInterval(double seconds);
    // Adds `seconds` of nothing at the start, moving everything else later.
    Sequence& PrependInterval(double seconds);
    // Runs `callback` when the timeline reaches its current end.
    Sequence& AppendCallback(Callback callback);
    // Runs `callback` when the timeline reaches `at` seconds.
    Sequence& InsertCallback(double at, Callback callback);

    // The same, for a tween reached through a chain of settings (t.To(...)->SetEase(...)).
    Sequence& Append(Tween& tween) { return Append(tween.shared_from_this()); }
    Sequence& Join(Tween& tween) { return Join(tween.shared_from_this()); }
    Sequence& Insert(double at, Tween& tween) { return Insert(at, tween.shared_from_this()); }
    Sequence& Prepend(Tween& tween) { return Prepend(tween.shared_from_this()); }

    // Number of tweens and callbacks placed.
    std::size_t Count() const { return _items.size(); }
    bool ReferencesTarget(const void* target) const override;

protected:
    void Startup() override;
    void Render(double position, int loopIndex, bool events) override;
    void Killed(bool callbacks) override;

private:
    struct Item {
        double start;
        std::shared_ptr<Tween> tween;  // null for a callback
        Callback callback;
        double End() const { return start + (tween ? tween->FullDuration() : 0); }
    };

    void Validate(const std::shared_ptr<Tween>& tween) const;
    void Place(double at, std::shared_ptr<Tween> tween);
    void RequireEditable() const;
    void Shift(double seconds);

    std::vector<Item> _items;
    std::vector<std::size_t> _forward;   // items by start time
    std::vector<std::size_t> _backward;  // items by end time, latest first
    double _lastStart = 0;
    double _position = -1;  // timeline position last shown; -1 before the start
};

}  // namespace engine
