#pragma once
// The scene class of the EngineGallery asset, registered once for the scene and driver tests.

#include <string>
#include <vector>

#include "engine/InputField.h"
#include "engine/SceneRegistry.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"

class EngineGalleryScene : public engine::SceneBehaviour {
public:
    engine::Text* Title = nullptr;
    engine::InputField* NameField = nullptr;
    engine::ScrollView* List = nullptr;
    engine::DisplayObject* Column = nullptr;
    std::vector<std::string> Calls;

    void OnPlayClick() { Calls.push_back("Play"); }
    void OnRowClick(int row) { Calls.push_back("Row" + std::to_string(row)); }
    void OnNameDone(const std::string& text) { Calls.push_back("Done:" + text); }
    void OnNameCancel(const std::string& text) { Calls.push_back("Cancel:" + text); }
    void OnColumnPointerDown(const engine::PointerEvent&) { Calls.push_back("ColumnDown"); }
    void OnColumnDrag(const engine::PointerEvent&) { Calls.push_back("ColumnDrag"); }
    void OnColumnClick(const engine::PointerEvent&) { Calls.push_back("ColumnClick"); }

    // Registers the class in the global registry (once).
    static void Register() {
        static bool done = false;
        if (done) return;
        done = true;
        engine::SceneRegistry::Global()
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
};
