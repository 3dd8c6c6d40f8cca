// The built-in on-screen keyboard driven by platform events only: typing, Backspace, Return,
// Escape, presses inside and outside its field, closing, reopening, and the platform's text input
// following the keyboard focus.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/ScreenKeyboard.h"
#include "engine/Stage.h"
#include "engine/Text.h"

using namespace engine;

namespace {

// Each test gets a fresh fixture: a stage with one input field and one other strip. Tests act
// through platform events and read the effect from the keyboard object, the field, the shown text
// and the recorded switches.
struct Keyboard : ::testing::Test {
    std::vector<bool> textInput;  // every switch of the platform's text input (outlives the stage)
    int backPresses = 0;
    Stage stage{1080, 1920};  // one pixel per canvas unit; pixel y = 1920 - canvas y
    InputField* field = nullptr;
    Text* shown = nullptr;

    Keyboard() {
        stage.Input().SetTextInputSwitch([this](bool on) { textInput.push_back(on); });
        stage.Input().SetBackHandler([this] { ++backPresses; });
        // The field: a full-width strip of canvas y 860..1060 (pixels 860..1060 too).
        field = &MakeStrip("Field", 960).AddComponent<InputField>();
        auto& label = field->Owner().AddChild("Text");
        shown = &label.AddComponent<Text>();
        // Ties the label to the field, which then writes its text there. The tests read it back
        // through shown.
        field->TextObject = &label;
        // Something else to press: canvas y 200..400 (pixels 1520..1720).
        MakeStrip("Elsewhere", 300);
        stage.RunFrame(1.0 / 60);
    }

    // The argument y is the middle of the strip. Anchors and pivot at the corner make the anchored
    // position the lower left corner, hence the 100 taken off, half of the height of 200. For y
    // 300 the strip covers 200 to 400.
    DisplayObject& MakeStrip(const std::string& name, float y) {
        auto& o = stage.Root().AddChild(name);
        o.Rect().SetAnchors({0, 0}, {0, 0});
        o.Rect().SetPivot({0, 0});
        o.Rect().SetAnchoredPosition({0, y - 100});
        o.Rect().SetSizeDelta({1080, 200});
        o.AddComponent<Image>();
        return o;
    }

    // The field and the limit travel together as the options. The default limit of 0 does not cut
    // the text that is typed.
    std::shared_ptr<ScreenKeyboard> Open(std::string text = "", int limit = 0) {
        return stage.Keyboard().Open(std::move(text), {field, limit});
    }
    void Type(const std::string& text) { stage.Handle(platform::TextInput{text}); }
    void Press(platform::Key key) { stage.Handle(platform::KeyEvent{key, 0, true, false}); }
    // A tap at pixel (540, y).
    void TapAt(float y) {
        stage.Handle(platform::PointerDown{0, 540, y});
        stage.Handle(platform::PointerUp{0, 540, y});
    }
};

// Follows one keyboard through its whole life, then sends more input to show that its final status
// and text no longer change.
TEST_F(Keyboard, TypingEditsTheTextAndReturnEndsDone) {
    auto keyboard = Open();
    EXPECT_EQ(keyboard->Status(), ScreenKeyboardStatus::Visible);
    EXPECT_TRUE(field->IsFocused());
    EXPECT_EQ(textInput, std::vector<bool>{true}) << "the platform's text input is on while it is open";

    Type("Ab");
    Type("c\n");  // a line break never enters the one-line text
    EXPECT_EQ(keyboard->Text(), "Abc");
    EXPECT_EQ(shown->String, "Abc") << "the field shows what is typed";
    Press(platform::Key::Backspace);
    EXPECT_EQ(keyboard->Text(), "Ab");
    EXPECT_TRUE(keyboard->IsVisible());

    Press(platform::Key::Return);
    EXPECT_EQ(keyboard->Status(), ScreenKeyboardStatus::Done);
    EXPECT_EQ(keyboard->Text(), "Ab");
    EXPECT_FALSE(field->IsFocused());
    // The list holds every switch made so far, so this also shows that typing did not switch the
    // text input again.
    EXPECT_EQ(textInput, (std::vector<bool>{true, false}));

    // Once ended it stays as it was.
    Type("zz");
    Press(platform::Key::Escape);
    keyboard->Close();
    EXPECT_EQ(keyboard->Status(), ScreenKeyboardStatus::Done);
    EXPECT_EQ(keyboard->Text(), "Ab");
    EXPECT_EQ(backPresses, 1) << "with the keyboard gone Escape is the back key again";
}

// Runs all endings from the same start, so the table differs only in the act, the status and the
// text that should remain. The last row is the counterexample: its act must leave the keyboard
// open.
TEST_F(Keyboard, EveryWayOfEndingIt) {
    struct Case {
        const char* what;
        std::function<void(Keyboard&, ScreenKeyboard&)> act;
        ScreenKeyboardStatus status;
        std::string text;
    };
    // Taps are given in pixels counted from the top. Pixel 1620 is canvas y 300, the middle of the
    // other strip. Pixel 100 is canvas y 1820, where nothing lies. Pixel 960 is the middle of the
    // field itself.
    const std::vector<Case> cases = {
        {"Escape cancels and restores the opening text",
         [](Keyboard& t, ScreenKeyboard&) { t.Press(platform::Key::Escape); }, ScreenKeyboardStatus::Canceled, "x"},
        {"a press on something else loses the focus", [](Keyboard& t, ScreenKeyboard&) { t.TapAt(1620); },
         ScreenKeyboardStatus::LostFocus, "xyz"},
        {"a press on nothing loses the focus", [](Keyboard& t, ScreenKeyboard&) { t.TapAt(100); },
         ScreenKeyboardStatus::LostFocus, "xyz"},
        {"Close", [](Keyboard&, ScreenKeyboard& k) { k.Close(); }, ScreenKeyboardStatus::LostFocus, "xyz"},
        {"a press on its own field keeps it open", [](Keyboard& t, ScreenKeyboard&) { t.TapAt(960); },
         ScreenKeyboardStatus::Visible, "xyz"},
    };
    for (const auto& c : cases) {
        // The fixture is shared by all rows, so the record is emptied to hold only the switches of
        // this round.
        textInput.clear();
        // Opening with x and typing yz gives xyz. Only Escape goes back to x, while the other
        // endings keep what was typed.
        auto keyboard = Open("x");
        Type("yz");
        c.act(*this, *keyboard);
        EXPECT_EQ(keyboard->Status(), c.status) << c.what;
        EXPECT_EQ(keyboard->Text(), c.text) << c.what;
        const bool open = c.status == ScreenKeyboardStatus::Visible;
        EXPECT_EQ(field->IsFocused(), open) << c.what;
        // Opening switches the text input on once. Any ending has to add exactly one switch off.
        const std::vector<bool> expected = open ? std::vector<bool>{true} : std::vector<bool>{true, false};
        EXPECT_EQ(textInput, expected) << c.what;
        // Needed after the row that stays open, since the next round would otherwise begin with a
        // keyboard still there. For the ended ones it does nothing.
        keyboard->Close();
    }
    EXPECT_EQ(backPresses, 0) << "Escape went to the keyboard, not to the back key";
}

// These letters take two bytes each in UTF-8, so counting bytes would stop too early, and a
// Backspace by bytes would leave half a letter behind.
TEST_F(Keyboard, LimitAndBackspaceCountCharactersNotBytes) {
    auto keyboard = Open("", 3);
    Type("çğ");
    // Two of the three places are taken, so the first letter still fits and the second is dropped.
    // Text that is too long is cut, not refused as a whole.
    Type("üş");
    EXPECT_EQ(keyboard->Text(), "çğü");
    Press(platform::Key::Backspace);
    EXPECT_EQ(keyboard->Text(), "çğ");
    Press(platform::Key::Backspace);
    Press(platform::Key::Backspace);
    Press(platform::Key::Backspace);  // on an empty text
    EXPECT_EQ(keyboard->Text(), "");
    EXPECT_TRUE(keyboard->IsVisible());
}

// All three keyboards serve the same field in turn. Each must keep its own result after the field
// has moved on to the next one.
TEST_F(Keyboard, OpeningAgainStartsAfreshAndClosesTheOneStillOpen) {
    auto first = Open("old");
    Type("er");
    // No Close comes first: opening ends the earlier keyboard, which keeps old plus er as its text
    // and does not pass it on.
    auto second = Open("");
    EXPECT_EQ(first->Status(), ScreenKeyboardStatus::LostFocus);
    EXPECT_EQ(first->Text(), "older");
    EXPECT_EQ(second->Text(), "");
    EXPECT_TRUE(field->IsFocused());
    Type("new");
    Press(platform::Key::Return);
    EXPECT_EQ(second->Status(), ScreenKeyboardStatus::Done);
    EXPECT_EQ(second->Text(), "new");
    EXPECT_EQ(first->Text(), "older") << "the field's events reach only the keyboard serving it now";

    auto third = Open("");
    Type("again");
    Press(platform::Key::Escape);
    EXPECT_EQ(third->Status(), ScreenKeyboardStatus::Canceled);
    EXPECT_EQ(third->Text(), "");
    EXPECT_EQ(second->Status(), ScreenKeyboardStatus::Done);
    // Cancelling puts the opening text back into the label too, not only into the keyboard object.
    EXPECT_EQ(shown->String, "");
}

TEST_F(Keyboard, AFieldThatCannotTypeEndsItAtOnce) {
    // Empty options carry no field. That counts as a caller's error and throws, unlike the
    // unusable fields below, which give a keyboard that has already ended.
    EXPECT_THROW(stage.Keyboard().Open("", {}), base::ArgumentException);

    field->Interactable = false;
    // The caller still gets a keyboard object to ask, already ended and holding the opening text,
    // so it needs no special case for a refusal.
    auto refused = Open("abc");
    EXPECT_EQ(refused->Status(), ScreenKeyboardStatus::LostFocus);
    EXPECT_EQ(refused->Text(), "abc");
    field->Interactable = true;

    field->Owner().SetActive(false);
    EXPECT_EQ(Open()->Status(), ScreenKeyboardStatus::LostFocus) << "an inactive field";
    field->Owner().SetActive(true);

    // A field that goes away while typing ends its keyboard.
    auto keyboard = Open();
    Type("ab");
    // The frame that follows lets the destruction take effect. From here on the pointer field must
    // not be used, so the checks go through the keyboard alone.
    field->Owner().Destroy();
    stage.RunFrame(1.0 / 60);
    EXPECT_EQ(keyboard->Status(), ScreenKeyboardStatus::LostFocus);
    EXPECT_EQ(keyboard->Text(), "ab");
    keyboard->Close();  // harmless with the field gone
    // The last switch recorded must be off, or the platform would go on sending text to a field
    // that no longer exists.
    EXPECT_EQ(textInput.back(), false);
}

// The fixed service ignores its arguments and never touches the field. A field left without focus
// therefore shows that the built-in keyboard took no part.
TEST_F(Keyboard, APlatformKeyboardReplacesTheBuiltInOne) {
    struct FixedKeyboard : ScreenKeyboard {
        std::string Text() const override { return "typed"; }
        ScreenKeyboardStatus Status() const override { return ScreenKeyboardStatus::Done; }
        void Close() override {}
    };
    struct FixedService : ScreenKeyboardService {
        std::shared_ptr<ScreenKeyboard> Open(std::string, ScreenKeyboardOptions) override {
            return std::make_shared<FixedKeyboard>();
        }
    };
    stage.SetKeyboard(std::make_unique<FixedService>());
    EXPECT_EQ(Open()->Text(), "typed");
    EXPECT_FALSE(field->IsFocused());
    // A null service does not leave the stage without a keyboard but brings the built-in one back.
    stage.SetKeyboard(nullptr);
    auto keyboard = Open();
    EXPECT_TRUE(keyboard->IsVisible()) << "the built-in keyboard is back";
}

}  // namespace
