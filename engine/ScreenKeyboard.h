#pragma once
// The on-screen keyboard as screens use it: Open answers a keyboard whose text and status the
// screen follows until the player is done, cancels or leaves it. Each stage has one keyboard
// service (Stage::Keyboard); a platform with a keyboard of its own installs its service there and
// the screens stay as they are. The built-in service types into an input field through the stage's
// keyboard focus; the focus switches the platform's text input on, which on a phone raises the
// system keyboard.

#include <memory>
#include <string>
#include <vector>

namespace engine {

class InputField;

// Where an opened keyboard stands.
enum class ScreenKeyboardStatus {
    Visible,    // open, taking text
    Done,       // the player confirmed the text (Return)
    Canceled,   // the player backed out (Escape, the back key)
    LostFocus,  // closed by a press elsewhere or by Close
};

// What a keyboard is opened for.
struct ScreenKeyboardOptions {
    // The field that shows the text being typed; presses outside it end the keyboard. The built-in
    // keyboard needs one; a platform keyboard may show the text itself and only mirror it here.
    InputField* Field = nullptr;
    // Most characters (code points) the text may hold; 0 keeps the field's own limit.
    int CharacterLimit = 0;
};

// One opened keyboard; the opener holds it while it waits for an end.
class ScreenKeyboard {
public:
    virtual ~ScreenKeyboard() = default;
    // The text typed so far; after a cancel, the text the keyboard was opened with.
    virtual std::string Text() const = 0;
    // Where the keyboard stands; once it left Visible it never changes again.
    virtual ScreenKeyboardStatus Status() const = 0;
    // Whether it is still taking text.
    bool IsVisible() const { return Status() == ScreenKeyboardStatus::Visible; }
    // Closes a visible keyboard, which then ends as LostFocus; nothing happens once it has ended.
    virtual void Close() = 0;
};

// Opens keyboards.
class ScreenKeyboardService {
public:
    virtual ~ScreenKeyboardService() = default;
    // Opens a keyboard holding `text`; a keyboard of this service still visible is closed first.
    // Throws base::ArgumentException when the service needs options.Field and none is given.
    virtual std::shared_ptr<ScreenKeyboard> Open(std::string text, ScreenKeyboardOptions options = {}) = 0;
};

// The keyboard of desktop and headless runs: the field takes the keyboard focus and typed text
// edits it (Backspace removes the last character); Return ends Done, Escape Canceled (the field's
// text goes back to the opening text) and a press outside the field LostFocus. A field that cannot
// take the focus (inactive, not interactable, not on a stage) ends LostFocus at once.
class TextInputKeyboardService : public ScreenKeyboardService {
public:
    std::shared_ptr<ScreenKeyboard> Open(std::string text, ScreenKeyboardOptions options = {}) override;

private:
    struct Hook;  // a field's listeners, set up once per field
    std::vector<std::shared_ptr<Hook>> _hooks;
    std::weak_ptr<ScreenKeyboard> _open;
};

}  // namespace engine
