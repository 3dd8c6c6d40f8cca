#pragma once
// HTTP(S) POSTs over libcurl's multi interface, driven once per frame by Pump on the main thread:
// no thread of its own and no blocking call. One cookie store is shared by every request; TLS
// certificates are verified; connections are kept alive and reused.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Task.h"

namespace platform {

// One POST.
struct HttpRequest {
    std::string Url;                                            // absolute http:// or https:// address
    std::vector<std::pair<std::string, std::string>> Headers;   // sent as given; an empty value removes a default
    std::string Body;
};

// The answer to a POST, whatever its status.
struct HttpResponse {
    int Status = 0;            // the HTTP status code
    std::string ContentType;   // the whole Content-Type header value; empty when there was none
    std::string Body;          // the body, read to its end
};

// A POST that could not be carried out: refused, broken, too large, a bad address.
class HttpException : public base::Exception {
public:
    using base::Exception::Exception;
};

class HttpClient {
public:
    // Replies larger than this fail the POST instead of filling memory.
    static constexpr std::size_t MaximumReplyBytes = 16 * 1024 * 1024;
    // Most connections kept open to one host.
    static constexpr long MaximumHostConnections = 10;

    // Throws HttpException when libcurl cannot be set up.
    HttpClient();
    // Aborts every transfer; POSTs still waiting end as cancelled.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts `request`; ends with the response at the first Pump after it has arrived completely.
    // Fails with HttpException when the exchange breaks down, and with base::TaskCanceledException
    // (the transfer aborted) once `cancellationToken` is cancelled.
    base::Task<HttpResponse> Post(HttpRequest request, base::CancellationToken cancellationToken = {});
    // Moves every transfer on as far as it can go without waiting; call once a frame.
    void Pump();
    // Waits up to `timeout` for network activity of the transfers (for loops that have nothing else to do).
    void Wait(std::chrono::milliseconds timeout);
    // Forgets every cookie (a new session).
    void ClearCookies();
    // Number of transfers under way.
    std::size_t ActiveCount() const { return _transfers.size(); }

    // Expires with the client: POSTs waiting when it goes end as cancelled.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

private:
    struct Transfer;
    struct Handles;

    void Abort(const std::shared_ptr<Transfer>& transfer);
    void Finish(const std::shared_ptr<Transfer>& transfer, int result);

    std::unique_ptr<Handles> _handles;
    std::map<void*, std::shared_ptr<Transfer>> _transfers;
    base::Lifetime _life;
};

}  // namespace platform
