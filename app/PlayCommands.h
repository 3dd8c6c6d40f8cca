#pragma once
// Script commands that play the board through the real pointer path: the column is turned to
// bring a plate to the front and its screen position is tapped.
//   solve       taps one plate of the catch word
//   solve-all   solves until the game has ended
//   miss        taps a live plate that does not carry the catch word
//   miss-all    misses until the game has ended
//   (the four fail when no game is running or it has ended)
//   expect-volume effects|music V   the channel's volume is V (within 0.01)
//   expect-mute on|off               the audio manager is muted, or not
//   facebook-answer JSON             the next Facebook app-request dialog answers this dictionary
//   facebook-login USER TOKEN        the next Facebook sign-in answers user id USER with token TOKEN
//   facebook-login-fails TEXT        the next Facebook sign-in fails with the SDK's error TEXT
//   expect-prefix NAME TEXT          the text of NAME starts with TEXT
//   pass-ad-spacing                  the interstitial spacing counts as passed (as if 5 min 1 s went by)
//   record-rect KEY NAME FILE        appends "KEY x y w h": the object's bounds on screen (output pixels, y down)
//   record-tap KEY FILE              appends "KEY x y 0 0": where the last solve or miss tapped
//   record-word KEY FILE             appends "KEY x y 0 0": where the catch word's first plate is now
//   seed-games N                     every game started from now on builds its board from seed N
//   wait-online SECONDS              waits (in real seconds) until the player is logged in
//   wait-real SECONDS                runs frames for SECONDS of wall-clock time (another process acts meanwhile)
//   wait-synced SECONDS              waits until logged in with no transaction left to send and no
//                                    profile fetch due (the server has seen everything)
//   wait-for-text NAME TEXT SECONDS  waits (in real seconds) until NAME is shown and its text contains TEXT:
//                                    the other side of a match is another process

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/UiDriver.h"
#include "engine/UiScript.h"

class TavrinSceneManager;
namespace engine {
class ScriptedFacebookSdk;
}

class PlayCommands {
public:
    // `manager` answers the scene manager once the game runs (null before).
    PlayCommands(engine::UiDriver& driver, std::function<TavrinSceneManager*()> manager)
        : _driver(driver), _manager(std::move(manager)) {}

    // The verbs and their argument counts.
    static engine::UiScript::ExtraCommands Verbs() {
        return {{"solve", 0},         {"solve-all", 0},       {"miss", 0},           {"miss-all", 0},
                {"expect-volume", 2}, {"expect-mute", 1},     {"facebook-answer", 1}, {"facebook-login", 2}, {"facebook-login-fails", 1}, {"pass-ad-spacing", 0},
                {"expect-prefix", 2}, {"record-rect", 3},   {"record-tap", 2},  {"record-word", 2},
                {"seed-games", 1},    {"wait-online", 1},   {"wait-synced", 1},
                {"wait-for-text", 3}, {"wait-real", 1}};
    }
    // The Facebook SDK the game uses under a script (null: facebook-answer fails).
    void SetFacebook(engine::ScriptedFacebookSdk* facebook) { _facebook = facebook; }
    // Runs one of the verbs; answers why it failed, or none.
    std::optional<std::string> Run(const std::string& verb, const std::vector<std::string>& args);

private:
    // Why the play verbs cannot act now (no game, or it has ended), or none.
    std::optional<std::string> WhyNoGame();
    std::optional<std::string> Tap(bool catchWord);
    std::optional<std::string> ExpectVolume(const std::string& channel, const std::string& value);
    std::optional<std::string> ExpectMute(const std::string& state);
    std::optional<std::string> AnswerFacebook(const std::string& json);
    std::optional<std::string> AnswerFacebookLogin(const std::string& userId, const std::string& token);
    std::optional<std::string> FailFacebookLogin(const std::string& error);
    void WaitForInput(double seconds);
    // Runs frames, held to 60 a second of wall-clock time, until `reached` or `seconds`: network
    // replies and the other side of a match take real time. Answers `reached()` at the end.
    bool WaitReal(const std::function<bool()>& reached, double seconds);
    std::optional<std::string> WaitOnline(const std::string& seconds, bool synced);
    std::optional<std::string> WaitForText(const std::string& name, const std::string& text, const std::string& seconds);
    // `text` as a number of real seconds for a wait (0 < s <= 600), or none.
    static std::optional<double> RealSeconds(const std::string& text);
    // Appends one "KEY x y w h" line to `file`.
    static std::optional<std::string> Record(const std::string& file, const std::string& key, glm::vec4 bounds);

    engine::UiDriver& _driver;
    std::function<TavrinSceneManager*()> _manager;
    engine::ScriptedFacebookSdk* _facebook = nullptr;
    std::optional<glm::vec2> _lastTap;
};
