/*
 * Replays one record of a client's play against the server's copy of the account. ApplyTransaction
 * picks a branch by type, reads the arguments through the typed helpers, checks them against the
 * account, the game's rules and stored games, and only then changes anything. The account is
 * changed through the reference, while games and ranking points go to storage at once. The outcome
 * says whether the record was applied and whether the sender's own figures now differ from the
 * server's. Life credits link the branches: spending gold or inviting friends adds them, and
 * EarnLife uses them up.
 */
#include "server/game/TransactionRules.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "puzzle/PlayerLevel.h"
#include "puzzle/PuzzleConsts.h"
#include "server/game/FriendRules.h"
#include "server/game/GameRules.h"
#include "server/game/RankingRules.h"

namespace server {

namespace {

using Json = nlohmann::ordered_json;

// The 64-bit literal keeps the products with day and hour counts in 64 bits.
constexpr std::int64_t HourMs = 60LL * 60 * 1000;
constexpr std::int64_t DayMs = 24 * HourMs;

// The integer argument `name` when it is one within [minimum, maximum].
std::optional<std::int64_t> Integer(const Json& arguments, const char* name, std::int64_t minimum,
                                    std::int64_t maximum) {
    auto found = arguments.find(name);
    if (found == arguments.end() || !found->is_number_integer()) return std::nullopt;
    // Large unsigned values are caught before the conversion: 18446744073709551615 would turn into
    // -1 and pass wherever the minimum allows negatives. The cast of `maximum` relies on it not
    // being negative.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(maximum))
        return std::nullopt;
    const std::int64_t value = found->get<std::int64_t>();
    if (value < minimum || value > maximum) return std::nullopt;
    return value;
}

// Any integer argument (the sender's idea of a resulting value).
std::optional<std::int64_t> Reported(const Json& arguments, const char* name) {
    return Integer(arguments, name, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

// The text argument `name` when it is one of at most `maximum` bytes.
std::optional<std::string> Text(const Json& arguments, const char* name, std::size_t maximum) {
    auto found = arguments.find(name);
    if (found == arguments.end() || !found->is_string()) return std::nullopt;
    const auto& text = found->get_ref<const std::string&>();
    if (text.size() > maximum) return std::nullopt;
    return text;
}

bool IsIdentifier(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// An empty text passes, which lets UpdateDeviceToken clear the token.
bool IsPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Reads a number from the default profile's "consts"; one that is missing or not an integer gives
// `fallback`.
std::int64_t ConstAt(std::string_view name, std::int64_t fallback) {
    const Json& consts = GameRules::DefaultProfile().value("consts", Json::object());
    auto found = consts.find(name);
    return found != consts.end() && found->is_number_integer() ? found->get<std::int64_t>() : fallback;
}

// A key not stored yet counts as 0, so a first win against a rival is recorded as 1.
std::int64_t CountAt(const Json& counts, const std::string& key) {
    auto found = counts.find(key);
    return found != counts.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

// A record is dated by the sender's clock; the server never lets a date run ahead of its own.
std::int64_t EffectiveDate(std::int64_t dateUtcMs, std::int64_t nowMs) { return std::min(dateUtcMs, nowMs); }

// The default outcome stands for a refusal, with Applied not set.
TransactionOutcome Refused() { return {}; }
TransactionOutcome Applied(bool clientOutOfStep) {
    TransactionOutcome outcome;
    outcome.Applied = true;
    outcome.ClientOutOfStep = clientOutOfStep;
    return outcome;
}
// Applied; the sender's reported value `reported` is compared with the server's result.
TransactionOutcome AppliedComparing(std::optional<std::int64_t> reported, std::int64_t result) {
    // A missing or non-integer report counts as out of step, just like a wrong one.
    return Applied(!reported || *reported != result);
}

}  // namespace

TransactionOutcome ApplyTransaction(Storage& storage, StoredAccount& account, const std::string& type,
                                    const Json& arguments, std::int64_t dateUtcMs, std::int64_t nowMs) {
    using L = TransactionLimits;
    // The helpers look names up with find and compare with end(), which is meaningful only on an
    // object.
    if (!arguments.is_object()) return Refused();

    if (type == "SpendLife") {
        // The lower bound of 0 matters: a negative amount would pass the balance check and add
        // lives through the subtraction below.
        const auto life = Integer(arguments, "life", 0, L::MaximumLivesPerRecord);
        if (!life || account.Life < *life) return Refused();
        account.Life -= *life;
        return AppliedComparing(Reported(arguments, "newLife"), account.Life);
    }
    if (type == "EarnLife") {
        // Lives are earned only as paid for: bought with gold, or an invitation's reward.
        const auto life = Integer(arguments, "life", 0, L::MaximumLivesPerRecord);
        // Credits and not lives are checked here, so a client cannot raise its lives without an
        // earlier SpendGold or FacebookInvitation record. That record must therefore be applied
        // first.
        if (!life || account.LifeCredits < *life) return Refused();
        account.LifeCredits -= *life;
        account.Life += *life;
        return AppliedComparing(Reported(arguments, "newLife"), account.Life);
    }
    if (type == "SpendGold") {
        const auto gold = Integer(arguments, "gold", 0, L::MaximumGoldPerRecord);
        if (!gold || account.Gold < *gold) return Refused();
        // The division below drops the remainder: at a cost of 100 per life, 250 gold would add 2
        // credits and the other 50 would buy nothing.
        account.Gold -= *gold;
        // Gold is spent in the shop on lives.
        account.LifeCredits += *gold / PuzzleConsts::LiveGoldCost;
        return AppliedComparing(Reported(arguments, "newGold"), account.Gold);
    }
    if (type == "EarnGold") {
        const auto gameId = Text(arguments, "gameId", L::MaximumGameIdLength);
        const auto gold = Integer(arguments, "gold", 0, L::MaximumGoldPerRecord);
        if (!gameId || !gold) return Refused();
        // "ad" is a reserved id for the reward of a watched advertisement, which has no stored
        // game behind it. StartGame refuses the same id so the two cannot collide.
        if (*gameId == "ad") {
            // Without the constant the prize is 0, and only a claim of 0 gold passes.
            const std::int64_t prize = ConstAt("rewardedAdPrize", 0);
            // The constant is in minutes: 5 would give 300000 ms.
            const std::int64_t coolDownMs = ConstAt("rewardedAdFrequency", 0) * 60 * 1000;
            const std::int64_t at = EffectiveDate(dateUtcMs, nowMs);
            // A LastAdRewardMs of 0 means no reward yet, so the first one has no waiting time.
            if (*gold > prize || (account.LastAdRewardMs != 0 && at - account.LastAdRewardMs < coolDownMs))
                return Refused();
            account.LastAdRewardMs = at;
            account.Gold += *gold;
            return AppliedComparing(Reported(arguments, "newGold"), account.Gold);
        }
        std::optional<StoredGame> game = storage.FindGame(account.Id, *gameId);
        // Gold is paid once per game and only while the game is open, so the EarnGold record has
        // to come before FinishGame.
        if (!game || game->GoldPaid || game->FinishedMs) return Refused();
        const auto maximum = GameRules::MaximumGold(game->GameType);
        if (!maximum || *gold > *maximum) return Refused();
        // The paid mark is stored before the gold is added, and the check above then refuses a
        // second claim for this game.
        game->GoldPaid = true;
        storage.SaveGame(*game);
        account.Gold += *gold;
        // A won game's gold also counts towards the player's points; the sender does not know that.
        account.TotalPoints += *gold;
        RankingRules::NotePoints(storage, account.Id, *gold, nowMs);
        // Any gold above 0 also raises TotalPoints, so the sender is out of step even when its
        // "newGold" is right. Only for 0 gold does the reported value decide.
        return Applied(*gold != 0 || Reported(arguments, "newGold") != account.Gold);
    }
    if (type == "IncreaseLevel" || type == "DecreaseLevel") {
        const auto style = Text(arguments, "style", 16);
        const auto key = style ? GameRules::StyleKey(*style) : std::nullopt;
        if (!key) return Refused();
        const std::int64_t level = CountAt(account.Levels, *key);
        // Both types move the level by exactly one, and a step past either limit is refused, not
        // clamped.
        const std::int64_t next = type == "IncreaseLevel" ? level + 1 : level - 1;
        if (next < PlayerLevel::MinimumLevel || next > PlayerLevel::MaximumLevel) return Refused();
        account.Levels[*key] = next;
        return AppliedComparing(Reported(arguments, "newLevel"), next);
    }
    if (type == "IncreaseWinCount") {
        const auto rival = Text(arguments, "rival", 16);
        const auto key = rival ? GameRules::RivalKey(*rival) : std::nullopt;
        if (!key) return Refused();
        const std::int64_t next = CountAt(account.WinCounts, *key) + 1;
        // The account's new count is the server's old one plus 1; the sender's "newWinCount" is
        // only compared, never stored.
        account.WinCounts[*key] = next;
        return AppliedComparing(Reported(arguments, "newWinCount"), next);
    }
    if (type == "BuyAvatar") {
        const auto avatar = Text(arguments, "avatar", L::MaximumAvatarNameLength);
        const auto cost = Integer(arguments, "cost", 0, L::MaximumGoldPerRecord);
        if (!avatar || !cost) return Refused();
        const auto listed = GameRules::AvatarCost(*avatar);
        if (!listed) return Refused();
        const Json name = *avatar;
        // An avatar already owned is refused, so a repeated record does not charge twice.
        if (std::find(account.Avatars.begin(), account.Avatars.end(), name) != account.Avatars.end()) return Refused();
        // The first avatar bought after the one every player starts with is free.
        const std::int64_t price = account.Avatars.size() == 1 ? 0 : *listed;
        // The player agreed to the price the sender showed: another price is not charged.
        if (*cost != price || account.Gold < price) return Refused();
        account.Gold -= price;
        account.Avatars.push_back(name);
        // Buying also puts the new avatar on, without a separate UpdateAvatar.
        account.Avatar = *avatar;
        return AppliedComparing(Reported(arguments, "newGold"), account.Gold);
    }
    if (type == "UpdateAvatar") {
        const auto avatar = Text(arguments, "avatar", L::MaximumAvatarNameLength);
        if (!avatar) return Refused();
        const Json name = *avatar;
        // Only avatars on the account's own list can be worn.
        if (std::find(account.Avatars.begin(), account.Avatars.end(), name) == account.Avatars.end()) return Refused();
        account.Avatar = *avatar;
        // The sender changes its avatar only when it next fetches the profile.
        return Applied(true);
    }
    if (type == "UpdateDisplayName") {
        const auto name = Text(arguments, "displayName", GameRules::MaximumDisplayNameLength);
        if (!name || !GameRules::IsValidDisplayName(*name)) return Refused();
        account.DisplayName = *name;
        return Applied(false);
    }
    if (FriendRules::IsFriendRecord(type)) {
        FriendRules::Outcome outcome = FriendRules::Apply(storage, account, type, arguments);
        // The friend rules report in their own outcome type, so its three fields are carried over,
        // including the other accounts that were changed.
        return {outcome.Applied, outcome.ClientOutOfStep, std::move(outcome.OthersChanged)};
    }
    if (type == "RequestLife") {
        const std::int64_t at = EffectiveDate(dateUtcMs, nowMs);
        // The interval is measured between effective dates. A record sent late but dated earlier
        // is judged by that earlier date, not by its arrival.
        if (at - account.LastLifeRequestMs < PuzzleConsts::LifeRequestMinHours * HourMs) return Refused();
        account.LifeRequested = true;
        account.LastLifeRequestMs = at;
        // When the sender's clock runs ahead, the stored date is the server's: a record dated 5000
        // at server time 4000 is kept as 4000 and the sender is reported out of step.
        TransactionOutcome outcome = Applied(at != dateUtcMs);
        outcome.OthersChanged = FriendRules::MarkLifeRequested(storage, account.Id);
        return outcome;
    }
    if (type == "FacebookInvitation") {
        const std::int64_t at = EffectiveDate(dateUtcMs, nowMs);
        if (at - account.LastFacebookInvitationMs < PuzzleConsts::FacebookInvitationRewardMinDays * DayMs)
            return Refused();
        // Storing the date starts the next waiting period, so a repeat of the same record is
        // refused.
        account.LastFacebookInvitationMs = at;
        // The reward arrives as the sender's next "EarnLife".
        account.LifeCredits += PuzzleConsts::FacebookInvitationReward;
        return Applied(at != dateUtcMs);
    }
    if (type == "StartGame") {
        const auto gameId = Text(arguments, "gameId", L::MaximumGameIdLength);
        const auto gameType = Text(arguments, "gameType", L::MaximumGameTypeLength);
        // A type without a maximum payout is unknown to the game rules. Refusing it here means a
        // stored game has a type that EarnGold can look up later.
        if (!gameId || !IsIdentifier(*gameId) || *gameId == "ad" || !gameType || !GameRules::MaximumGold(*gameType))
            return Refused();
        // An id this account has already used is refused, so an existing record with its paid and
        // finished marks is not started over.
        if (storage.FindGame(account.Id, *gameId)) return Refused();
        StoredGame game;
        game.AccountId = account.Id;
        game.GameId = *gameId;
        game.GameType = *gameType;
        game.StartedMs = EffectiveDate(dateUtcMs, nowMs);
        storage.SaveGame(game);
        return Applied(false);
    }
    if (type == "FinishGame") {
        const auto gameId = Text(arguments, "gameId", L::MaximumGameIdLength);
        auto won = arguments.find("won");
        // "won" must be a real boolean; 1 or "true" is refused.
        if (!gameId || won == arguments.end() || !won->is_boolean()) return Refused();
        std::optional<StoredGame> game = storage.FindGame(account.Id, *gameId);
        if (!game || game->FinishedMs) return Refused();
        // Setting the finish time closes the game: a second FinishGame is refused, and so is a
        // later EarnGold.
        game->FinishedMs = EffectiveDate(dateUtcMs, nowMs);
        game->Won = won->get<bool>();
        storage.SaveGame(*game);
        return Applied(false);
    }
    if (type == "UpdateLanguage") {
        const auto language = Text(arguments, "language", L::MaximumLanguageLength);
        // Empty is accepted and clears the language; otherwise only letters, digits, "_" and "-"
        // pass, as in "pt-BR".
        if (!language || (!language->empty() && !IsIdentifier(*language))) return Refused();
        account.Language = *language;
        return Applied(false);
    }
    if (type == "UpdateDeviceToken") {
        const auto token = Text(arguments, "token", L::MaximumDeviceTokenLength);
        if (!token || !IsPrintableAscii(*token)) return Refused();
        account.DeviceToken = *token;
        return Applied(false);
    }
    // An unknown type is refused like a bad record, without an exception.
    return Refused();
}

}  // namespace server
