/*
 * Keeps the live match rooms in memory and runs them from opening through joining, play and
 * leaving to their end. Once a room can have listeners, a change follows one path: the shared
 * object is copied, the copy is edited, and Commit diffs it against the current object, raises the
 * version and sends the difference. Three tables have to agree: rooms by id, the room an account
 * is in, and the room a stream follows. A started match keeps its players' entries after they
 * leave, so being listed in the object and being in _roomOf are different things. Rooms end by
 * time only when Tick is called.
 */
#include "server/game/MatchRooms.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "protocol/JsonDiff.h"
#include "server/game/GameRules.h"
#include "server/game/MethodTable.h"

namespace server {

namespace {

using Json = MatchRooms::Json;

constexpr std::string_view RoomPathPrefix = "room/";
// Ten digits cover the largest id NewRoom can draw, 2147483647, and always fit the 64-bit integer
// that FindPath parses into.
constexpr std::size_t MaximumRoomIdDigits = 10;

Json Success() { return Json::object({{"result", "success"}}); }
Json Failed(std::string reason) { return Json::object({{"result", "failed"}, {"reason", std::move(reason)}}); }

// Account ids are the member names under "players", and JSON names are text. Code that walks the
// players turns them back with std::stoll, so the form must stay plain decimal.
std::string Key(std::int64_t accountId) { return std::to_string(accountId); }

std::int64_t MsOf(std::chrono::seconds time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

// A JSON integer that fits 64 signed bits.
std::optional<std::int64_t> Int64(const Json& value) {
    // Fractions are refused even when they are whole, so 3.0 gives none while 3 passes.
    if (!value.is_number_integer()) return std::nullopt;
    // The library stores large positive numbers as unsigned. Without this test a value above
    // INT64_MAX would turn negative in the conversion below.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return value.get<std::int64_t>();
}

// Compared without an early exit, so a guess learns nothing from the time the answer takes.
bool SameToken(const std::string& a, const std::string& b) {
    // The sizes are compared first because sodium_memcmp reads the same number of bytes from both
    // buffers.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

[[noreturn]] void Invalid(const std::string& message) { throw MethodError(message, "InvalidArguments"); }
[[noreturn]] void Forbidden(const std::string& message) { throw MethodError(message, "Forbidden"); }

// Builds one stream line: a kind letter, the version, a bar and the JSON, as in "D2|" followed by
// the change list. Dumping without indentation keeps the JSON on one line, since line breaks
// inside strings are escaped, and text that is not UTF-8 gets replacement characters instead of
// making dump throw. The shared pointer lets all listeners of a change use one buffer.
std::shared_ptr<const std::string> Line(char kind, std::int64_t version, const Json& data) {
    return std::make_shared<const std::string>(fmt::format("{}{}|{}\n", kind, version,
                                                           data.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

}  // namespace

MatchRooms::MatchRooms(Dependencies dependencies) : _dependencies(std::move(dependencies)) {
    // Tests the member, since the parameter has been moved from. Events and MayPlayTogether may be
    // empty and are checked where they are used.
    if (!_dependencies.NowMs || !_dependencies.Random || !_dependencies.DisplayName)
        throw std::invalid_argument("Match rooms need a clock, a random source and display names");
}

// Streams are the HTTP layer's: they are not touched on the way out.
MatchRooms::~MatchRooms() = default;

bool MatchRooms::IsRoomPath(std::string_view path) {
    if (!path.starts_with(RoomPathPrefix)) return false;
    const std::string_view digits = path.substr(RoomPathPrefix.size());
    // "room/" and "room/-1" fail here, while leading zeros pass, so "room/007" leads to room 7.
    return !digits.empty() && digits.size() <= MaximumRoomIdDigits &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

MatchRooms::Room* MatchRooms::Find(std::int64_t roomId) {
    const auto found = _rooms.find(roomId);
    return found == _rooms.end() ? nullptr : &found->second;
}

const MatchRooms::Room* MatchRooms::Find(std::int64_t roomId) const {
    const auto found = _rooms.find(roomId);
    return found == _rooms.end() ? nullptr : &found->second;
}

MatchRooms::Room* MatchRooms::FindPath(std::string_view path) {
    if (!IsRoomPath(path)) return nullptr;
    const std::string_view digits = path.substr(RoomPathPrefix.size());
    std::int64_t id = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), id).ec != std::errc()) return nullptr;
    return Find(id);
}

// Tells whether the account has an entry in the object, not whether it is in the room now: someone
// who quit a started match still counts, and so may go on following it.
bool MatchRooms::IsPlayer(const Room& room, std::int64_t accountId) {
    return room.Object["players"].contains(Key(accountId));
}

bool MatchRooms::MayMeet(std::int64_t a, std::int64_t b) const {
    return !_dependencies.MayPlayTogether || _dependencies.MayPlayTogether(a, b);
}

std::optional<Json> MatchRooms::Object(std::int64_t roomId) const {
    const Room* room = Find(roomId);
    if (!room) return std::nullopt;
    return room->Object;
}

std::optional<std::int64_t> MatchRooms::RoomOf(std::int64_t accountId) const {
    const auto found = _roomOf.find(accountId);
    if (found == _roomOf.end()) return std::nullopt;
    return found->second;
}

MatchRooms::Room& MatchRooms::NewRoom(std::int64_t creator, bool isPublic) {
    // Random ids, so that a restarted server does not hand out the ids its earlier life's clients
    // still hold in the same order.
    std::int64_t id = 0;
    // An id of 0 means that none has been found yet, which is why a drawn 0 is thrown away. After
    // 64 failed draws the method throws instead of looping on.
    for (int attempt = 0; id == 0; ++attempt) {
        if (attempt == 64) throw std::runtime_error("No free room id was found");
        std::uint32_t bits = 0;
        _dependencies.Random(reinterpret_cast<unsigned char*>(&bits), sizeof bits);
        // Masking to 31 bits keeps the id positive and within the ten digits that IsRoomPath
        // accepts.
        const std::int64_t drawn = static_cast<std::int64_t>(bits & 0x7FFF'FFFFu);
        if (drawn != 0 && !_rooms.contains(drawn)) id = drawn;
    }
    // References to elements of an unordered_map survive later insertions, so callers can keep the
    // returned room while others are added. It stays valid until End erases the room.
    Room& room = _rooms[id];
    room.Id = id;
    room.Serial = ++_serial;
    room.IsPublic = isPublic;
    room.CreatorId = creator;
    room.CreatorName = _dependencies.DisplayName(creator).value_or("-");
    room.CreatedMs = _dependencies.NowMs();
    Json players = Json::object();
    players[Key(creator)] = Json::object({{"displayName", room.CreatorName}, {"catches", 0}, {"tryCount", 0}, {"isQuit", false}});
    // "wordCount" and "finishTime" stay 0 until Enter starts the match.
    room.Object = Json::object(
        {{"players", std::move(players)}, {"wordCount", 0}, {"finishTime", 0}, {"started", false}, {"isDeclined", false}});
    // Overwrites any earlier entry, so the caller must have left his former room first; both
    // creating methods call LeaveCurrent before NewRoom.
    _roomOf[creator] = id;
    return room;
}

Json MatchRooms::CreatePrivate(std::int64_t caller, const std::vector<std::int64_t>& allowed, bool isFriendGame) {
    LeaveCurrent(caller);
    Room& room = NewRoom(caller, false);
    room.IsFriendGame = isFriendGame;
    for (const std::int64_t invited : allowed) {
        // Counts accepted invitations, so skipped accounts take up no place under the limit.
        if (room.Invited.size() >= MaximumInvitedPlayers) break;
        if (invited == caller || room.Invited.contains(invited) || !MayMeet(caller, invited)) continue;
        if (!_dependencies.DisplayName(invited)) continue;
        // Each invited player gets a token of his own, so one player's token does not admit
        // another.
        room.Invited[invited].Token = RandomHex(_dependencies.Random, JoinTokenBytes);
    }
    // Nobody to wait for: the creator learns at once that nobody is coming.
    if (room.Invited.empty()) room.Object["isDeclined"] = true;
    if (_dependencies.Events) {
        const std::string date = GameRules::FormatDate(_dependencies.NowMs(), true);
        for (const auto& [invited, invitation] : room.Invited) {
            Json payload = Json::object(
                {{"displayName", room.CreatorName}, {"joinToken", invitation.Token}, {"roomId", room.Id}});
            _dependencies.Events->Publish(
                invited, Json::object({{"channel", "Game"}, {"name", "Invite"}, {"dateUtc", date}, {"payload", std::move(payload)}}));
        }
    }
    spdlog::info("Room {} opened by account {} for {} invited players", room.Id, caller, room.Invited.size());
    return Json::object({{"result", "success"}, {"roomId", room.Id}});
}

bool MatchRooms::IsWaitingFor(const Room& room, std::int64_t caller) const {
    // Exactly one player may be present: an empty room has no rival to offer, and the caller's own
    // waiting room must not be offered to him.
    if (!room.IsPublic || room.Object["started"].get<bool>() || room.Object["players"].size() != 1 || IsPlayer(room, caller))
        return false;
    const std::int64_t waiting = std::stoll(room.Object["players"].begin().key());
    return MayMeet(waiting, caller);
}

Json MatchRooms::SearchPublic(std::int64_t caller) const {
    const Room* oldest = nullptr;
    // The map has no useful order, so the whole of it is scanned and the lowest Serial wins.
    // Whoever has waited longest is served first.
    for (const auto& [id, room] : _rooms)
        if (IsWaitingFor(room, caller) && (!oldest || room.Serial < oldest->Serial)) oldest = &room;
    if (!oldest) return Failed("No open game is waiting for a player");
    return Json::object({{"result", "success"}, {"roomId", oldest->Id}});
}

Json MatchRooms::CreatePublic(std::int64_t caller) {
    // Players who all searched before anyone created would otherwise each wait in a room of
    // their own: a room already waiting takes the caller instead.
    const Json found = SearchPublic(caller);
    if (found["result"] == "success") {
        const std::int64_t roomId = found["roomId"].get<std::int64_t>();
        // JoinRefusal is not needed here: IsWaitingFor has just checked that the room is open, has
        // a place and that the two may meet.
        Enter(_rooms.at(roomId), caller);
        return Json::object({{"result", "success"}, {"roomId", roomId}});
    }
    LeaveCurrent(caller);
    Room& room = NewRoom(caller, true);
    spdlog::info("Room {} opened by account {} for anyone", room.Id, caller);
    return Json::object({{"result", "success"}, {"roomId", room.Id}});
}

// The checks run from the room's state to the caller's own rights, and the first that fails gives
// the reason. A private room accepts only a listed account with its own token, and a declined
// invitation counts as used just like one that was joined with.
std::string MatchRooms::JoinRefusal(const Room& room, std::int64_t caller, const std::optional<std::string>& token) const {
    if (room.Object["started"].get<bool>()) return "This game has already started";
    if (room.Object["players"].size() >= PlayersPerMatch) return "This game is full";
    if (room.IsPublic) {
        for (const auto& player : room.Object["players"].items())
            if (!MayMeet(std::stoll(player.key()), caller)) return "You cannot join this game";
        return {};
    }
    const auto invitation = room.Invited.find(caller);
    if (invitation == room.Invited.end()) return "You are not invited to this game";
    if (invitation->second.Spent) return "This invitation has already been used";
    if (!token || !SameToken(*token, invitation->second.Token)) return "This invitation is not valid";
    return {};
}

Json MatchRooms::Join(std::int64_t caller, std::int64_t roomId, const std::optional<std::string>& token) {
    Room* room = Find(roomId);
    if (!room) return Failed("This game does not exist any more");
    // Joining the room one is already in succeeds without a token, so a repeated request does no
    // harm. It has to come before JoinRefusal, which would answer that the invitation is used or
    // the game has started.
    if (const auto current = _roomOf.find(caller); current != _roomOf.end() && current->second == roomId) return Success();
    const std::string refusal = JoinRefusal(*room, caller, token);
    if (!refusal.empty()) return Failed(refusal);
    // JoinRefusal has found this invitation, so the lookup adds nothing. Marking it used means
    // that the token admits its owner once.
    if (!room->IsPublic) room->Invited[caller].Spent = true;
    Enter(*room, caller);
    return Success();
}

void MatchRooms::Enter(Room& room, std::int64_t caller) {
    // Another room's end never moves this one: the map keeps its elements where they are.
    LeaveCurrent(caller);
    // The new player and, when the room is now full, the start of the match are put into one copy,
    // so listeners receive both as a single version.
    Json after = room.Object;
    after["players"][Key(caller)] = Json::object({{"displayName", _dependencies.DisplayName(caller).value_or("-")},
                                                  {"catches", 0},
                                                  {"tryCount", 0},
                                                  {"isQuit", false}});
    if (after["players"].size() >= PlayersPerMatch) {
        after["wordCount"] = MatchWordCount;
        // The end is fixed once, at the start: 210 s of play plus 3 s of lead-in puts it 213000 ms
        // after now. Leave and Tick both measure against this value.
        after["finishTime"] = _dependencies.NowMs() + MsOf(MatchDuration) + MsOf(StartLeadIn);
        after["started"] = true;
        spdlog::info("Room {}: the match starts", room.Id);
    }
    _roomOf[caller] = room.Id;
    Commit(room, std::move(after));
}

void MatchRooms::LeaveCurrent(std::int64_t caller) {
    const auto current = _roomOf.find(caller);
    // The room id is passed by value, which matters because Leave erases the table entry that
    // `current` points to.
    if (current != _roomOf.end()) Leave(caller, current->second);
}

// Takes the caller out of _roomOf in every successful case, but what happens to his entry depends
// on the match. Before the start it is removed; during play it stays and is marked as quit, so the
// rival still sees his counters.
Json MatchRooms::Leave(std::int64_t caller, std::int64_t roomId) {
    Room* room = Find(roomId);
    const auto current = _roomOf.find(caller);
    if (!room || current == _roomOf.end() || current->second != roomId) return Failed("You are not in this game");
    _roomOf.erase(current);
    Json after = room->Object;
    if (!after["started"].get<bool>()) {
        after["players"].erase(Key(caller));
        // Read before the commit, because `after` is moved away there.
        const bool empty = after["players"].empty();
        // The commit has to come first: DropOutsiders judges by the object, and the leaver's own
        // streams still get the change that removes him before they are ended. End comes last
        // because it frees `room`.
        Commit(*room, std::move(after));
        DropOutsiders(*room);
        if (empty) End(roomId);
    } else if (_dependencies.NowMs() < after["finishTime"].get<std::int64_t>()) {
        // A finished match is left as it ended.
        after["players"][Key(caller)]["isQuit"] = true;
        Commit(*room, std::move(after));
    }
    return Success();
}

void MatchRooms::Decline(std::int64_t caller, std::int64_t roomId) {
    Room* room = Find(roomId);
    if (!room) return;
    const auto invitation = room->Invited.find(caller);
    // A used invitation is left alone, so a player who has joined cannot decline afterwards.
    if (invitation == room->Invited.end() || invitation->second.Spent) return;
    // Marking it as used also makes the token useless for Join and hides the room from
    // SearchAvailablePrivate.
    invitation->second.Spent = true;
    invitation->second.Declined = true;
    // Someone who joined has Declined false, so an accepted invitation keeps this false. With
    // three invited, two refusals change nothing and the third sets "isDeclined".
    const bool everyoneDeclined = std::all_of(room->Invited.begin(), room->Invited.end(),
                                              [](const auto& entry) { return entry.second.Declined; });
    if (everyoneDeclined && !room->Object["started"].get<bool>()) {
        Json after = room->Object;
        after["isDeclined"] = true;
        Commit(*room, std::move(after));
    }
}

Json MatchRooms::SearchAvailablePrivate(std::int64_t caller) const {
    const Room* newest = nullptr;
    for (const auto& [id, room] : _rooms) {
        if (room.IsPublic || room.Object["started"].get<bool>()) continue;
        const auto invitation = room.Invited.find(caller);
        if (invitation == room.Invited.end() || invitation->second.Spent) continue;
        // The highest Serial wins, the reverse of SearchPublic: the latest invitation is the one
        // offered.
        if (!newest || room.Serial > newest->Serial) newest = &room;
    }
    if (!newest) return Json::object({{"result", "failed"}});
    Json offer = Json::object({{"roomId", newest->Id},
                               {"joinToken", newest->Invited.at(caller).Token},
                               {"displayName", newest->CreatorName}});
    return Json::object({{"result", "success"}, {"room", std::move(offer)}});
}

void MatchRooms::Listen(std::string_view path, std::int64_t caller, LineStream& stream) {
    Room* room = FindPath(path);
    if (!room) throw MethodError(fmt::format("There is no room \"{}\"", path), "NotFound");
    if (!IsPlayer(*room, caller)) Forbidden("Only the room's players may follow it");
    // A stream follows one room at a time. Without this, listening again on the same stream would
    // list it twice and send it each change twice.
    StopListening(stream);
    // A client that reconnects again and again keeps a few streams, not all of them.
    std::size_t own = 0;
    for (const Listener& listener : room->Listeners) own += listener.AccountId == caller ? 1 : 0;
    if (own >= MaximumStreamsPerPlayer) {
        // Listeners are appended at the back, so the caller's first entry is his oldest stream.
        const auto oldest = std::find_if(room->Listeners.begin(), room->Listeners.end(),
                                         [caller](const Listener& listener) { return listener.AccountId == caller; });
        LineStream* dropped = oldest->Stream;
        room->Listeners.erase(oldest);
        _streamRoom.erase(dropped);
        // Ended only after both tables have forgotten it, so a StopListening call that results
        // from End would find nothing left to do.
        dropped->End();
    }
    // The snapshot goes out before the stream is registered, so it is the first line: after "S5|"
    // the next change is "D6|". A client can rely on the versions following each other without a
    // gap.
    stream.Send(Line('S', room->Version, room->Object));
    room->Listeners.push_back({&stream, caller});
    _streamRoom[&stream] = room->Id;
}

void MatchRooms::StopListening(LineStream& stream) {
    // The stream table names the room directly, and a stream that is not in it is simply ignored.
    const auto found = _streamRoom.find(&stream);
    if (found == _streamRoom.end()) return;
    if (Room* room = Find(found->second))
        std::erase_if(room->Listeners, [&stream](const Listener& listener) { return listener.Stream == &stream; });
    _streamRoom.erase(found);
}

std::int64_t MatchRooms::Update(std::string_view path, std::int64_t caller, const Json& diffs) {
    Room* room = FindPath(path);
    if (!room) throw MethodError(fmt::format("There is no room \"{}\"", path), "NotFound");
    if (!IsPlayer(*room, caller)) Forbidden("Only the room's players may change it");
    if (!diffs.is_array()) Invalid("\"diffs\" must be an array of change records");
    if (diffs.size() > MaximumUpdateRecords)
        Invalid(fmt::format("An update holds at most {} change records", MaximumUpdateRecords));

    // Records are applied to a copy, so a record that throws, even the last one, leaves the room
    // untouched and nothing is sent.
    Json after = room->Object;
    const std::string own = Key(caller);
    // This reference into `after` stays valid because the loop only overwrites members that exist
    // and adds none.
    Json& entry = after["players"][own];
    const bool started = after["started"].get<bool>();
    const std::int64_t wordCount = after["wordCount"].get<std::int64_t>();
    for (std::size_t i = 0; i < diffs.size(); ++i) {
        const Json& record = diffs[i];
        if (!record.is_object()) Invalid(fmt::format("Change record {} is not an object", i));
        // "o" is accepted but not read; the current value comes from the room's own object.
        for (const auto& member : record.items())
            if (member.key() != "c" && member.key() != "p" && member.key() != "n" && member.key() != "o")
                Invalid(fmt::format("Change record {} has an unknown member \"{}\"", i, member.key()));
        const auto change = record.find("c");
        const auto pathMember = record.find("p");
        if (change == record.end() || !change->is_string() || pathMember == record.end() || !pathMember->is_string())
            Invalid(fmt::format("Change record {} needs a text \"c\" and a text \"p\"", i));
        const std::string& kind = change->get_ref<const std::string&>();
        if (kind == "r") Forbidden(fmt::format("Change record {}: nothing of a room may be removed", i));
        // "m" and "a" are treated alike: both set the member to "n".
        if (kind != "m" && kind != "a") Invalid(fmt::format("Change record {} has an unknown kind \"{}\"", i, kind));
        std::vector<std::string> segments;
        try {
            segments = protocol::JsonDiff::ParsePath(pathMember->get_ref<const std::string&>());
        } catch (const base::Exception&) {
            Invalid(fmt::format("Change record {} has a path that is not UTF-8", i));
        }
        // The path must be exactly "players", the caller's own id and one of three names, which
        // keeps display names, the clock and the rival's entry out of a client's reach.
        if (segments.size() != 3 || segments[0] != "players" || segments[1] != own ||
            (segments[2] != "catches" && segments[2] != "tryCount" && segments[2] != "isQuit"))
            Forbidden(fmt::format("Change record {}: a player may change only his own \"catches\", \"tryCount\" and "
                                  "\"isQuit\"", i));
        const auto value = record.find("n");
        if (value == record.end()) Invalid(fmt::format("Change record {} has no new value \"n\"", i));
        const std::string& name = segments[2];

        if (name == "isQuit") {
            if (!value->is_boolean()) Invalid(fmt::format("Change record {}: \"isQuit\" must be true or false", i));
            // Quitting goes one way. Sending true again is accepted and changes nothing.
            if (entry["isQuit"].get<bool>() && !value->get<bool>())
                Invalid(fmt::format("Change record {}: a player who has quit cannot come back", i));
            entry["isQuit"] = value->get<bool>();
            continue;
        }
        const std::optional<std::int64_t> number = Int64(*value);
        if (!number || *number < 0)
            Invalid(fmt::format("Change record {}: \"{}\" must be a whole number, 0 or more", i, name));
        // Compared with the copy, so each record sees the ones before it in the same call.
        // "catches" 5 followed by "isQuit" true passes, while the reverse order is refused.
        const std::int64_t current = entry[name].get<std::int64_t>();
        // An unchanged value is accepted in any state, even before the start or after quitting.
        // With a current value of 4, a 4 is skipped here, a 3 is refused below and a 5 goes on to
        // the remaining checks.
        if (*number == current) continue;
        if (*number < current) Invalid(fmt::format("Change record {}: \"{}\" cannot go down", i, name));
        if (!started) Invalid(fmt::format("Change record {}: the match has not started", i));
        if (entry["isQuit"].get<bool>())
            Invalid(fmt::format("Change record {}: a player who has quit cannot change \"{}\"", i, name));
        if (name == "catches" && *number > wordCount)
            Invalid(fmt::format("Change record {}: \"catches\" cannot pass the word count {}", i, wordCount));
        if (name == "tryCount" && *number > MaximumTryCount)
            Invalid(fmt::format("Change record {}: \"tryCount\" cannot pass {}", i, MaximumTryCount));
        entry[name] = *number;
    }
    // Worked out before the commit, which moves `after` away and replaces the object compared
    // with. It is true only for the call that turns the flag on.
    const bool quits = entry["isQuit"].get<bool>() && !room->Object["players"][own]["isQuit"].get<bool>();
    Commit(*room, std::move(after));
    // A player who has quit is free to play elsewhere.
    if (quits) {
        const auto current = _roomOf.find(caller);
        // The room is compared because a player who left after the finish is not marked as quit
        // and may already be in another room. Setting the flag here must not take him out of that
        // one.
        if (current != _roomOf.end() && current->second == room->Id) _roomOf.erase(current);
    }
    // Unchanged when the records altered nothing, since Commit raises the version only for a real
    // difference.
    return room->Version;
}

void MatchRooms::Commit(Room& room, Json after) {
    Json diffs = protocol::JsonDiff::Diff(room.Object, after);
    // No difference means no new version and no line, so each version number after the snapshot
    // stands for one sent change.
    if (diffs.empty()) return;
    room.Object = std::move(after);
    ++room.Version;
    const auto line = Line('D', room.Version, diffs);
    // Sending goes over a copy, so the loop would still hold if a Send led to a change of the
    // room's listener list.
    const std::vector<Listener> listeners = room.Listeners;
    for (const Listener& listener : listeners) listener.Stream->Send(line);
}

void MatchRooms::DropOutsiders(Room& room) {
    std::vector<LineStream*> dropped;
    std::erase_if(room.Listeners, [&](const Listener& listener) {
        if (IsPlayer(room, listener.AccountId)) return false;
        dropped.push_back(listener.Stream);
        return true;
    });
    // The streams are ended after the list has been cleaned up, so End is not called while
    // erase_if is working on it.
    for (LineStream* stream : dropped) {
        _streamRoom.erase(stream);
        stream->End();
    }
}

void MatchRooms::End(std::int64_t roomId) {
    const auto found = _rooms.find(roomId);
    if (found == _rooms.end()) return;
    Room& room = found->second;
    // The stream pointers are copied out because the listener list is freed with the room, while
    // the streams are ended last, when no table mentions the room any more.
    std::vector<LineStream*> streams;
    for (const Listener& listener : room.Listeners) {
        streams.push_back(listener.Stream);
        _streamRoom.erase(listener.Stream);
    }
    for (const auto& player : room.Object["players"].items()) {
        const auto member = _roomOf.find(std::stoll(player.key()));
        // Only accounts still in this room are released. One that quit the match keeps its entry
        // here but may by now belong to another room.
        if (member != _roomOf.end() && member->second == roomId) _roomOf.erase(member);
    }
    _rooms.erase(found);
    spdlog::info("Room {} closed", roomId);
    for (LineStream* stream : streams) stream->End();
}

void MatchRooms::Tick() {
    const std::int64_t now = _dependencies.NowMs();
    // The ids are collected first because End erases from the map this loop walks through.
    std::vector<std::int64_t> over;
    for (const auto& [id, room] : _rooms) {
        const bool started = room.Object["started"].get<bool>();
        // An unstarted room goes 75 s after it was opened. A started one goes 30 s after
        // "finishTime", which is 243 s after the start.
        if ((!started && now >= room.CreatedMs + MsOf(OpenRoomLimit)) ||
            (started && now >= room.Object["finishTime"].get<std::int64_t>() + MsOf(FinishGrace)))
            over.push_back(id);
    }
    for (const std::int64_t id : over) End(id);
}

}  // namespace server
