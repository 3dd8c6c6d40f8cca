#pragma once
// The player's own profile: avatar (a tap opens the catalogue), display name (edited with the
// on-screen keyboard), account id and the Facebook link. It holds nothing of its own: every change
// goes to the service and the texts are written again from the service's answers.

#include <memory>
#include <string>

#include "base/Task.h"
#include "engine/Color.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/SceneRegistry.h"
#include "engine/ScreenKeyboard.h"
#include "engine/Text.h"
#include "screens/LettrixFrameScene.h"

class ActionButtons;

class ProfileScene : public LettrixFrameScene {
public:
    // The colour of a refused change's feedback.
    static constexpr engine::Color RefusedColor{1, 0, 0, 1};

    // The display name, the account id line, the avatar picture and the name entry field.
    engine::Text* IdentityText = nullptr;
    engine::Text* IdText = nullptr;
    engine::Image* Avatar = nullptr;
    engine::InputField* NameInput = nullptr;

    // Goes to the avatar catalogue (with history).
    void OnAvatarClicked();
    // Edits the display name with the on-screen keyboard.
    void OnNameEditClick();
    // The name entry's OK: takes the typed name, as Return does.
    void OnNameOkClick();
    // The name entry's Cancel: keeps the name as it was, as Escape does.
    void OnNameCancelClick();
    // Links the player's Facebook account.
    void OnFacebookLinkButtonClicked();

    // The keyboard while the name is being edited, else null.
    const std::shared_ptr<engine::ScreenKeyboard>& Keyboard() const { return _keyboard; }
    // Whether the Facebook account counted as linked when last read from the service.
    bool IsFacebookLinked() const { return _facebookLinked; }

    // The localised "Facebook ID: {0}...{1}" with the first and the last three characters of `facebookUserId`.
    static std::string ShortFacebookIdText(const std::string& facebookUserId);

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    // Reads the link status.
    void OnStart() override;
    // Writes the texts.
    void OnLocalize() override;
    // While the keyboard is open, any touch on the screen closes it.
    void OnUpdate() override;
    // The link itself once the account is known to be unlinked and a Facebook provider is
    // configured: an identity with an account of its own switches the device to that account, any
    // other is linked to this one; the banner tells the result; the texts are written after it.
    virtual base::Task<> LinkFacebookAccount();
    // Logs this device into the account of `accessToken` once this account's changes are delivered;
    // ends with whether the new login succeeded (false, and nothing changed, while they cannot be).
    base::Task<bool> SwitchAccount(std::string accessToken);

    // Shows `text` tinted `color` on the feedback banner of the child object `holder`.
    void ShowFeedback(const std::string& holder, std::string text, engine::Color color);

private:
    void WriteTexts();
    // Shows or hides the name entry (the field and the veil around it).
    void ShowNameEntry(bool shown);
    base::Task<> EditName();
    base::Task<> LinkFacebook();

    // The entry's button answer while the name is edited.
    enum class NameAnswer { None, Ok, Cancel };
    NameAnswer _nameAnswer = NameAnswer::None;
    bool _facebookLinked = false;
    std::shared_ptr<engine::ScreenKeyboard> _keyboard;
};
