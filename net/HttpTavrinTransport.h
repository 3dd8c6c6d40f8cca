#pragma once
// The service client's transport over HTTP(S): each call is a request to the service address plus
// the method name, with the headers the game server expects; replies are read whole or as streams.

#include <memory>
#include <string>

#include "net/TavrinTransport.h"
#include "platform/HttpClient.h"

// Sends method calls through a shared HTTP client (whose Pump the frame loop runs).
class HttpTavrinTransport : public TavrinTransport {
public:
    struct Settings {
        std::string ServiceUri;      // absolute address of the service, ending in "/lettrix/"
        std::string DeviceType;      // "X-DeviceType": the platform's name
        std::string ClientVersion;   // "X-ClientVersion": the application's version
    };

    // Sends through `client`; throws base::ArgumentException for a service address that is not an
    // absolute https:// one or an http:// one to a loopback host.
    HttpTavrinTransport(std::shared_ptr<platform::HttpClient> client, Settings settings);

    // The address of `method`: the method name in place of whatever follows the last "/" of the
    // service address.
    std::string MethodUri(const std::string& method) const;

    // Sends `request` (dropping the session cookies first when it does not keep the session);
    // a failed exchange ends with TavrinTransportException.
    base::Task<TavrinReply> Post(TavrinRequest request, base::CancellationToken cancellationToken) override;
    // The same, for a reply read line by line.
    base::Task<std::unique_ptr<TavrinStream>> Open(TavrinRequest request, base::CancellationToken cancellationToken) override;

private:
    platform::HttpRequest Prepare(TavrinRequest request) const;

    std::shared_ptr<platform::HttpClient> _client;
    Settings _settings;
};
