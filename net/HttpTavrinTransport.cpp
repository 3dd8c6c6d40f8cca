/*
 * Turns service requests into HTTP requests and hands the answers back in the transport's own
 * types. Post and Open both go through Prepare, which settles cookies, address, headers and body,
 * and then wait on the shared client. Post returns the whole reply, while Open wraps the client's
 * stream in an object that is read line by line. Failures reported by the HTTP client leave here
 * as TavrinTransportException, so callers need not know the platform layer's exceptions.
 */
#include "net/HttpTavrinTransport.h"

#include <optional>
#include <utility>

namespace {

// A streamed reply of the HTTP client; keeps the client alive while it is open.
class HttpTavrinStream : public TavrinStream {
public:
    HttpTavrinStream(std::shared_ptr<platform::HttpClient> client, std::unique_ptr<platform::HttpStream> stream)
        : _client(std::move(client)), _stream(std::move(stream)) {}

    int Status() const override { return _stream->Status(); }
    const std::string& ContentType() const override { return _stream->ContentType(); }
    base::Task<std::optional<std::string>> ReadLine(base::CancellationToken cancellationToken) override {
        try {
            // An empty optional from the client's stream is passed on unchanged; only an
            // HttpException is translated, and other exceptions travel through as they are.
            std::optional<std::string> line = co_await _stream->ReadLine(std::move(cancellationToken));
            co_return line;
        } catch (const platform::HttpException& e) {
            throw TavrinTransportException(e.what());
        }
    }
    void Close() override { _stream->Close(); }
    // Expires with the stream: a read waiting when it goes ends as cancelled.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

private:
    // Declared first, so the stream goes before the client.
    std::shared_ptr<platform::HttpClient> _client;
    std::unique_ptr<platform::HttpStream> _stream;
    base::Lifetime _life;
};

}  // namespace

HttpTavrinTransport::HttpTavrinTransport(std::shared_ptr<platform::HttpClient> client, Settings settings)
    : _client(std::move(client)), _settings(std::move(settings)) {
    // Tests the member, since the parameter has already been moved from. A bad client or address
    // thus fails at construction and not at the first call.
    if (!_client) throw base::ArgumentException("An HTTP transport needs an HTTP client");
    try {
        platform::HttpClient::CheckAddress(_settings.ServiceUri);
    } catch (const platform::HttpException& e) {
        throw base::ArgumentException("The service address cannot be used: " + std::string(e.what()));
    }
}

std::string HttpTavrinTransport::MethodUri(const std::string& method) const {
    const std::string& uri = _settings.ServiceUri;
    const std::size_t hostStart = uri.find("//") + 2;
    const std::size_t lastSlash = uri.rfind('/');
    // An address without a path ("https://host") gets one.
    if (lastSlash < hostStart) return uri + "/" + method;
    return uri.substr(0, lastSlash + 1) + method;
}

platform::HttpRequest HttpTavrinTransport::Prepare(TavrinRequest request) const {
    // The cookies belong to the shared client, so dropping them also affects its other users.
    if (!request.KeepSession) _client->ClearCookies();
    platform::HttpRequest http;
    http.Url = MethodUri(request.Method);
    http.Headers = {
        {"Accept-Language", "en-US"},
        {"X-DeviceType", _settings.DeviceType},
        {"X-ClientVersion", _settings.ClientVersion},
        {"Expect", ""},
    };
    // A GET returns before the body is attached, so Body and Encrypted have no effect on it.
    if (request.Verb == TavrinVerb::Get) {
        http.Method = "GET";
        http.Headers.emplace_back("Accept", "*/*");
        return http;
    }
    http.Body = std::move(request.Body);
    http.Headers.emplace_back("Accept", "application/json");
    http.Headers.emplace_back("Content-Type", "application/json");
    // Only marks the body, which is sent exactly as the request brought it.
    if (request.Encrypted) http.Headers.emplace_back("X-Encryption", "Present");
    return http;
}

base::Task<TavrinReply> HttpTavrinTransport::Post(TavrinRequest request, base::CancellationToken cancellationToken) {
    platform::HttpRequest http = Prepare(std::move(request));
    // The client stays alive for the wait: the transfer belongs to it.
    const std::shared_ptr<platform::HttpClient> client = _client;
    platform::HttpResponse response;
    try {
        response = co_await client->Post(std::move(http), std::move(cancellationToken));
    } catch (const platform::HttpException& e) {
        throw TavrinTransportException(e.what());
    }
    // The status is not examined here: an error status arrives as an ordinary reply, for the
    // caller to judge.
    co_return TavrinReply{response.Status, std::move(response.ContentType), std::move(response.Body)};
}

base::Task<std::unique_ptr<TavrinStream>> HttpTavrinTransport::Open(TavrinRequest request,
                                                                    base::CancellationToken cancellationToken) {
    platform::HttpRequest http = Prepare(std::move(request));
    const std::shared_ptr<platform::HttpClient> client = _client;
    std::unique_ptr<platform::HttpStream> stream;
    try {
        stream = co_await client->Open(std::move(http), std::move(cancellationToken));
    } catch (const platform::HttpException& e) {
        throw TavrinTransportException(e.what());
    }
    // The stream shares ownership of the client, so it can outlive this transport.
    co_return std::make_unique<HttpTavrinStream>(client, std::move(stream));
}
