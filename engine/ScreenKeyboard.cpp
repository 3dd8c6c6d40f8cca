#include "engine/ScreenKeyboard.h"

#include <algorithm>
#include <utility>

#include "base/Exceptions.h"
#include "engine/InputField.h"
#include "engine/Stage.h"

namespace engine {

namespace {

// A keyboard typing into one input field.
class FieldKeyboard : public ScreenKeyboard {
public:
    FieldKeyboard(InputField& field, std::string text)
        : _field(&field), _fieldLife(field.Liveness()), _text(std::move(text)) {}

    std::string Text() const override { return _text; }
    ScreenKeyboardStatus Status() const override { return _status; }

    void Close() override {
        if (_status != ScreenKeyboardStatus::Visible) return;
        _status = ScreenKeyboardStatus::LostFocus;
        // The field gives the focus up; its end-of-edit event finds this keyboard already ended.
        if (!_fieldLife.expired() && _field->IsFocused()) _field->Owner().GetStage()->Input().ClearFocus();
    }

    // The field's text changed while the keyboard is open.
    void Typed(const std::string& text) {
        if (_status == ScreenKeyboardStatus::Visible) _text = text;
    }
    // The field ended the edit with `status` and `text`.
    void End(ScreenKeyboardStatus status, const std::string& text) {
        if (_status != ScreenKeyboardStatus::Visible) return;
        _text = text;
        _status = status;
    }

private:
    InputField* _field;
    std::weak_ptr<char> _fieldLife;
    std::string _text;
    ScreenKeyboardStatus _status = ScreenKeyboardStatus::Visible;
};

}  // namespace

// The field's events go to whichever keyboard serves the field now. The listeners stay on the field
// for its life (an event slot cannot drop one listener), so a field is hooked only once.
struct TextInputKeyboardService::Hook {
    InputField* Field = nullptr;
    std::weak_ptr<char> FieldLife;
    std::weak_ptr<FieldKeyboard> Current;
};

std::shared_ptr<ScreenKeyboard> TextInputKeyboardService::Open(std::string text, ScreenKeyboardOptions options) {
    if (!options.Field) throw base::ArgumentException("The keyboard needs an input field to type into");
    if (auto open = _open.lock()) open->Close();
    _hooks.erase(std::remove_if(_hooks.begin(), _hooks.end(), [](const auto& h) { return h->FieldLife.expired(); }),
                 _hooks.end());

    InputField& field = *options.Field;
    auto found = std::find_if(_hooks.begin(), _hooks.end(), [&](const auto& h) { return h->Field == &field; });
    std::shared_ptr<Hook> hook;
    if (found != _hooks.end()) {
        hook = *found;
    } else {
        hook = std::make_shared<Hook>();
        hook->Field = &field;
        hook->FieldLife = field.Liveness();
        std::weak_ptr<Hook> weak = hook;
        auto forward = [weak](auto call) {
            return [weak, call](const HandlerCall& event) {
                if (auto h = weak.lock())
                    if (auto keyboard = h->Current.lock()) call(*keyboard, event.Text);
            };
        };
        field.OnValueChanged.AddListener(forward([](FieldKeyboard& k, const std::string& t) { k.Typed(t); }));
        field.OnDone.AddListener(
            forward([](FieldKeyboard& k, const std::string& t) { k.End(ScreenKeyboardStatus::Done, t); }));
        field.OnCancel.AddListener(
            forward([](FieldKeyboard& k, const std::string& t) { k.End(ScreenKeyboardStatus::Canceled, t); }));
        field.OnEndEdit.AddListener(
            forward([](FieldKeyboard& k, const std::string& t) { k.End(ScreenKeyboardStatus::LostFocus, t); }));
        _hooks.push_back(hook);
    }

    // The field may still hold the focus from an earlier edit: the new keyboard starts afresh.
    if (field.IsFocused()) field.Owner().GetStage()->Input().ClearFocus();
    if (options.CharacterLimit > 0) field.CharacterLimit = options.CharacterLimit;
    field.SetText(std::move(text));
    auto keyboard = std::make_shared<FieldKeyboard>(field, field.GetText());
    hook->Current = keyboard;
    _open = keyboard;
    field.Focus();
    if (!field.IsFocused()) keyboard->End(ScreenKeyboardStatus::LostFocus, field.GetText());
    return keyboard;
}

}  // namespace engine
