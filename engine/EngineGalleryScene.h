#pragma once
// The scene class of the EngineGallery asset: one of every component, for screenshots and tests.

#include <string>
#include <vector>

#include "engine/InputField.h"
#include "engine/SceneRegistry.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"

namespace engine {

// The scene component of the engine gallery: records what its controls were asked to do and shows it.
class EngineGalleryScene : public SceneBehaviour {
public:
    Text* Title = nullptr;
    InputField* NameField = nullptr;
    ScrollView* List = nullptr;
    DisplayObject* Column = nullptr;
    // Every handler call so far, in order.
    std::vector<std::string> Calls;

    // The play button: counts taps in the title.
    void OnPlayClick() {
        Calls.push_back("Play");
        if (Title) Title->SetText("Tapped " + std::to_string(++_taps));
    }
    void OnRowClick(int row) { Calls.push_back("Row" + std::to_string(row)); }
    void OnNameDone(const std::string& text) { Calls.push_back("Done:" + text); }
    void OnNameCancel(const std::string& text) { Calls.push_back("Cancel:" + text); }
    void OnColumnPointerDown(const PointerEvent&) { Calls.push_back("ColumnDown"); }
    void OnColumnDrag(const PointerEvent&) { Calls.push_back("ColumnDrag"); }
    void OnColumnClick(const PointerEvent&) { Calls.push_back("ColumnClick"); }

    // Registers the class under "EngineGallery" in the global registry (once).
    static void Register() {
        static bool done = false;
        if (done) return;
        done = true;
        SceneRegistry::Global()
            .RegisterScene<EngineGalleryScene>("EngineGallery")
            .Handler("OnPlayClick", &EngineGalleryScene::OnPlayClick)
            .Handler("OnRowClick", &EngineGalleryScene::OnRowClick)
            .Handler("OnNameDone", &EngineGalleryScene::OnNameDone)
            .Handler("OnNameCancel", &EngineGalleryScene::OnNameCancel)
            .Handler("OnColumnPointerDown", &EngineGalleryScene::OnColumnPointerDown)
            .Handler("OnColumnDrag", &EngineGalleryScene::OnColumnDrag)
            .Handler("OnColumnClick", &EngineGalleryScene::OnColumnClick)
            .Field("Title", &EngineGalleryScene::Title)
            .Field("NameField", &EngineGalleryScene::NameField)
            .Field("List", &EngineGalleryScene::List)
            .Field("Column", &EngineGalleryScene::Column);
    }

private:
    int _taps = 0;
};

}  // namespace engine
