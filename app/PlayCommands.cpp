/*
 * Carries out the script verbs that act on a running game: Run picks the handler for a verb, and
 * each handler answers an error text, or nothing when it succeeded. Taps go through the UI driver
 * at the screen position of a plate, after waiting for input and checking that a game is still on.
 * Waits come in two kinds: WaitForInput leaves the frames to the driver, while WaitReal ties them
 * to the wall clock for things that happen in other processes. The position of the last tap is
 * kept between verbs, so it can be recorded afterwards.
 */
#include "app/PlayCommands.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "services/scripted/ScriptedFacebookSdk.h"
#include "frame/TavrinAudioManager.h"
#include "frame/TavrinSceneManager.h"
#include "game/LettrixService.h"
#include "net/TavrinLoginManager.h"
#include "screens/InterstitialAdPopupScene.h"
#include "screens/PlayScene.h"

namespace {

// Moves the interstitial spacing's clock past the spacing: the last start (or first use) is taken
// now, then the clock jumps ahead by the spacing and a second.
void PassAdSpacing() {
    // The clock holds its own pointer to this one offset, so raising the offset here moves a clock
    // that is already installed. Calls add up: with a spacing of five minutes, two calls put the
    // clock 10 min 2 s ahead.
    static const auto shift = std::make_shared<std::chrono::steady_clock::duration>(0);
    // Initialising a static runs the lambda on the first call only, so the clock is set once.
    static const bool installed = [] {
        InterstitialAdPopupScene::SetClock([s = shift] { return std::chrono::steady_clock::now() + *s; });
        return true;
    }();
    (void)installed;
    (void)InterstitialAdPopupScene::IsAdTime();
    *shift += InterstitialAdPopupScene::AdSpacing + std::chrono::seconds(1);
}

}  // namespace

void PlayCommands::WaitForInput(double seconds) {
    TavrinSceneManager* manager = _manager();
    // Running out of time is not reported. Callers check the state they need afterwards, and
    // without a manager there is no wait at all.
    if (manager) _driver.RunUntil([manager] { return manager->IsInputEnabled(); }, seconds);
}

// The condition is tested before the first frame, so one that already holds costs no time.
bool PlayCommands::WaitReal(const std::function<bool()>& reached, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Frames are held to the wall clock, so that the game's own timers (a match's wait, a
    // reconnect's pause) take as long as the other program's do.
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
    // Frame n is due at start + n/60 s, so frame 60 is due one second in. Counting from the start
    // rather than from the last frame lets quick frames make up for a slow one.
    for (long frame = 1; !reached() && Clock::now() < deadline; ++frame) {
        _driver.Frames(1);
        // A loop that has fallen behind still sleeps for a millisecond, which leaves processor
        // time to the other process.
        std::this_thread::sleep_until(std::max(start + frame * step, Clock::now() + std::chrono::milliseconds(1)));
    }
    // Asked once more, because the last frame may have fulfilled the condition just as the
    // deadline passed.
    return reached();
}

std::optional<double> PlayCommands::RealSeconds(const std::string& text) {
    try {
        std::size_t used = 0;
        const double seconds = std::stod(text, &used);
        // Comparing used with the length refuses trailing text such as "5s", where std::stod would
        // stop after the 5. The range also turns away infinity and NaN, which std::stod accepts.
        if (used == text.size() && seconds > 0 && seconds <= 600) return seconds;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<std::string> PlayCommands::WaitForText(const std::string& name, const std::string& text,
                                                     const std::string& secondsText) {
    const std::optional<double> seconds = RealSeconds(secondsText);
    if (!seconds) return "'" + secondsText + "' is not a number of seconds (above 0, at most 600)";
    // The object may not exist yet (its scene is still to come), or only in a hidden template: that
    // counts as not there yet.
    std::string shown;
    // Each successful read is stored in shown, outside the lambda, so that the failure message can
    // quote the last text seen. It stays empty if the object never appeared.
    const auto reached = [&] {
        if (!_driver.IsActive(name)) return false;
        try {
            shown = _driver.ReadText(name);
        } catch (const std::exception&) {
            return false;
        }
        // An empty text is found in any string, so it waits only until the object is shown and
        // readable.
        return shown.find(text) != std::string::npos;
    };
    if (WaitReal(reached, *seconds)) return std::nullopt;
    return fmt::format("the text of '{}' is \"{}\" after {} s", name, shown, *seconds);
}

std::optional<std::string> PlayCommands::WaitOnline(const std::string& secondsText, bool synced) {
    const std::optional<double> parsed = RealSeconds(secondsText);
    if (!parsed) return "'" + secondsText + "' is not a number of seconds (above 0, at most 600)";
    const double seconds = *parsed;
    auto* application = TavrinApplication::TryInstance();
    if (!application) return "the game has not started";
    auto& login = application->LoginManager<TavrinLoginManager>();
    auto& service = application->Service<LettrixService>();
    const auto online = [&] { return login.IsLoggedIn(); };
    // An empty log and no pending fetch also describe a profile that has not been fetched yet,
    // hence the demand for a completed one. is_array is needed because a JSON null also counts as
    // empty.
    const auto seen = [&] {
        const auto& log = service.Profile()["transactions"];
        return login.IsLoggedIn() && log.is_array() && log.empty() && service.Sync().PendingFetches() == 0 &&
               service.Sync().CompletedFetches() > 0;
    };
    if (synced ? WaitReal(seen, seconds) : WaitReal(online, seconds)) return std::nullopt;
    // Tested first, because a profile cannot get in step without a login, and the login error is
    // then the more useful answer.
    if (!login.IsLoggedIn()) return fmt::format("not logged in after {} s ({})", seconds, login.ErrorMessage());
    return fmt::format("the profile is not in step with the server after {} s ({} transactions left)", seconds,
                       service.Profile()["transactions"].size());
}

std::optional<std::string> PlayCommands::WhyNoGame() {
    PlayScene* scene = PlayScene::ActiveSceneInstance();
    if (!scene || !scene->CurrentGame()) {
        TavrinSceneManager* manager = _manager();
        // Naming the screen that is up helps to tell a script that ran ahead from one that took a
        // wrong turn.
        const std::optional<std::string> shown = manager ? manager->ActiveSceneName() : std::nullopt;
        return shown ? "no game is running (the screen is " + *shown + ")" : std::string("no game is running");
    }
    if (scene->CurrentGame()->IsGameOver) return "the game is over";
    return std::nullopt;
}

std::optional<std::string> PlayCommands::Tap(bool catchWord) {
    WaitForInput(5);
    // Checked after the wait, not before, since the game may end while input is blocked.
    if (auto why = WhyNoGame()) return why;
    PlayScene* scene = PlayScene::ActiveSceneInstance();
    const std::optional<int> plate = catchWord ? scene->CatchPlate() : scene->MissPlate();
    if (!plate) return catchWord ? "the catch word has no plate left to tap" : "every live plate carries the catch word";
    scene->BringToFront(*plate);
    // Gives the turned column a frame to take effect before the position of the plate is read.
    _driver.Frames(1);
    const glm::vec2 position = scene->PlateScreenPosition(*plate);
    // Asks what a tap at this point would hit. If another plate or none is there, the command
    // fails with that answer instead of picking the wrong plate. An empty result also differs from
    // the wanted plate.
    const std::optional<int> under = scene->PlateAt(position);
    if (under != plate)
        return fmt::format("plate {} is at ({:.0f}, {:.0f}) but a tap there hits {}", *plate, position.x, position.y,
                           under ? std::to_string(*under) : std::string("no plate"));
    _lastTap = position;
    _driver.TapAt(position);
    // Lets the answer to the tap play out, so that the next command meets a board that takes input
    // again, unless the five seconds run out first.
    WaitForInput(5);
    return std::nullopt;
}

std::optional<std::string> PlayCommands::ExpectVolume(const std::string& channel, const std::string& value) {
    TavrinSceneManager* manager = _manager();
    if (!manager) return "the application is not running yet";
    float expected = 0;
    try {
        std::size_t used = 0;
        expected = std::stof(value, &used);
        // Thrown only to reach the handler below, so that "0.5x" and "abc" get the same message.
        if (used != value.size()) throw std::invalid_argument(value);
    } catch (const std::exception&) {
        return "'" + value + "' is not a volume";
    }
    const TavrinAudioManager& audio = manager->Application().AudioManager();
    float actual = 0;
    if (channel == "effects")
        actual = audio.EffectVolume();
    else if (channel == "music")
        actual = audio.MusicVolume();
    else
        return "no channel '" + channel + "' (effects or music)";
    // Leaves room for rounding: 0.505 passes for an expected 0.5, while 0.52 does not.
    if (std::fabs(actual - expected) > 0.01f) return fmt::format("the {} volume is {:.2f}", channel, actual);
    return std::nullopt;
}

std::optional<std::string> PlayCommands::ExpectMute(const std::string& state) {
    TavrinSceneManager* manager = _manager();
    if (!manager) return "the application is not running yet";
    if (state != "on" && state != "off") return "'" + state + "' is not on or off";
    const bool muted = manager->Application().AudioManager().Mute();
    // Compares two truths: for "off" the right side is false, so a muted sound differs from it and
    // is reported.
    if (muted != (state == "on")) return std::string("the sound is ") + (muted ? "muted" : "not muted");
    return std::nullopt;
}

std::optional<std::string> PlayCommands::AnswerFacebook(const std::string& json) {
    if (!_facebook) return "this run has no scripted Facebook SDK";
    // The last argument turns exceptions off, so bad text gives a discarded value, which the next
    // line tests.
    auto answer = nlohmann::ordered_json::parse(json, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return "'" + json + "' is not a JSON object";
    _facebook->ScriptAppRequest(std::move(answer));
    return std::nullopt;
}

std::optional<std::string> PlayCommands::AnswerFacebookLogin(const std::string& userId, const std::string& token) {
    if (!_facebook) return "this run has no scripted Facebook SDK";
    engine::FacebookLoginResult result;
    // The token is dated an hour ahead of the moment the command runs, so it has not expired when
    // the sign-in uses it.
    result.AccessToken = engine::FacebookAccessToken{userId, token, {"public_profile", "email"},
                                                     std::chrono::system_clock::now() + std::chrono::hours(1)};
    _facebook->ScriptLogin(std::move(result));
    return std::nullopt;
}

std::optional<std::string> PlayCommands::FailFacebookLogin(const std::string& error) {
    if (!_facebook) return "this run has no scripted Facebook SDK";
    // Without a text the result would hold neither a token nor an error.
    if (error.empty()) return "a failing sign-in needs an error text";
    engine::FacebookLoginResult result;
    result.Error = error;
    _facebook->ScriptLogin(std::move(result));
    return std::nullopt;
}

std::optional<std::string> PlayCommands::Record(const std::string& file, const std::string& key, glm::vec4 bounds) {
    // The fields of a line are separated by spaces, so a key with a blank in it would shift the
    // numbers after it.
    if (key.empty() || key.find_first_of(" \t\n") != std::string::npos) return "'" + key + "' is not a one-word key";
    // Appending keeps the lines of earlier commands, and the file is created if it does not exist.
    std::ofstream out(file, std::ios::app);
    out << fmt::format("{} {:.0f} {:.0f} {:.0f} {:.0f}\n", key, bounds.x, bounds.y, bounds.z, bounds.w);
    // Closed before the test, because a buffered write may fail only when it is flushed.
    out.close();
    if (!out) return "cannot write " + file;
    return std::nullopt;
}

// Arguments are read with at, so a missing one throws instead of reading past the end. The
// argument counts in Verbs must match the indices used here.
std::optional<std::string> PlayCommands::Run(const std::string& verb, const std::vector<std::string>& args) {
    if (verb == "expect-volume") return ExpectVolume(args.at(0), args.at(1));
    if (verb == "expect-mute") return ExpectMute(args.at(0));
    if (verb == "facebook-answer") return AnswerFacebook(args.at(0));
    if (verb == "wait-real") {
        const std::optional<double> seconds = RealSeconds(args.at(0));
        if (!seconds) return "'" + args.at(0) + "' is no number of seconds (above 0, at most 600)";
        // The condition never holds, so this always runs to the deadline. The false it answers is
        // expected and dropped.
        WaitReal([] { return false; }, *seconds);
        return std::nullopt;
    }
    if (verb == "facebook-login") return AnswerFacebookLogin(args.at(0), args.at(1));
    if (verb == "facebook-login-fails") return FailFacebookLogin(args.at(0));
    if (verb == "expect-prefix") {
        const std::string text = _driver.ReadText(args.at(0));
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test: "Score" passes for "Score 12" but not for "My Score".
        if (text.rfind(args.at(1), 0) != 0) return "the text is \"" + text + "\"";
        return std::nullopt;
    }
    if (verb == "pass-ad-spacing") {
        PassAdSpacing();
        return std::nullopt;
    }
    if (verb == "record-rect") return Record(args.at(2), args.at(0), _driver.ScreenBounds(args.at(1)));
    if (verb == "record-tap") {
        if (!_lastTap) return "nothing was tapped on the column yet";
        return Record(args.at(1), args.at(0), {_lastTap->x, _lastTap->y, 0, 0});
    }
    if (verb == "record-word") {
        if (auto why = WhyNoGame()) return why;
        PlayScene* scene = PlayScene::ActiveSceneInstance();
        // Unlike Tap, this does not turn the column first: it records where the plate is at this
        // moment.
        const std::optional<int> plate = scene->CatchPlate();
        if (!plate) return "the catch word has no plate left";
        const glm::vec2 position = scene->PlateScreenPosition(*plate);
        return Record(args.at(1), args.at(0), {position.x, position.y, 0, 0});
    }
    if (verb == "seed-games") {
        try {
            std::size_t used = 0;
            const long long seed = std::stoll(args.at(0), &used);
            // Parsed in a wider type so that the limits can be tested before the cast: 2147483648
            // is refused rather than wrapped to a negative seed.
            if (used != args.at(0).size() || seed < INT32_MIN || seed > INT32_MAX) throw std::out_of_range(args.at(0));
            PlayScene::SetFixedSeed(static_cast<std::int32_t>(seed));
        } catch (const std::exception&) {
            return "'" + args.at(0) + "' is not a seed (a whole number that fits 32 bits)";
        }
        return std::nullopt;
    }
    if (verb == "wait-online") return WaitOnline(args.at(0), false);
    if (verb == "wait-synced") return WaitOnline(args.at(0), true);
    if (verb == "wait-for-text") return WaitForText(args.at(0), args.at(1), args.at(2));
    if (verb == "solve") return Tap(true);
    if (verb == "miss") return Tap(false);
    if (verb == "solve-all" || verb == "miss-all") {
        // A game must be running to be played to its end; one that has ended counts as none.
        WaitForInput(5);
        if (auto why = WhyNoGame()) return why;
        // The limit ends a run in which the picks never finish the game.
        for (int pick = 0; pick < 500; ++pick) {
            // Fetched anew for each pick, since the last one may have ended the game and taken the
            // scene away. That counts as success here, not as a failure.
            PlayScene* scene = PlayScene::ActiveSceneInstance();
            if (!scene || !scene->CurrentGame() || scene->CurrentGame()->IsGameOver) return std::nullopt;
            if (auto failure = Tap(verb == "solve-all")) return failure;
        }
        return "the game did not end after 500 picks";
    }
    return "unknown play command '" + verb + "'";
}
