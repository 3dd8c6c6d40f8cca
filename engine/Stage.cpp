#include "engine/Stage.h"

#include <algorithm>
#include <variant>

namespace engine {

Stage::Stage(int width, int height)
    : _root(std::make_unique<DisplayObject>("Stage")), _input(*this), _width(std::max(width, 1)), _height(std::max(height, 1)) {
    _root->_stage = this;
    _canvas = &_root->AddComponent<Canvas>();
    _canvas->Apply(_width, _height);
}

Stage::~Stage() {
    _root->TearDown();
    DisplayObject::FlushDestroyed();
}

void Stage::SetKeyboard(std::unique_ptr<ScreenKeyboardService> keyboard) {
    _keyboard = keyboard ? std::move(keyboard) : std::make_unique<TextInputKeyboardService>();
}

void Stage::SetOutputSize(int width, int height) {
    _width = std::max(width, 1);
    _height = std::max(height, 1);
    _canvas->Apply(_width, _height);
}

glm::vec2 Stage::ScreenToCanvas(glm::vec2 screen) const {
    float scale = _canvas->Scale();
    return {screen.x / scale, (static_cast<float>(_height) - screen.y) / scale};
}

glm::vec2 Stage::CanvasToScreen(glm::vec2 canvas) const {
    float scale = _canvas->Scale();
    return {canvas.x * scale, static_cast<float>(_height) - canvas.y * scale};
}

void Stage::Handle(const platform::Event& event) {
    if (auto* resized = std::get_if<platform::Resized>(&event)) {
        SetOutputSize(resized->Width, resized->Height);
        return;
    }
    _input.Handle(event);
}

void Stage::CollectRunning(DisplayObject& object) {
    if (!object.ActiveSelf()) return;
    for (auto& c : object.Components())
        if (c->_running && (!c->_started || c->_updates)) _running.push_back({c.get(), c->_life});
    for (std::size_t i = 0; i < object.ChildCount(); ++i) CollectRunning(object.Child(i));
}

void Stage::Step(double deltaTime) {
    ++_frames;
    // The running components are looked for again only when the tree changed shape (which is how
    // components start and stop running) or when some of them turned out to need no frame step.
    if (_prune || _runningRevision != DisplayObject::TreeRevision() || !_runningKnown) {
        _running.clear();
        CollectRunning(*_root);
        _runningRevision = DisplayObject::TreeRevision();
        _runningKnown = true;
        _prune = false;
    }
    // A component is checked again before each call: an earlier callback may have stopped or freed it.
    for (const Running& e : _running)
        if (!e.Life.expired() && e.Item->_running && !e.Item->_started) e.Item->RunStart();
    for (const Running& e : _running) {
        if (e.Life.expired() || !e.Item->_running || !e.Item->_started) continue;
        if (e.Item->_updates) e.Item->Update(deltaTime);
        if (!e.Item->_updates) _prune = true;
    }
}

}  // namespace engine
