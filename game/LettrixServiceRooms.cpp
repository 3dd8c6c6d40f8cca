// The facade's match-room operations: creating, joining, finding and leaving rooms, who is online,
// and the room's shared object.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "frame/TavrinApplication.h"
#include "frame/TavrinLocalizer.h"
#include "game/LettrixService.h"

namespace {

using Json = LettrixService::Json;

// Public rooms tried in a row before giving up.
constexpr int MaximumJoinAttempts = 10;

// Tests each step before reading on, so a null reply, one that is not an object, or a "result"
// that is not a string counts as a failure instead of throwing. The string test has to come before
// get_ref, which throws on any other type.
bool Succeeded(const Json& reply) {
    if (!reply.is_object()) return false;
    const auto result = reply.find("result");
    return result != reply.end() && result->is_string() && result->get_ref<const std::string&>() == "success";
}

// A refused room call as the failure the screen shows: the server's reason.
[[noreturn]] void Refuse(const Json& reply) {
    if (reply.is_object()) {
        const auto reason = reply.find("reason");
        // A missing, mistyped or empty reason falls through to the general text below, so the
        // screen never gets a blank message.
        if (reason != reply.end() && reason->is_string() && !reason->get_ref<const std::string&>().empty())
            throw base::Exception(reason->get<std::string>());
    }
    throw base::Exception(TavrinLocalizer::Localize("Unexpected error"));
}

// The reply's "roomId" as a room id.
int RoomId(const Json& reply, const char* method) {
    const auto id = reply.is_object() ? reply.find("roomId") : reply.end();
    if (reply.is_object() && id != reply.end() && id->is_number_integer()) {
        // nlohmann keeps non-negative parsed numbers as unsigned, so both storage kinds need their
        // own range test before narrowing. A room id of 3000000000 is above 2147483647 and ends in
        // the FormatException instead of wrapping to a negative id.
        if (id->is_number_unsigned() ? id->get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<int>::max()}
                                     : id->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                           id->get<std::int64_t>() <= std::numeric_limits<int>::max())
            return id->get<int>();
    }
    throw base::FormatException(std::string("The server's answer to '") + method + "' lacks a usable room id");
}

// The ids of `friends` entries of status "F", in their order.
std::vector<std::int32_t> AcceptedFriendIds(const Json& friends) {
    std::vector<std::int32_t> ids;
    for (const Json& entry : friends) {
        if (!entry.is_object()) continue;
        const auto status = entry.find("status");
        const auto id = entry.find("id");
        // One unusable entry must not stop the others, so an entry without a status, of another
        // status or without an integer id is passed over.
        if (status == entry.end() || *status != "F" || id == entry.end() || !id->is_number_integer()) continue;
        // The same two-way range test as in RoomId, but an id that does not fit is skipped here,
        // not thrown.
        if (id->is_number_unsigned() ? id->get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int32_t>::max()}
                                     : id->get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                                           id->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
            continue;
        ids.push_back(id->get<std::int32_t>());
    }
    return ids;
}

}  // namespace

// Arguments are built before each call: see base/README.md, "Braced lists inside a co_await".

base::Task<int> LettrixService::CreatePrivateGame(std::int32_t userId) {
    std::string method = "createPrivateGame";
    Json arguments = Json::object();
    arguments["allowedUserIds"] = Json::array({userId});
    arguments["isFriendGame"] = false;
    const Json reply = co_await SceneSafeCall(std::move(method), std::move(arguments));
    // Refuse does not return, so the room id is read from successful replies only.
    if (!Succeeded(reply)) Refuse(reply);
    co_return RoomId(reply, "createPrivateGame");
}

base::Task<int> LettrixService::CreateFriendGame() {
    std::vector<std::int32_t> friendIds = AcceptedFriendIds(Friends());
    // OnlineUsers takes its list by value, which leaves `friendIds` whole for the loop below. It
    // answers false for each id when the call fails, so the room is then still requested, with
    // nobody on the allowed list.
    const Json online = co_await OnlineUsers(friendIds);
    Json allowed = Json::array();
    for (const std::int32_t id : friendIds) {
        const auto status = online.is_object() ? online.find(std::to_string(id)) : online.end();
        // With accepted friends 7 and 12 and the answer {"7": true, "12": false}, the allowed list
        // becomes [7]. Comparing with true also rejects values that are not booleans.
        if (online.is_object() && status != online.end() && *status == true) allowed.push_back(id);
    }
    std::string method = "createPrivateGame";
    Json arguments = Json::object();
    arguments["allowedUserIds"] = std::move(allowed);
    arguments["isFriendGame"] = true;
    const Json reply = co_await SceneSafeCall(std::move(method), std::move(arguments));
    if (!Succeeded(reply)) Refuse(reply);
    co_return RoomId(reply, "createPrivateGame");
}

base::Task<int> LettrixService::JoinPrivateGame(int roomId, std::string joinToken) {
    std::string method = "joinGame";
    Json arguments = Json::object();
    arguments["roomId"] = roomId;
    arguments["token"] = std::move(joinToken);
    const Json reply = co_await SceneSafeCall(std::move(method), std::move(arguments));
    if (!Succeeded(reply)) Refuse(reply);
    // The reply carries nothing else that is read, so the caller gets back the id it passed in.
    co_return roomId;
}

base::Task<int> LettrixService::CreateOrJoinPublicGame() {
    for (int attempts = 0;;) {
        // Only refused joins are counted, and the test runs before the next search: after the
        // tenth refusal the method throws without searching again.
        if (attempts >= MaximumJoinAttempts) throw base::Exception(TavrinLocalizer::Localize("All games are full"));
        std::string search = "searchPublicGame";
        const Json found = co_await SceneSafeCall(std::move(search), Json::object());
        // An answered search without "success" means no room to join and leads to creating one. A
        // call that throws leaves the method instead, so no room is created after a network
        // failure or a scene change.
        if (!Succeeded(found)) break;
        const int roomId = RoomId(found, "searchPublicGame");
        std::string join = "joinGame";
        Json arguments = Json::object();
        // Public rooms are joined by id alone; JoinPrivateGame adds a token to the same server
        // method.
        arguments["roomId"] = roomId;
        const Json joined = co_await SceneSafeCall(std::move(join), std::move(arguments));
        if (Succeeded(joined)) co_return roomId;
        // Someone else took the room meanwhile: look for another.
        ++attempts;
    }
    std::string create = "createPublicGame";
    const Json created = co_await SceneSafeCall(std::move(create), Json::object());
    if (!Succeeded(created)) Refuse(created);
    co_return RoomId(created, "createPublicGame");
}

base::Task<LettrixService::Json> LettrixService::SearchAvailablePrivateGame() {
    std::string method = "searchAvailablePrivateGame";
    Json reply;
    try {
        // Goes through Call and not SceneSafeCall, so a scene change while waiting does not
        // discard the answer.
        reply = co_await Call(std::move(method), Json::object());
    } catch (const base::OperationCanceledException&) {
        // Cancellation has to be let through ahead of the general handler, which would report it
        // as "no invitation".
        throw;
    } catch (const std::exception& e) {
        spdlog::debug("no open invitation: {}", e.what());
        co_return Json();
    }
    // Success also proves that the reply is an object, which the lookup below relies on.
    if (!Succeeded(reply)) co_return Json();
    const auto room = reply.find("room");
    if (room == reply.end() || !room->is_object()) co_return Json();
    co_return *room;
}

base::Task<bool> LettrixService::LeaveGame(int roomId) {
    std::string method = "leaveGame";
    Json arguments = Json::object();
    arguments["roomId"] = roomId;
    try {
        const Json reply = co_await SceneSafeCall(std::move(method), std::move(arguments));
        // An answer other than "success" gives false just as a failed call does, but only the
        // failed call is logged.
        co_return Succeeded(reply);
    } catch (const base::OperationCanceledException&) {
        throw;
    } catch (const std::exception& e) {
        spdlog::info("leaving room {} not confirmed: {}", roomId, e.what());
    }
    co_return false;
}

base::Task<LettrixService::Json> LettrixService::OnlineUsers(std::vector<std::int32_t> userIds) {
    std::string method = "onlineUsers";
    Json arguments = Json::object();
    // Copied, not moved: the loop that builds the answer needs the ids after the call.
    arguments["userIds"] = userIds;
    Json reply;
    try {
        reply = co_await SceneSafeCall(std::move(method), std::move(arguments));
    } catch (const base::OperationCanceledException&) {
        throw;
    } catch (const std::exception& e) {
        // `reply` is still null at this point, so the loop below marks each id as false.
        spdlog::debug("online status unknown: {}", e.what());
    }
    // Exactly the ids asked about, each true only when the server says so.
    Json online = Json::object();
    // Walking the question and not the reply drops ids nobody asked about and fills in those the
    // server left out. Asking for 5 and 9 with the reply {"5": true, "8": true} gives {"5": true,
    // "9": false}; a repeated id ends up as one key.
    for (const std::int32_t id : userIds) {
        const std::string key = std::to_string(id);
        const auto status = reply.is_object() ? reply.find(key) : reply.end();
        online[key] = reply.is_object() && status != reply.end() && *status == true;
    }
    co_return online;
}

base::Task<std::shared_ptr<TavrinRemoteObject>> LettrixService::RemoteObject(std::string objectPath,
                                                                           base::CancellationToken cancellationToken) {
    // Two separate tokens are passed: the caller's own for this request, and the application's
    // exit token, which bounds the life of the shared object itself.
    co_return co_await Server().RemoteObject(std::move(objectPath), cancellationToken, Application().ExitToken());
}
