#pragma once
// The friend list: friends (online first, then by the lives they gave), then sent requests, requests
// waiting for an answer and blocked requesters. Each row slides in the actions its relation allows;
// the lasting ones ask first, and every result shows on the row's banner. Pulling the list down
// reloads it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "engine/Color.h"
#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/PointerEvents.h"
#include "engine/RectTransform.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "frame/TavrinTable.h"
#include "screens/LettrixFrameScene.h"

class FriendsScene : public LettrixFrameScene {
public:
    using Json = nlohmann::ordered_json;

    // The banner of an action that succeeded: a green dark enough for its white text.
    static constexpr engine::Color SuccessColor{23 / 255.0f, 128 / 255.0f, 77 / 255.0f, 1};
    // The banner of an action that was refused.
    static constexpr engine::Color FailureColor{1, 0, 0, 1};
    // A release with the list pulled further down than this (canvas units) reloads it.
    static constexpr float RefreshPull = -200;

    // The list, bound from the asset; its rows are copies of the content's first child "Friend".
    TavrinTable* Table = nullptr;
    // The scrolled content; its anchored y tells how far the list is pulled.
    engine::RectTransform* ContentRect = nullptr;
    // The pull-to-refresh indicator, fading in with the pull.
    engine::Image* RefreshImage = nullptr;

    // Reads the friends again, asks who is online, orders them and shows them with every panel
    // closed (incoming requests with their answer panel open). A newer load supersedes it.
    base::Task<> LoadItems();
    // Fills `row` from friend entry `value`: texts, status colours and the panels its flags open.
    void PopulateTableItem(engine::DisplayObject& row, int index, const Json& value);

    // Row handlers; each takes the row (or any object inside it). A row of no entry does nothing.
    void OnTableItemClicked(engine::DisplayObject& go);
    void OnAvatarClick(engine::DisplayObject& go);
    void OnCancelClick(engine::DisplayObject& go);
    void OnDonateClick(engine::DisplayObject& go);
    void OnPlayClick(engine::DisplayObject& go);
    void OnWithdrawClick(engine::DisplayObject& go);
    void OnRemoveClick(engine::DisplayObject& go);
    void OnAcceptClick(engine::DisplayObject& go);
    void OnDonateConfirmClick(engine::DisplayObject& go);
    void OnRemoveConfirmClick(engine::DisplayObject& go);
    void OnWithdrawConfirmClick(engine::DisplayObject& go);
    void OnBlockConfirmClick(engine::DisplayObject& go);
    void OnUnBlockConfirmClick(engine::DisplayObject& go);
    void OnPlayConfirmClick(engine::DisplayObject& go);

    // The friends array of the last load, with the online answer written into its entries.
    const Json& FriendsArray() const { return _friends; }
    // Loads finished so far (each reload counts).
    int LoadCount() const { return _loadsDone; }

    // The table row holding `object` (the object itself or one of its ancestors), or null.
    engine::DisplayObject* RowOf(engine::DisplayObject* object) const;

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnStart() override;
    base::Task<> OnStartAsync() override;
    void OnLocalize() override;
    void OnUpdate() override;

private:
    enum class Action { Accept, Donate, Block, Unblock, Remove, Withdraw };

    // Calls `Handler` with the row under a tapped control.
    template <void (FriendsScene::*Handler)(engine::DisplayObject&)>
    void OnRowEvent(const engine::PointerEvent& event);

    // The index of the entry `go` shows (found through its row), or none.
    std::optional<std::size_t> IndexOf(engine::DisplayObject& go) const;
    // Sets the named flags of entry `index` (and clears the other row flags) and shows the change.
    void SetFlags(std::size_t index, const char* open);
    // Starts the confirmed action `action` for the row of `go`.
    void StartAction(engine::DisplayObject& go, Action action);
    // The shared sequence of a confirmed action: the call, the banner, the panel out, then a refresh
    // or a reload.
    base::Task<> RunAction(engine::DisplayObject* row, Action action, std::int32_t friendId);
    // The operation behind `action`.
    static base::Task<bool> Operation(LettrixService& service, Action action, std::int32_t friendId);
    // Writes the scene's fixed labels (the first text of each name, the row template's included).
    void LocalizeStaticLabels();
    // Shows the empty-list line when there is nothing to list.
    void ShowEmptyLine();
    // Runs LoadItems in the background, owned by the scene.
    void Reload();

    Json _friends = Json::array();
    int _loadsStarted = 0;
    int _loadsDone = 0;
    bool _pointerWasDown = false;
    float _heldY = 0;
    bool _staticLabelsFound = false;
    std::vector<std::pair<engine::Text*, std::size_t>> _staticLabels;
};
