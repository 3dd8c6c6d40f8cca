// The facade's rank lists and player search: calls a screen waits for, each with the answer it
// falls back to when the server cannot give one.
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "game/LettrixService.h"

using Json = LettrixService::Json;

namespace {

// The member of the profile a rank list is kept under, as an array (empty when none is kept).
Json Kept(const Json& profile, const std::string& list) {
    const auto kept = profile.is_object() ? profile.find(list) : profile.end();
    return profile.is_object() && kept != profile.end() && kept->is_array() ? *kept : Json::array();
}

}  // namespace

base::Task<Json> LettrixService::Ranking(std::string list) {
    Json reply;
    try {
        std::string method = list;
        reply = co_await SceneSafeCall(std::move(method), Json::object());
    } catch (const base::OperationCanceledException&) {
        throw;  // the program is ending, or the facade has gone: nothing of it to read
    } catch (const std::exception& e) {
        // The screen shows what it showed last time: a scene change, no network, a refusal alike.
        spdlog::debug("{}: the kept list is shown: {}", list, e.what());
        co_return Kept(Profile(), list);
    }
    if (!reply.is_array()) {
        spdlog::warn("{}: the server answered no list", list);
        co_return Kept(Profile(), list);
    }
    UpdateProfile("$." + list, reply);
    try {
        co_await Save();
    } catch (const std::exception& e) {
        // The list is good all the same; it is kept at the next save.
        spdlog::warn("{}: the list could not be kept: {}", list, e.what());
    }
    co_return reply;
}

base::Task<Json> LettrixService::SearchByName(std::string displayName) {
    std::string method = "searchUserByDisplayName";
    Json arguments = Json::object();
    arguments["displayName"] = std::move(displayName);
    try {
        Json reply = co_await SceneSafeCall(std::move(method), std::move(arguments));
        if (reply.is_array()) co_return reply;
        spdlog::warn("searchUserByDisplayName: the server answered no list");
    } catch (const base::OperationCanceledException&) {
        throw;
    } catch (const std::exception& e) {
        spdlog::debug("searchUserByDisplayName: nobody found: {}", e.what());
    }
    co_return Json::array();
}

base::Task<Json> LettrixService::SearchByTavrinId(std::int32_t tavrinId) {
    std::string method = "searchUserByTavrinId";
    Json arguments = Json::object();
    arguments["tavrinId"] = tavrinId;
    try {
        Json reply = co_await SceneSafeCall(std::move(method), std::move(arguments));
        if (reply.is_object()) co_return reply;
    } catch (const base::OperationCanceledException&) {
        throw;
    } catch (const std::exception& e) {
        spdlog::debug("searchUserByTavrinId: nobody found: {}", e.what());
    }
    co_return Json();
}
