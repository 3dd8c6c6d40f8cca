#pragma once
// A one-line text entry (the game's on-screen keyboard): takes the keyboard focus on a tap,
// edits its text from typed text and Backspace, ends with Return (done), Escape (cancel) or a tap
// elsewhere (focus lost). It shows its text, or the placeholder when empty, on the Text of a child.

#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/EventSlot.h"
#include "engine/InputRouter.h"
#include "engine/PointerEvents.h"

namespace engine {

class InputField : public ComponentOf<InputField>, public IPointerClickHandler, public IKeyboardHandler {
public:
    std::string_view TypeName() const override { return "InputField"; }

    // Maximum number of characters (code points); 0 for no limit.
    int CharacterLimit = 0;
    // Whether the field takes input.
    bool Interactable = true;
    // Shown when the text is empty.
    std::string Placeholder;
    // The object whose Text shows the content (null: none).
    DisplayObject* TextObject = nullptr;
    // The object whose Text shows the placeholder (null: the content text shows it instead).
    DisplayObject* PlaceholderObject = nullptr;

    // Every change of the text, with the new text.
    EventSlot OnValueChanged;
    // Return pressed while focused, with the text.
    EventSlot OnDone;
    // Escape pressed while focused: the text is back to what it was when focus was taken.
    EventSlot OnCancel;
    // Focus lost by a tap elsewhere (or ClearFocus), with the text.
    EventSlot OnEndEdit;

    // The text.
    const std::string& GetText() const { return _text; }
    // Replaces the text (cut to the limit) and shows it; OnValueChanged runs when it changed.
    void SetText(std::string text);
    // Takes the keyboard focus.
    void Focus();
    // Whether it holds the keyboard focus.
    bool IsFocused() const;

    void RemapReferences(const CloneMap& map) override;
    void OnPointerClick(PointerEvent& event) override;
    void OnTextInput(const std::string& text) override;
    void OnKeyDown(const platform::KeyEvent& key) override;
    void OnFocusLost() override;

protected:
    void OnEnable() override { Show(); }
    void OnDisable() override;

private:
    void Show();
    void EndFocus();
    std::string _text;
    std::string _textAtFocus;
    bool _ending = false;
};

// Number of UTF-8 code points in `text`.
std::size_t CountCodePoints(std::string_view text);

}  // namespace engine
