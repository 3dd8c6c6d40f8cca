/*
 * Reads the deployment JSON into a LettrixDeployment and refuses it as a whole when a member is
 * missing, unknown or malformed. LoadDefault picks the path, Load reads the file into memory, and
 * Parse does the checking, with a label that lets each error name its source. Parse fills a local
 * object and returns it only at the end, so a caller never receives a half-read deployment.
 */
#include "screens/LettrixDeployment.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/Exceptions.h"
#include "engine/Resources.h"

namespace {

bool IsHex(const std::string& text) {
    // An empty text passes, so callers test the length themselves. The unsigned char parameter
    // matters: isxdigit is undefined for negative char values.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool IsHttps(const std::string& address) { return address.rfind("https://", 0) == 0 && address.size() > 8; }

// A device identifier: 32 hexadecimal digits, or 36 characters grouped 8-4-4-4-12.
bool IsDeviceId(const std::string& id) {
    if (id.size() == 32) return IsHex(id);
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Groups of 8-4-4-4-12 put the dashes at 8, 8+1+4 = 13, 18 and 23; the last group then
        // fills positions 24 to 35.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

}  // namespace

LettrixDeployment LettrixDeployment::Parse(const std::string& text, const std::string& where) {
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::ordered_json::exception& e) {
        // The parser's own exception is turned into FormatException, so callers have one type to
        // catch for bad syntax and bad content.
        throw base::FormatException(where + ": bad JSON: " + e.what());
    }
    if (!json.is_object()) throw base::FormatException(where + ": expected an object");
    LettrixDeployment deployment;
    // A missing member and one of another type, null included, give the same error.
    const auto text_of = [&](const char* key) {
        if (!json.contains(key) || !json[key].is_string())
            throw base::FormatException(where + ": \"" + key + "\" must be a string");
        return json[key].get<std::string>();
    };
    // Names are checked before values are read, so a misspelt optional member is reported instead
    // of being silently treated as absent. A new member has to be added to this list too.
    for (auto& [key, value] : json.items()) {
        static const char* known[] = {"serviceUri", "adApplicationKey", "privacyPolicyUrl", "termsOfServiceUrl",
                                      "storeUrl", "logConsoleDevices", "developmentEditorMarker", "googleWebClientId"};
        if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return key == k; }) == std::end(known))
            throw base::FormatException(where + ": unknown member \"" + key + "\"");
    }
    deployment.ServiceUri = text_of("serviceUri");
    // "/lettrix/" is 9 characters. The length test must come before the subtraction, which would
    // wrap round on a shorter text.
    if (!IsHttps(deployment.ServiceUri) || deployment.ServiceUri.size() < 9 ||
        deployment.ServiceUri.substr(deployment.ServiceUri.size() - 9) != "/lettrix/")
        throw base::FormatException(where + ": \"serviceUri\" must be an https address ending in \"/lettrix/\"");
    deployment.AdApplicationKey = text_of("adApplicationKey");
    if (deployment.AdApplicationKey.size() != 48 || !IsHex(deployment.AdApplicationKey))
        throw base::FormatException(where + ": \"adApplicationKey\" must be 48 hexadecimal characters");
    // Each pair ties a field to its JSON name, so the three pages share one check and the error
    // names the right member.
    for (auto [member, key] : {std::pair{&deployment.PrivacyPolicyUrl, "privacyPolicyUrl"},
                               std::pair{&deployment.TermsOfServiceUrl, "termsOfServiceUrl"},
                               std::pair{&deployment.StoreUrl, "storeUrl"}}) {
        *member = text_of(key);
        if (!IsHttps(*member)) throw base::FormatException(where + ": \"" + key + "\" must be an https address");
    }
    if (!json.contains("logConsoleDevices") || !json["logConsoleDevices"].is_array())
        throw base::FormatException(where + ": \"logConsoleDevices\" must be an array of device identifiers");
    // One bad entry refuses the whole file; an empty array is accepted.
    for (auto& id : json["logConsoleDevices"]) {
        if (!id.is_string() || !IsDeviceId(id.get<std::string>()))
            throw base::FormatException(where + ": \"logConsoleDevices\" holds something that is not a device identifier");
        deployment.LogConsoleDevices.push_back(id.get<std::string>());
    }
    // Optional: a build without developers' machines leaves it out.
    if (json.contains("developmentEditorMarker")) {
        const auto& marker = json["developmentEditorMarker"];
        // Absent and empty differ: leaving the member out is allowed and keeps the field empty,
        // while an empty string is an error.
        if (!marker.is_string() || marker.get<std::string>().empty())
            throw base::FormatException(where + ": \"developmentEditorMarker\" must be a non-empty string");
        deployment.DevelopmentEditorMarker = marker.get<std::string>();
    }
    // Optional: a build without Google sign-in leaves it out.
    if (json.contains("googleWebClientId")) {
        const auto& client = json["googleWebClientId"];
        // Unlike the marker above, an empty string is accepted here and means the same as leaving
        // the member out.
        if (!client.is_string()) throw base::FormatException(where + ": \"googleWebClientId\" must be a string");
        deployment.GoogleWebClientId = client.get<std::string>();
    }
    return deployment;
}

LettrixDeployment LettrixDeployment::Load(const std::filesystem::path& path) {
    // Binary mode hands the bytes to the parser unchanged on every platform.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw base::FormatException("Deployment file '" + path.string() + "': not found");
    std::stringstream text;
    text << file.rdbuf();
    return Parse(text.str(), "Deployment file '" + path.string() + "'");
}

LettrixDeployment LettrixDeployment::LoadDefault() { return Load(engine::Resources::Root() / "Deployment.json"); }
