/*
 * Edits one line of UTF-8 text while its component holds the stage's keyboard focus, which the
 * input router keeps. Typed text, Backspace and Escape all go through SetText, which applies the
 * limit, refreshes the shown text and then reports a change. Return and Escape end the focus
 * through EndFocus, whose flag keeps that loss from also being reported as OnEndEdit.
 */
#include "engine/InputField.h"

#include "engine/DisplayObject.h"
#include "engine/Stage.h"
#include "engine/Text.h"

namespace engine {

// Counts the bytes that are not continuation bytes (10xxxxxx): "é" is C3 A9 and counts once.
std::size_t CountCodePoints(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

namespace {
// `text` cut to at most `limit` code points (0 keeps it whole).
std::string CutToLimit(std::string text, int limit) {
    if (limit <= 0) return text;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Cuts only where the next code point starts, so none is split: "aéb" with a limit of
            // 2 keeps three bytes.
            if (count == static_cast<std::size_t>(limit)) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}
}  // namespace

void InputField::RemapReferences(const CloneMap& map) {
    TextObject = map.Map(TextObject);
    PlaceholderObject = map.Map(PlaceholderObject);
    for (auto* slot : {&OnValueChanged, &OnDone, &OnCancel, &OnEndEdit}) slot->Remap(map);
}

void InputField::SetText(std::string text) {
    text = CutToLimit(std::move(text), CharacterLimit);
    if (text == _text) {
        Show();
        return;
    }
    _text = std::move(text);
    Show();
    OnValueChanged.Invoke({nullptr, std::nullopt, _text});
}

void InputField::Show() {
    Text* content = TextObject ? TextObject->GetComponent<Text>() : nullptr;
    Text* placeholder = PlaceholderObject ? PlaceholderObject->GetComponent<Text>() : nullptr;
    if (placeholder) {
        placeholder->Owner().SetActive(_text.empty());
        placeholder->String = Placeholder;
        if (content) content->String = _text;
    } else if (content) {
        // Without a placeholder object the content text serves for both, and an empty field goes
        // blank once focused.
        content->String = _text.empty() && !IsFocused() ? Placeholder : _text;
    }
}

void InputField::Focus() {
    if (!Interactable || !IsActiveAndEnabled()) return;
    Stage* stage = Owner().GetStage();
    if (!stage || IsFocused()) return;
    _textAtFocus = _text;
    stage->Input().SetFocus(this);
    Show();
}

bool InputField::IsFocused() const {
    // While EndFocus runs the field already counts as unfocused.
    Stage* stage = _ending ? nullptr : Owner().GetStage();
    return stage && stage->Input().Focused() == this;
}

void InputField::OnPointerClick(PointerEvent&) { Focus(); }

void InputField::OnTextInput(const std::string& text) {
    // Line breaks never enter a one-line field.
    std::string clean;
    for (char c : text)
        if (c != '\n' && c != '\r') clean += c;
    SetText(_text + clean);
}

void InputField::OnKeyDown(const platform::KeyEvent& key) {
    using platform::Key;
    if (key.Code == Key::Backspace) {
        if (_text.empty()) return;
        std::size_t cut = _text.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(_text[cut]) & 0xC0) == 0x80) --cut;
        SetText(_text.substr(0, cut));
    } else if (key.Code == Key::Return && !key.Repeat) {
        // The focus ends first, so an OnDone handler finds the field unfocused and may focus it
        // again.
        EndFocus();
        OnDone.Invoke({nullptr, std::nullopt, _text});
    } else if (key.Code == Key::Escape && !key.Repeat) {
        EndFocus();
        // Restoring the text runs OnValueChanged before OnCancel if the text had been edited.
        SetText(_textAtFocus);
        OnCancel.Invoke({nullptr, std::nullopt, _text});
    }
}

void InputField::EndFocus() {
    _ending = true;
    if (Stage* stage = Owner().GetStage()) stage->Input().ClearFocus();
    _ending = false;
    Show();
}

void InputField::OnFocusLost() {
    if (_ending) return;
    Show();
    OnEndEdit.Invoke({nullptr, std::nullopt, _text});
}

void InputField::OnDisable() {
    if (IsFocused()) Owner().GetStage()->Input().ClearFocus();
}

}  // namespace engine
