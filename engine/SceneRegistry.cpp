/*
 * Fills a registry with readers that turn the JSON of one component into a component on a scene
 * object. A reader asks for its properties through Props, which checks types, supplies fallbacks
 * and remembers the names, so that leftover names can be refused at the end. Handler names and
 * object paths cannot be resolved while the tree is still being read, so they are queued in the
 * SceneReadContext with pointers into the new component. That component must therefore stay in
 * place until the queues have been worked through. Bad values are reported by throwing a
 * FormatException that names the place.
 */
#include "engine/SceneRegistry.h"

#include <set>

#include "engine/AspectRatioFitter.h"
#include "engine/ScaleFitter.h"
#include "engine/AudioSource.h"
#include "engine/Button.h"
#include "engine/Camera3D.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/RectMask.h"
#include "engine/RichText.h"
#include "engine/ScrollView.h"
#include "engine/Sprite3D.h"
#include "engine/Text.h"
#include "engine/Transform3D.h"

namespace engine {

using Json = nlohmann::ordered_json;

// Queues the binding without looking the name up, so a misspelt handler passes here. The bare
// string form leaves the argument empty, which is kept distinct from an "arg" of 0.
void SceneReadContext::BindHandler(EventSlot& slot, const Json& value, const std::string& where) {
    if (value.is_string()) {
        Handlers.push_back({&slot, value.get<std::string>(), std::nullopt, where});
    } else if (value.is_object() && value.contains("handler") && value["handler"].is_string()) {
        std::optional<int> argument;
        if (value.contains("arg")) {
            // A number written as 3.0 is a floating-point value in JSON terms and is refused; 3 is
            // accepted.
            if (!value["arg"].is_number_integer()) throw base::FormatException(where + ": \"arg\" must be an integer");
            argument = value["arg"].get<int>();
        }
        Handlers.push_back({&slot, value["handler"].get<std::string>(), argument, where});
    } else {
        throw base::FormatException(where + ": expected a handler name or {\"handler\": name, \"arg\": n}");
    }
}

void SceneReadContext::BindObject(DisplayObject*& target, const Json& value, const std::string& where) {
    if (!value.is_string()) throw base::FormatException(where + ": expected a path");
    auto path = value.get<std::string>();
    // The closure copies the path and the message prefix but holds the context and the target
    // pointer by address, so neither may move before it runs. Root is read when it runs, not now.
    References.push_back([this, &target, path, where]() -> std::string {
        // The target is overwritten even when the lookup fails, and is null then.
        target = ResolveScenePath(*Root, path);
        return target ? std::string() : where + ": no object at path '" + path + "'";
    });
}

namespace {

// Typed, checked access to one component's properties; unknown names are refused at the end.
class Props {
public:
    // The JSON is held by reference, so it must outlive this object.
    Props(const Json& json, std::string where) : _json(json), _where(std::move(where)) {}

    const Json* Raw(const char* name) {
        // The name is recorded even when the property is missing. Reading a property outside this
        // method would make Finish report it as unknown.
        _used.insert(name);
        auto it = _json.find(name);
        // An explicit null in the asset counts as present, so it fails the caller's type check
        // instead of giving the fallback.
        return it == _json.end() ? nullptr : &*it;
    }
    // Being noreturn matters to the callers: they go on to use the value after a failed check
    // without a return of their own.
    [[noreturn]] void Fail(const char* name, const std::string& problem) const {
        throw base::FormatException(_where + ": \"" + name + "\" " + problem);
    }
    float Number(const char* name, float fallback) {
        auto* v = Raw(name);
        if (!v) return fallback;
        // Integers pass as well, so 1 and 1.0 are both fine here, unlike in Int.
        if (!v->is_number()) Fail(name, "must be a number");
        return v->get<float>();
    }
    int Int(const char* name, int fallback) {
        auto* v = Raw(name);
        if (!v) return fallback;
        if (!v->is_number_integer()) Fail(name, "must be an integer");
        return v->get<int>();
    }
    bool Bool(const char* name, bool fallback) {
        auto* v = Raw(name);
        if (!v) return fallback;
        if (!v->is_boolean()) Fail(name, "must be true or false");
        return v->get<bool>();
    }
    std::string String(const char* name, std::string fallback) {
        auto* v = Raw(name);
        if (!v) return fallback;
        if (!v->is_string()) Fail(name, "must be a string");
        return v->get<std::string>();
    }
    template <int N>
    glm::vec<N, float> Vector(const char* name, glm::vec<N, float> fallback) {
        auto* v = Raw(name);
        if (!v) return fallback;
        // The length must match exactly: with N = 4, [8, 8, 8, 8] is read and [8, 8] is refused
        // rather than padded.
        if (!v->is_array() || v->size() != N) Fail(name, "must be an array of " + std::to_string(N) + " numbers");
        glm::vec<N, float> out;
        for (int i = 0; i < N; ++i) {
            if (!(*v)[static_cast<std::size_t>(i)].is_number()) Fail(name, "must hold numbers only");
            out[i] = (*v)[static_cast<std::size_t>(i)].template get<float>();
        }
        return out;
    }
    Color ColorValue(const char* name, Color fallback) {
        auto* v = Raw(name);
        if (!v) return fallback;
        if (!v->is_string()) Fail(name, "must be a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        auto c = ParseHexColor(v->get<std::string>());
        // Fail throws, so the optional is known to hold a colour when it is dereferenced below.
        if (!c) Fail(name, "must be a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        return *c;
    }
    template <class E>
    E Enum(const char* name, const std::map<std::string, E>& values, E fallback) {
        auto* v = Raw(name);
        if (!v) return fallback;
        // The list is built up front because both failures below quote it. It follows the map's
        // sorted order, for example "Simple, Sliced".
        std::string options;
        for (auto& [key, value] : values) options += (options.empty() ? "" : ", ") + key;
        if (!v->is_string()) Fail(name, "must be one of " + options);
        // The match is exact, including case: "simple" does not find "Simple".
        auto it = values.find(v->get<std::string>());
        if (it == values.end()) Fail(name, "must be one of " + options);
        return it->second;
    }
    // A missing property queues nothing and leaves the slot as it was.
    void Handler(const char* name, EventSlot& slot, SceneReadContext& context) {
        if (auto* v = Raw(name)) context.BindHandler(slot, *v, _where + " \"" + name + "\"");
    }
    // A missing property leaves the target at its initial value. One that is present is still
    // unresolved when this returns, so a reader cannot test the target.
    void Object(const char* name, DisplayObject*& target, SceneReadContext& context) {
        if (auto* v = Raw(name)) context.BindObject(target, *v, _where + " \"" + name + "\"");
    }
    // Must run after the last property has been asked for, since any name not recorded by then is
    // refused: "colour" on an Image throws instead of being silently ignored. "type" is let
    // through because no reader asks for it.
    void Finish() const {
        for (auto& [key, value] : _json.items())
            if (key != "type" && !_used.count(key)) throw base::FormatException(_where + ": unknown property \"" + key + "\"");
    }
    const std::string& Where() const { return _where; }

private:
    const Json& _json;
    std::string _where;
    // Names asked for so far, whether or not the asset has them.
    std::set<std::string> _used;
};

// The properties shared by Image, RawImage and Text. Passing the current value as the fallback
// keeps whatever default the concrete type has set.
void ReadGraphic(Graphic& g, Props& p) {
    g.Tint = p.ColorValue("color", g.Tint);
    g.RaycastTarget = p.Bool("raycastTarget", g.RaycastTarget);
}

// The keys are the exact spellings that the "alignment" property accepts, and they also appear in
// its error message.
const std::map<std::string, TextAlignment> kAlignments = {
    {"UpperLeft", TextAlignment::UpperLeft},   {"UpperCenter", TextAlignment::UpperCenter},
    {"UpperRight", TextAlignment::UpperRight}, {"MiddleLeft", TextAlignment::MiddleLeft},
    {"MiddleCenter", TextAlignment::MiddleCenter}, {"MiddleRight", TextAlignment::MiddleRight},
    {"LowerLeft", TextAlignment::LowerLeft},   {"LowerCenter", TextAlignment::LowerCenter},
    {"LowerRight", TextAlignment::LowerRight}};

// Component readers hold pointers into the component while the tree is read, so they construct
// the component in place on the object (the object is detached: nothing runs yet).
template <class T, class F>
SceneRegistry::ComponentReader InPlace(const char* type, F read) {
    // The reader outlives this call and keeps `type` as a bare pointer, so it must be given a
    // string literal or something that lives as long.
    return [type, read](DisplayObject& object, const Json& json, SceneReadContext& context) {
        // The object's path and the component type start each error message, so a bad value can be
        // traced to its place in the tree.
        Props p(json, object.Path() + " " + type);
        T& component = object.AddComponent<T>();
        read(component, p, context);
        p.Finish();
    };
}

}  // namespace

// Each reader follows one pattern: a fallback of c.X keeps the component's own default, while a
// literal fallback overrides it for components read from an asset. Range checks work on the stored
// values and name the property at fault.
SceneRegistry::SceneRegistry() {
    RegisterComponent("Image", InPlace<Image>("Image", [](Image& c, Props& p, SceneReadContext&) {
        ReadGraphic(c, p);
        c.Sprite = p.String("sprite", "");
        c.Type = p.Enum<Image::DrawType>("imageType", {{"Simple", Image::DrawType::Simple}, {"Sliced", Image::DrawType::Sliced}}, c.Type);
        c.PreserveAspect = p.Bool("preserveAspect", false);
        c.Border = p.Vector<4>("border", c.Border);
        c.PixelsPerUnit = p.Number("pixelsPerUnit", 1);
    }));
    RegisterComponent("RawImage", InPlace<RawImage>("RawImage", [](RawImage& c, Props& p, SceneReadContext&) {
        ReadGraphic(c, p);
        c.UvRect = p.Vector<4>("uvRect", c.UvRect);
    }));
    RegisterComponent("Text", InPlace<Text>("Text", [](Text& c, Props& p, SceneReadContext&) {
        ReadGraphic(c, p);
        c.String = p.String("text", "");
        c.FontSize = p.Int("fontSize", c.FontSize);
        c.Bold = p.Bool("bold", false);
        c.Alignment = p.Enum("alignment", kAlignments, c.Alignment);
        c.Wrap = p.Bool("wrap", c.Wrap);
        c.RichText = p.Bool("richText", c.RichText);
        c.BestFit = p.Bool("bestFit", false);
        c.BestFitMinSize = p.Int("bestFitMinSize", c.BestFitMinSize);
        c.LineSpacing = p.Number("lineSpacing", 1);
        // Checked after the read, so it covers the fallback as well as an authored size.
        if (c.FontSize <= 0) p.Fail("fontSize", "must be above 0");
    }));
    RegisterComponent("Outline", InPlace<Outline>("Outline", [](Outline& c, Props& p, SceneReadContext&) {
        c.EffectColor = p.ColorValue("color", c.EffectColor);
        c.EffectDistance = p.Vector<2>("distance", c.EffectDistance);
    }));
    RegisterComponent("Button", InPlace<Button>("Button", [](Button& c, Props& p, SceneReadContext& context) {
        c.Interactable = p.Bool("interactable", true);
        c.NormalColor = p.ColorValue("normalColor", c.NormalColor);
        c.PressedColor = p.ColorValue("pressedColor", c.PressedColor);
        c.DisabledColor = p.ColorValue("disabledColor", c.DisabledColor);
        // The address of the slot is queued, which is why the component has to be built on the
        // object itself and not in a temporary that is moved there.
        p.Handler("onClick", c.OnClick, context);
    }));
    RegisterComponent("EventTrigger", InPlace<EventTrigger>("EventTrigger", [](EventTrigger& c, Props& p, SceneReadContext& context) {
        p.Handler("onPointerDown", c.PointerDown, context);
        p.Handler("onPointerUp", c.PointerUp, context);
        // This slot is separate from Button's OnClick, though both use the property name
        // "onClick"; each component binds only its own.
        p.Handler("onClick", c.Click, context);
        p.Handler("onBeginDrag", c.BeginDrag, context);
        p.Handler("onDrag", c.Drag, context);
        p.Handler("onEndDrag", c.EndDrag, context);
        p.Handler("onScroll", c.Scroll, context);
    }));
    RegisterComponent("InputField", InPlace<InputField>("InputField", [](InputField& c, Props& p, SceneReadContext& context) {
        c.CharacterLimit = p.Int("characterLimit", 0);
        c.Interactable = p.Bool("interactable", true);
        c.Placeholder = p.String("placeholder", "");
        // The handlers below are merely queued during the read, so setting the starting text here
        // cannot call a handler named in this asset.
        c.SetText(p.String("text", ""));
        p.Object("textObject", c.TextObject, context);
        p.Object("placeholderObject", c.PlaceholderObject, context);
        p.Handler("onValueChanged", c.OnValueChanged, context);
        p.Handler("onDone", c.OnDone, context);
        p.Handler("onCancel", c.OnCancel, context);
        p.Handler("onEndEdit", c.OnEndEdit, context);
        if (c.CharacterLimit < 0) p.Fail("characterLimit", "must not be negative");
    }));
    RegisterComponent("ScrollView", InPlace<ScrollView>("ScrollView", [](ScrollView& c, Props& p, SceneReadContext& context) {
        // Both targets stay unresolved until the queued references run, so a wrong path is
        // reported then and not by this reader.
        p.Object("content", c.Content, context);
        p.Object("viewport", c.Viewport, context);
        c.Horizontal = p.Bool("horizontal", false);
        // An asset that names neither direction gets a view that scrolls vertically only.
        c.Vertical = p.Bool("vertical", true);
        c.MovementType = p.Enum<ScrollView::Movement>("movementType",
                                                      {{"Elastic", ScrollView::Movement::Elastic},
                                                       {"Clamped", ScrollView::Movement::Clamped},
                                                       {"Unrestricted", ScrollView::Movement::Unrestricted}},
                                                      c.MovementType);
        c.Elasticity = p.Number("elasticity", c.Elasticity);
        c.Inertia = p.Bool("inertia", true);
        c.DecelerationRate = p.Number("decelerationRate", c.DecelerationRate);
        // Object says nothing about a missing property, and c.Content is not resolved yet, so
        // presence is tested on the JSON. Asking for the name a second time does no harm, as it is
        // recorded in a set.
        if (!p.Raw("content")) p.Fail("content", "is required");
    }));
    RegisterComponent("CanvasGroup", InPlace<CanvasGroup>("CanvasGroup", [](CanvasGroup& c, Props& p, SceneReadContext&) {
        c.Alpha = p.Number("alpha", 1);
        c.Interactable = p.Bool("interactable", true);
        c.BlocksRaycasts = p.Bool("blocksRaycasts", true);
        c.IgnoreParentGroups = p.Bool("ignoreParentGroups", false);
    }));
    RegisterComponent("AspectRatioFitter", InPlace<AspectRatioFitter>("AspectRatioFitter", [](AspectRatioFitter& c, Props& p, SceneReadContext&) {
        using M = AspectRatioFitter::Mode;
        c.AspectMode = p.Enum<M>("mode",
                                 {{"None", M::None}, {"WidthControlsHeight", M::WidthControlsHeight},
                                  {"HeightControlsWidth", M::HeightControlsWidth}, {"FitInParent", M::FitInParent},
                                  {"EnvelopeParent", M::EnvelopeParent}},
                                 M::None);
        c.AspectRatio = p.Number("aspectRatio", 1);
        // Zero is refused along with negative values.
        if (c.AspectRatio <= 0) p.Fail("aspectRatio", "must be above 0");
    }));
    RegisterComponent("ScaleFitter", InPlace<ScaleFitter>("ScaleFitter", [](ScaleFitter& c, Props& p, SceneReadContext&) {
        // These literals, not the initialisers in ScaleFitter, are what an asset gets when it
        // omits the property. They are equal now, so a change to one needs the same change to the
        // other.
        c.ReferenceWidth = p.Number("referenceWidth", 1080);
        c.MinimumHeight = p.Number("minimumHeight", 1600);
        // ScaleFitter::Apply returns without touching the object when either value is not
        // positive, so a bad number would show up only as a layout that is never fitted. Refusing
        // it here gives the asset's author a message instead.
        if (c.ReferenceWidth <= 0) p.Fail("referenceWidth", "must be above 0");
        if (c.MinimumHeight <= 0) p.Fail("minimumHeight", "must be above 0");
    }));
    RegisterComponent("AudioSource", InPlace<AudioSource>("AudioSource", [](AudioSource& c, Props& p, SceneReadContext&) {
        c.Clip = p.String("clip", "");
        c.Volume = p.Number("volume", 1);
        c.Loop = p.Bool("loop", false);
        c.PlayOnAwake = p.Bool("playOnAwake", false);
    }));
    // The reader takes no properties, so Finish refuses anything besides "type".
    RegisterComponent("RectMask", InPlace<RectMask>("RectMask", [](RectMask&, Props&, SceneReadContext&) {}));
    RegisterComponent("Transform3D", InPlace<Transform3D>("Transform3D", [](Transform3D& c, Props& p, SceneReadContext&) {
        c.LocalPosition = p.Vector<3>("position", c.LocalPosition);
        c.LocalEulerAngles = p.Vector<3>("rotation", c.LocalEulerAngles);
        // A vector is replaced as a whole: to change one axis the asset must still list all three
        // numbers.
        c.LocalScale = p.Vector<3>("scale", c.LocalScale);
    }));
    RegisterComponent("Camera3D", InPlace<Camera3D>("Camera3D", [](Camera3D& c, Props& p, SceneReadContext&) {
        c.FieldOfView = p.Number("fieldOfView", c.FieldOfView);
        c.Aspect = p.Number("aspect", c.Aspect);
        c.NearClip = p.Number("near", c.NearClip);
        c.FarClip = p.Number("far", c.FarClip);
        // Read as floats because Vector yields only those. Leaving the property out gives 0 by 0,
        // which passes the check below.
        const glm::vec2 target = p.Vector<2>("targetSize", {0, 0});
        // Both ends are allowed, 0 and 8192. The check comes before the casts, so the values are
        // known to fit an int.
        if (target.x < 0 || target.y < 0 || target.x > 8192 || target.y > 8192) p.Fail("targetSize", "must be 0 to 8192 pixels");
        // The cast drops any fraction: 512.9 becomes 512.
        c.TargetWidth = static_cast<int>(target.x);
        c.TargetHeight = static_cast<int>(target.y);
    }));
    RegisterComponent("Sprite3D", InPlace<Sprite3D>("Sprite3D", [](Sprite3D& c, Props& p, SceneReadContext&) {
        c.Sprite = p.String("sprite", "");
        c.Tint = p.ColorValue("color", c.Tint);
        c.Size = p.Vector<2>("size", c.Size);
        c.Label = p.String("label", "");
        c.LabelColor = p.ColorValue("labelColor", c.LabelColor);
        c.LabelHeight = p.Number("labelHeight", c.LabelHeight);
        c.LabelBold = p.Bool("labelBold", c.LabelBold);
        // Exactly 1 is accepted, 0 is not.
        if (c.LabelHeight <= 0 || c.LabelHeight > 1) p.Fail("labelHeight", "must be above 0 and at most 1");
    }));
    RegisterComponent("QuadCollider", InPlace<QuadCollider>("QuadCollider", [](QuadCollider& c, Props& p, SceneReadContext&) {
        // Sprite3D reads a "size" of its own, so giving one to the sprite in an asset does not set
        // this one.
        c.Size = p.Vector<2>("size", c.Size);
    }));
}

SceneRegistry& SceneRegistry::Global() {
    // Built on the first call, so code that registers scenes during static initialisation finds a
    // finished registry whatever order the source files are initialised in.
    static SceneRegistry registry;
    return registry;
}

const SceneClass* SceneRegistry::FindScene(std::string_view name) const {
    auto it = _scenes.find(name);
    // The record is owned through a unique_ptr, so the result stays valid while other names are
    // registered. Registering the same name again destroys it.
    return it == _scenes.end() ? nullptr : it->second.get();
}

const SceneRegistry::ComponentReader* SceneRegistry::FindComponent(std::string_view type) const {
    auto it = _components.find(type);
    // Points into the map's own entry. Adding other types leaves it valid, and registering this
    // type again changes the reader behind the same pointer.
    return it == _components.end() ? nullptr : &it->second;
}

}  // namespace engine
