#include "screens/FatalErrorScene.h"

#include "engine/Image.h"
#include "frame/TavrinLocalizer.h"

namespace {

constexpr engine::Color Backdrop = engine::Color::FromBytes(0x14, 0x18, 0x24);
constexpr engine::Color Paper = engine::Color::White();
constexpr engine::Color Muted = engine::Color::FromBytes(0xB8, 0xC6, 0xE8);
constexpr engine::Color Gold = engine::Color::FromBytes(0xFF, 0xE3, 0xB0);
constexpr engine::Color ButtonBlue = engine::Color::FromBytes(0x25, 0xAA, 0xE1);

// A strip across the parent's width, `y` below its top edge.
engine::DisplayObject& Row(engine::DisplayObject& parent, std::string name, float y, float height) {
    auto& object = parent.AddChild(std::move(name));
    object.Rect().SetAnchors({0, 1}, {1, 1});
    object.Rect().SetPivot({0.5f, 1});
    object.Rect().SetAnchoredPosition({0, -y});
    object.Rect().SetSizeDelta({-120, height});
    return object;
}

// A label that never reads markup: file names and parser messages are shown as they are.
engine::Text& Label(engine::DisplayObject& object, int size, engine::Color color, bool bold = false) {
    auto& label = object.AddComponent<engine::Text>();
    label.FontSize = size;
    label.Tint = color;
    label.Bold = bold;
    label.RichText = false;
    label.RaycastTarget = false;
    label.BestFit = true;
    label.BestFitMinSize = size / 2;
    return label;
}

}  // namespace

std::string FatalErrorScene::LocalizeOrEnglish(std::string_view text) {
    std::string localized = TavrinLocalizer::Localize(text);
    // The localizer marks a text it has no translation for (no table at all when it is the broken file).
    if (localized == "!" + std::string(text)) return std::string(text);
    return localized;
}

void FatalErrorScene::BuildLayout() {
    if (TitleText) return;
    engine::DisplayObject& root = Owner();
    root.Rect().SetAnchors({0, 0}, {1, 1});
    root.Rect().SetSizeDelta({0, 0});
    // A raycast target over the whole screen: taps reach nothing below.
    root.AddComponent<engine::Image>().Tint = Backdrop;

    // A column across the middle, short enough for a landscape screen too.
    auto& column = root.AddChild("Column");
    column.Rect().SetAnchors({0, 0.5f}, {1, 0.5f});
    column.Rect().SetPivot({0.5f, 0.5f});
    column.Rect().SetSizeDelta({0, 1060});
    TitleText = &Label(Row(column, "Text - Title", 0, 200), 72, Paper, true);
    HintText = &Label(Row(column, "Text - Hint", 220, 100), 40, Muted);
    AssetText = &Label(Row(column, "Text - Asset", 340, 100), 44, Gold, true);
    ReasonText = &Label(Row(column, "Text - Reason", 460, 380), 36, Paper);
    ReasonText->Alignment = engine::TextAlignment::UpperCenter;

    auto& quit = column.AddChild("Button - Quit");
    quit.Rect().SetAnchors({0.5f, 0}, {0.5f, 0});
    quit.Rect().SetPivot({0.5f, 0});
    quit.Rect().SetAnchoredPosition({0, 0});
    quit.Rect().SetSizeDelta({560, 150});
    quit.AddComponent<engine::Image>().Tint = ButtonBlue;
    QuitButton = &quit.AddComponent<engine::Button>();
    QuitButton->OnClick.Bind(this, "OnQuitClick");
    auto& label = quit.AddChild("Text");
    label.Rect().SetAnchors({0, 0}, {1, 1});
    label.Rect().SetSizeDelta({0, 0});
    QuitText = &Label(label, 60, Paper, true);
}

void FatalErrorScene::OnStart() {
    BuildLayout();
    _shown = Exception;
}

void FatalErrorScene::OnUpdate() {
    if (Exception == _shown) return;
    _shown = Exception;
    PutTexts();
}

void FatalErrorScene::PutTexts() {
    BuildLayout();
    std::string message = "a failure of an unknown kind";
    try {
        if (Exception) std::rethrow_exception(Exception);
        message.clear();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    const auto file = BrokenFileOf(Exception);
    TitleText->SetText(LocalizeOrEnglish(file ? "Something is wrong with the game files" : "Something went wrong"));
    HintText->SetText(LocalizeOrEnglish(file ? "Reinstalling the game should mend this." : "The game cannot go on."));
    AssetText->SetText(file ? LocalizeOrEnglish("File:") + " " + file->Asset : std::string());
    ReasonText->SetText(file ? file->Reason : message);
    QuitText->SetText(LocalizeOrEnglish("Quit"));
}

void FatalErrorScene::Register(engine::SceneRegistry& registry) {
    // Its quit and back handlers come with the kind of scene it is.
    TavrinRegisterScene<FatalErrorScene>(registry, "FatalErrorScene");
}
