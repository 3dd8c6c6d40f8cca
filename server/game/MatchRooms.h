#pragma once
// Match rooms: where two players meet for a match, each room with the shared object both clients
// stream ("room/<id>"). Rooms live in this process only; everything runs on the server's I/O thread.
//
// The shared object: {"players": {"<userId>": {"displayName", "catches", "tryCount", "isQuit"}},
// "wordCount", "finishTime" (ms since 1970 UTC), "started", "isDeclined"}. The server writes all of
// it but each player's own three counters, which only that player writes, through Update.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/game/EventSink.h"
#include "server/game/LineStream.h"
#include "server/game/Secrets.h"

namespace server {

class MatchRooms {
public:
    using Json = nlohmann::ordered_json;

    static constexpr int MatchWordCount = 10;                           // the word-count target of both boards
    static constexpr std::chrono::seconds MatchDuration{210};           // the match clock
    static constexpr std::chrono::seconds StartLeadIn{3};               // between the start and the clock running
    static constexpr std::chrono::seconds FinishGrace{30};              // a finished room stays this long
    static constexpr std::chrono::seconds OpenRoomLimit{75};            // a room that never starts ends after this
    static constexpr int PlayersPerMatch = 2;
    static constexpr std::size_t MaximumInvitedPlayers = 200;
    static constexpr std::int64_t MaximumTryCount = 1000;
    static constexpr std::size_t MaximumUpdateRecords = 16;
    static constexpr std::size_t MaximumStreamsPerPlayer = 4;           // more end the oldest
    static constexpr std::size_t JoinTokenBytes = 16;

    struct Dependencies {
        std::function<std::int64_t()> NowMs;  // the clock, ms since 1970 UTC
        RandomSource Random;                  // room ids and join tokens
        EventSink* Events = nullptr;          // invitations (may be null)
        // The display name of account `id`; none when there is no such account.
        std::function<std::optional<std::string>(std::int64_t id)> DisplayName;
        // Whether `a` and `b` may meet in a room. Blocking between players plugs in here; empty: always.
        std::function<bool(std::int64_t a, std::int64_t b)> MayPlayTogether;
    };

    explicit MatchRooms(Dependencies dependencies);
    ~MatchRooms();
    MatchRooms(const MatchRooms&) = delete;
    MatchRooms& operator=(const MatchRooms&) = delete;

    // A private room of `caller` inviting `allowed` (the caller, duplicates, unknown accounts and
    // players who may not meet the caller dropped; at most MaximumInvitedPlayers); each invited
    // player gets a "Game"/"Invite" event. {"result": "success", "roomId"}.
    Json CreatePrivate(std::int64_t caller, const std::vector<std::int64_t>& allowed, bool isFriendGame);
    // The oldest public room waiting for a rival (the caller joins it), else a new public room of
    // the caller. {"result": "success", "roomId"}.
    Json CreatePublic(std::int64_t caller);
    // `caller` joins room `roomId`; a private room wants the caller's own unused `token`.
    // {"result": "success"} or {"result": "failed", "reason"}.
    Json Join(std::int64_t caller, std::int64_t roomId, const std::optional<std::string>& token);
    // The oldest public room waiting for a rival that is not the caller's: {"result": "success",
    // "roomId"}, else {"result": "failed", "reason"}.
    Json SearchPublic(std::int64_t caller) const;
    // The newest open private room that invited `caller` and whose invitation is unused:
    // {"result": "success", "room": {"roomId", "joinToken", "displayName"}}, else {"result": "failed"}.
    Json SearchAvailablePrivate(std::int64_t caller) const;
    // Before the start the caller's entry goes (an empty room ends); after it his "isQuit" is set.
    // {"result": "success"}, or "failed" when he is not in the room.
    Json Leave(std::int64_t caller, std::int64_t roomId);
    // `caller` turns down his invitation to `roomId` (nothing when there is none); when every
    // invited player has, "isDeclined" is set.
    void Decline(std::int64_t caller, std::int64_t roomId);

    // Whether `path` names a room's shared object ("room/" and decimal digits).
    static bool IsRoomPath(std::string_view path);
    // Sends the snapshot of room `path` to `stream` and then its changes. Throws MethodError
    // "NotFound" (no such room) or "Forbidden" (the caller is not one of its players).
    void Listen(std::string_view path, std::int64_t caller, LineStream& stream);
    // `stream` gets nothing more; safe for any stream.
    void StopListening(LineStream& stream);
    // Applies the caller's change list `diffs` to his own entry of room `path`, all or nothing, and
    // answers the version after it. Throws MethodError ("NotFound", "Forbidden", "InvalidArguments").
    std::int64_t Update(std::string_view path, std::int64_t caller, const Json& diffs);
    // Ends rooms past their time: finished plus FinishGrace, or never started within OpenRoomLimit.
    void Tick();

    // The shared object of room `roomId`, none when there is no such room.
    std::optional<Json> Object(std::int64_t roomId) const;
    // The room `accountId` is in, none when he is in none.
    std::optional<std::int64_t> RoomOf(std::int64_t accountId) const;
    // How many rooms are live.
    std::size_t RoomCount() const { return _rooms.size(); }

private:
    struct Invitation {
        std::string Token;      // handed only to the invited player
        bool Spent = false;     // used to join, or declined
        bool Declined = false;
    };
    struct Listener {
        LineStream* Stream;
        std::int64_t AccountId;
    };
    struct Room {
        std::int64_t Id = 0;
        std::uint64_t Serial = 0;  // creation order
        bool IsPublic = false;
        bool IsFriendGame = false;
        std::int64_t CreatorId = 0;
        std::string CreatorName;
        std::int64_t CreatedMs = 0;
        Json Object;
        std::int64_t Version = 1;
        std::map<std::int64_t, Invitation> Invited;
        std::vector<Listener> Listeners;
    };

    Room& NewRoom(std::int64_t creator, bool isPublic);
    Room* Find(std::int64_t roomId);
    const Room* Find(std::int64_t roomId) const;
    Room* FindPath(std::string_view path);
    // Whether `room` waits for a rival that `caller` may be.
    bool IsWaitingFor(const Room& room, std::int64_t caller) const;
    // Why `caller` cannot join `room` (empty: he can).
    std::string JoinRefusal(const Room& room, std::int64_t caller, const std::optional<std::string>& token) const;
    // Puts `caller` into `room` (after leaving any other room) and starts the match when it is full.
    void Enter(Room& room, std::int64_t caller);
    // `caller` leaves whatever room he is in, as Leave does.
    void LeaveCurrent(std::int64_t caller);
    // Applies the object `after` to `room` as one numbered change sent to every listener.
    void Commit(Room& room, Json after);
    // Ends the streams of listeners who are no longer players of `room`.
    void DropOutsiders(Room& room);
    // Ends `room`: its streams are ended and it is freed.
    void End(std::int64_t roomId);
    static bool IsPlayer(const Room& room, std::int64_t accountId);
    bool MayMeet(std::int64_t a, std::int64_t b) const;

    Dependencies _dependencies;
    std::unordered_map<std::int64_t, Room> _rooms;
    std::unordered_map<std::int64_t, std::int64_t> _roomOf;          // account -> room
    std::unordered_map<LineStream*, std::int64_t> _streamRoom;       // listening stream -> room
    std::uint64_t _serial = 0;
};

}  // namespace server
