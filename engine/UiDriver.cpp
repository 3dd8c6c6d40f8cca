/*
 * Plays a user against a frame loop: input is posted as events and frames are then run so that the
 * loop handles them. Names are resolved by Find at the moment of each call, and Require,
 * ScreenCenter, Tap, Drag and ReadText build on it. Taps and drags turn a name into a screen point
 * once and work with that point from then on. The stage is asked from the loop at each use, so it
 * may be attached after the driver is made.
 */
#include "engine/UiDriver.h"

#include "base/Exceptions.h"
#include "engine/Button.h"
#include "engine/FrameLoop.h"
#include "engine/InputField.h"
#include "engine/SceneBehaviour.h"
#include "engine/Text.h"

namespace engine {

namespace {
// Looks at the Button's click first, then at the click, down and up slots of an EventTrigger on
// the same object.
bool BoundTo(const DisplayObject& object, std::string_view handler) {
    if (auto* button = object.GetComponent<Button>(); button && button->OnClick.IsBoundTo(handler)) return true;
    if (auto* trigger = object.GetComponent<EventTrigger>())
        for (auto* slot : {&trigger->Click, &trigger->PointerDown, &trigger->PointerUp})
            if (slot->IsBoundTo(handler)) return true;
    return false;
}

// The first object (active ones preferred) that `match` accepts.
DisplayObject* Search(DisplayObject& root, const std::function<bool(DisplayObject&)>& match) {
    DisplayObject* inactive = nullptr;
    DisplayObject* found = nullptr;
    root.Visit([&](DisplayObject& o) {
        // Once an active match is known, later calls answer false without running `match`, so the
        // first one stays the result.
        if (found) return false;
        if (match(o)) {
            if (o.ActiveInHierarchy()) found = &o;
            else if (!inactive) inactive = &o;
        }
        return true;
    });
    return found ? found : inactive;
}
}  // namespace

// _loop refers to what _ownLoop holds, so _ownLoop must stay declared before it in the class.
UiDriver::UiDriver(Stage& stage)
    : _ownLoop(std::make_unique<FrameLoop>(FrameLoop::Parts{.Stage = &stage})), _loop(*_ownLoop) {}

// _ownLoop stays empty here; the caller's loop must outlive the driver.
UiDriver::UiDriver(FrameLoop& loop) : _loop(loop) {}

// Defined here because the header only forward-declares FrameLoop, and destroying the unique_ptr
// needs the full type.
UiDriver::~UiDriver() = default;

Stage& UiDriver::GetStage() const {
    Stage* stage = _loop.GetStage();
    if (!stage) throw base::InvalidOperationException("The UI driver's frame loop has no stage");
    return *stage;
}

void UiDriver::Send(platform::Event event) { _loop.Post(std::move(event)); }

void UiDriver::Frames(int count) { _loop.RunFrames(count); }

namespace {
// Clock readings are sums of frame steps: a wait of whole steps must not run one frame more for rounding.
constexpr double ClockSlack = 1e-9;
}  // namespace

double UiDriver::ClockSeconds() const { return _loop.Clock().RealTime(); }

void UiDriver::Seconds(double seconds) {
    // At 1/60 s per frame, 0.5 s is 30 frames, whose sum may fall a hair short of 0.5; without the
    // slack a 31st frame would run. Zero or negative seconds run none.
    const double end = ClockSeconds() + seconds - ClockSlack;
    while (ClockSeconds() < end) Frames(1);
}

bool UiDriver::RunUntil(const std::function<bool()>& reached, double seconds) {
    const double end = ClockSeconds() + seconds - ClockSlack;
    while (!reached() && ClockSeconds() < end) Frames(1);
    // The condition is asked again after the loop has stopped, so it should have no side effects
    // and should stay true once reached.
    return reached();
}

// Tries the forms in a fixed order: handler, scene field, path, plain name. The handler and path
// forms answer null when nothing fits, while a dotted name that matches no field is still tried as
// a plain object name.
DisplayObject* UiDriver::Find(std::string_view name) const {
    DisplayObject& root = GetStage().Root();
    if (name.empty()) return nullptr;
    if (name.front() == '@') {
        auto handler = name.substr(1);
        return Search(root, [&](DisplayObject& o) { return BoundTo(o, handler); });
    }
    // The target of a field or a path may sit in a hidden template while a live copy exists: the
    // first active target wins, else the first hidden one.
    DisplayObject* active = nullptr;
    DisplayObject* inactive = nullptr;
    auto consider = [&](DisplayObject* target) {
        if (!target) return;
        if (target->ActiveInHierarchy()) {
            if (!active) active = target;
        } else if (!inactive) {
            inactive = target;
        }
    };
    // The split is at the first dot: "A.B.C" means class "A" and field "B.C". A name that also has
    // a slash is left to the path search, so path parts may contain dots.
    if (auto dot = name.find('.'); dot != std::string_view::npos && name.find('/') == std::string_view::npos) {
        auto className = name.substr(0, dot), field = name.substr(dot + 1);
        root.Visit([&](DisplayObject& o) {
            for (auto* scene : o.GetComponents<SceneBehaviour>())
                if (scene->Class() && scene->Class()->Name == className) consider(scene->FieldObject(field));
            return !active;
        });
        if (active || inactive) return active ? active : inactive;
    }
    if (name.find('/') != std::string_view::npos) {
        root.Visit([&](DisplayObject& o) {
            // The path is tried from each visited object, so it need not start at the root.
            consider(o.Find(name, true));
            return !active;
        });
        return active ? active : inactive;
    }
    // The root itself is left out, even when its name fits.
    return Search(root, [&](DisplayObject& o) { return &o != &root && o.Name() == name; });
}

DisplayObject& UiDriver::Require(std::string_view name) const {
    auto* object = Find(name);
    if (!object) throw base::ArgumentException("No object '" + std::string(name) + "' on the stage");
    return *object;
}

// Uses the middle of the rectangle, not the object's origin, so the point does not depend on where
// the pivot lies.
glm::vec2 UiDriver::ScreenCenter(std::string_view name) const {
    auto& rect = Require(name).Rect();
    return GetStage().CanvasToScreen(rect.LocalToWorld(rect.LocalRect().Center()));
}

glm::vec4 UiDriver::ScreenBounds(std::string_view name) const {
    auto& rect = Require(name).Rect();
    const Rect local = rect.LocalRect();
    glm::vec2 low(0), high(0);
    // The first corner sets both limits; starting from (0, 0) would stretch the result to the
    // screen's origin. All four corners are needed because a rotated object may have its extremes
    // at any of them.
    bool first = true;
    for (const glm::vec2 corner : {local.Min(), local.Max(), glm::vec2(local.X, local.Y + local.Height),
                                   glm::vec2(local.X + local.Width, local.Y)}) {
        const glm::vec2 p = GetStage().CanvasToScreen(rect.LocalToWorld(corner));
        low = first ? p : glm::min(low, p);
        high = first ? p : glm::max(high, p);
        first = false;
    }
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

void UiDriver::Tap(std::string_view name) { TapAt(ScreenCenter(name)); }

// The frame between press and release lets the stage handle the press first. The release goes to
// the same point even if the object has moved meanwhile.
void UiDriver::TapAt(glm::vec2 p) {
    Send(platform::PointerDown{0, p.x, p.y});
    Frames(1);
    Send(platform::PointerUp{0, p.x, p.y});
    Frames(1);
}

void UiDriver::Drag(std::string_view name, glm::vec2 pixels, int steps) {
    glm::vec2 p = ScreenCenter(name);
    // With zero or fewer steps the loop would send no move at all, and the drag would be a press
    // and a distant release.
    steps = std::max(steps, 1);
    Send(platform::PointerDown{0, p.x, p.y});
    Frames(1);
    for (int i = 1; i <= steps; ++i) {
        // Measured from the start point so that rounding does not add up. For 100 pixels in 5
        // steps the moves land at 20, 40, 60, 80 and 100, and the release repeats 100. The whole
        // drag takes steps + 2 frames.
        glm::vec2 q = p + pixels * (static_cast<float>(i) / static_cast<float>(steps));
        Send(platform::PointerMove{0, q.x, q.y});
        Frames(1);
    }
    glm::vec2 end = p + pixels;
    Send(platform::PointerUp{0, end.x, end.y});
    Frames(1);
}

void UiDriver::Type(const std::string& text) {
    Send(platform::TextInput{text});
    Frames(1);
}

// Both events are posted before the one frame runs, unlike a tap, which gives press and release a
// frame each.
void UiDriver::Press(platform::Key key) {
    Send(platform::KeyEvent{key, 0, true, false});
    Send(platform::KeyEvent{key, 0, false, false});
    Frames(1);
}

std::string UiDriver::ReadText(std::string_view name) const {
    auto& object = Require(name);
    // An input field answers before any Text on or below the same object, so its own text is read
    // and not that of a label inside it.
    if (auto* field = object.GetComponent<InputField>()) return field->GetText();
    if (auto* text = object.GetComponent<Text>()) return text->String;
    if (auto* text = object.GetComponentInChildren<Text>(true)) return text->String;
    throw base::ArgumentException("'" + std::string(name) + "' shows no text");
}

// Uses Find and not Require, so a missing object answers false instead of throwing.
bool UiDriver::IsActive(std::string_view name) const {
    auto* object = Find(name);
    return object && object->ActiveInHierarchy();
}

}  // namespace engine
