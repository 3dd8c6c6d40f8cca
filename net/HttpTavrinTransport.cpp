#include "net/HttpTavrinTransport.h"

#include <utility>

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

HttpTavrinTransport::HttpTavrinTransport(std::shared_ptr<platform::HttpClient> client, Settings settings)
    : _client(std::move(client)), _settings(std::move(settings)) {
    if (!_client) throw base::ArgumentException("An HTTP transport needs an HTTP client");
    const std::string& uri = _settings.ServiceUri;
    const bool absolute = (StartsWith(uri, "https://") && uri.size() > 8) || (StartsWith(uri, "http://") && uri.size() > 7);
    if (!absolute) throw base::ArgumentException("The service address '" + uri + "' is not an absolute http(s) address");
}

std::string HttpTavrinTransport::MethodUri(const std::string& method) const {
    const std::string& uri = _settings.ServiceUri;
    const std::size_t hostStart = uri.find("//") + 2;
    const std::size_t lastSlash = uri.rfind('/');
    // An address without a path ("https://host") gets one.
    if (lastSlash < hostStart) return uri + "/" + method;
    return uri.substr(0, lastSlash + 1) + method;
}

base::Task<TavrinReply> HttpTavrinTransport::Post(TavrinRequest request, base::CancellationToken cancellationToken) {
    if (!request.KeepSession) _client->ClearCookies();
    platform::HttpRequest post;
    post.Url = MethodUri(request.Method);
    post.Body = std::move(request.Body);
    post.Headers = {
        {"Accept-Language", "en-US"},
        {"X-DeviceType", _settings.DeviceType},
        {"X-ClientVersion", _settings.ClientVersion},
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"Expect", ""},
    };
    // The client stays alive for the wait: the transfer belongs to it.
    const std::shared_ptr<platform::HttpClient> client = _client;
    platform::HttpResponse response;
    try {
        response = co_await client->Post(std::move(post), std::move(cancellationToken));
    } catch (const platform::HttpException& e) {
        throw TavrinTransportException(e.what());
    }
    co_return TavrinReply{response.Status, std::move(response.ContentType), std::move(response.Body)};
}
