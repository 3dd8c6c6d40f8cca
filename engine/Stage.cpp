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

void Stage::Step(double deltaTime) {
    ++_frames;
    struct Entry {
        Component* component;
        std::weak_ptr<char> life;
    };
    std::vector<Entry> running;
    _root->Visit([&](DisplayObject& object) {
        if (!object.ActiveSelf()) return false;
        for (auto& c : object.Components())
            if (c->_running) running.push_back({c.get(), c->_life});
        return true;
    });
    // A component is checked again before each call: an earlier callback may have stopped or freed it.
    for (auto& e : running)
        if (!e.life.expired() && e.component->_running && !e.component->_started) e.component->RunStart();
    for (auto& e : running)
        if (!e.life.expired() && e.component->_running && e.component->_started) e.component->Update(deltaTime);
}

}  // namespace engine
