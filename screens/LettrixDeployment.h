#pragma once
// Deployment data of one build: where the game server is, the ad network's key, the maker's web
// pages and the devices that show the log console. Read from a JSON file so that no address or
// key is written into the code.

#include <filesystem>
#include <string>
#include <vector>

struct LettrixDeployment {
    std::string ServiceUri;                       // absolute https address ending in "/lettrix/"
    std::string AdApplicationKey;                 // 48 hexadecimal characters
    std::string PrivacyPolicyUrl;                 // the maker's privacy-policy page
    std::string TermsOfServiceUrl;                // the maker's terms-of-service page
    std::string StoreUrl;                         // the game's store page
    std::vector<std::string> LogConsoleDevices;   // device identifiers that show the log console
    // Text whose presence in a device identifier marks a developer's own machine; empty marks none.
    std::string DevelopmentEditorMarker;
    // The OAuth web client identifier of the game's Google project; empty when the build has none.
    std::string GoogleWebClientId;

    // Reads `path`; throws base::FormatException naming the file and the member at fault.
    static LettrixDeployment Load(const std::filesystem::path& path);
    // Parses `text`; `where` labels errors.
    static LettrixDeployment Parse(const std::string& text, const std::string& where);
    // The build's own file, <resources>/Deployment.json.
    static LettrixDeployment LoadDefault();
};
