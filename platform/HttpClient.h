#pragma once
// HTTP(S) requests over libcurl's multi interface, driven once per frame by Pump on the main thread:
// no thread of its own and no blocking call. One cookie store is shared by every request; TLS
// certificates are verified; connections are kept alive and reused; nothing is decompressed; plain
// http:// goes to loopback hosts only. A reply is either read whole (Post) or as a stream of lines
// (Open) that may stay open indefinitely.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Task.h"

namespace platform {

// One request.
struct HttpRequest {
    std::string Url;                                            // absolute https:// address, or http:// to a loopback host
    std::vector<std::pair<std::string, std::string>> Headers;   // sent as given; an empty value removes a default
    std::string Body;                                           // sent with a POST; a GET has none
    std::string Method = "POST";                                // "POST" or "GET"
};

// The answer to a POST, whatever its status.
struct HttpResponse {
    int Status = 0;            // the HTTP status code
    std::string ContentType;   // the whole Content-Type header value; empty when there was none
    std::string Body;          // the body, read to its end
};

// A request that could not be carried out: refused, broken, too large, a bad address.
class HttpException : public base::Exception {
public:
    using base::Exception::Exception;
};

// Cuts a byte stream into lines ended by "\n" or "\r\n", however the bytes arrive.
class LineBuffer {
public:
    // Lines longer than `maximumLineBytes` (without their ending) make Append report an overflow.
    explicit LineBuffer(std::size_t maximumLineBytes) : _maximumLineBytes(maximumLineBytes) {}

    // Adds `bytes`; false once a line has grown past the maximum (the buffer is then of no use).
    bool Append(std::string_view bytes);
    // Whether a complete line is waiting.
    bool HasLine() const { return _completeLines > 0; }
    // The next complete line without its ending, or none.
    std::optional<std::string> Next();
    // At the end of the stream: the last line when it had no ending, else none; empties the buffer.
    std::optional<std::string> TakeRest();
    // Bytes held and not yet handed out.
    std::size_t Size() const { return _buffer.size() - _start; }

private:
    std::string Line(std::size_t end);

    std::size_t _maximumLineBytes;
    std::string _buffer;
    std::size_t _start = 0;
    std::size_t _completeLines = 0;
    std::size_t _currentLineBytes = 0;
    bool _first = true;
};

class HttpClient;

// The reply to a request opened with HttpClient::Open: status and content type as soon as the
// headers are in, then the body line by line. Closing (or destroying) it aborts the transfer.
class HttpStream {
public:
    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    // The HTTP status code.
    int Status() const { return _status; }
    // The whole Content-Type header value; empty when there was none.
    const std::string& ContentType() const { return _contentType; }

    // The next line of the body (UTF-8, without its ending; a leading byte-order mark dropped), or
    // none at the end of the stream. Fails with HttpException when the transfer breaks, a line is
    // longer than HttpClient::MaximumLineBytes or the stream has been closed; once
    // `cancellationToken` is cancelled the stream is closed and the read ends as
    // base::TaskCanceledException.
    base::Task<std::optional<std::string>> ReadLine(base::CancellationToken cancellationToken = {});
    // Aborts the transfer (nothing when it has ended already); later reads fail.
    void Close();
    // Whether the body has been read to its end or the stream has failed or been closed.
    bool IsEnded() const;

    // Expires with the stream: a read waiting when it goes ends as cancelled.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

private:
    friend class HttpClient;
    struct Parts;
    explicit HttpStream(std::unique_ptr<Parts> parts);

    std::unique_ptr<Parts> _parts;
    int _status = 0;
    std::string _contentType;
    bool _closed = false;
    base::Lifetime _life;
};

class HttpClient {
public:
    // Replies larger than this fail the POST instead of filling memory.
    static constexpr std::size_t MaximumReplyBytes = 16 * 1024 * 1024;
    // A streamed line longer than this fails the stream.
    static constexpr std::size_t MaximumLineBytes = 1024 * 1024;
    // A stream holding this many unread bytes stops receiving until lines are read.
    static constexpr std::size_t MaximumUnreadStreamBytes = 4 * 1024 * 1024;
    // Seconds a connection may take to be established; an established transfer has no time limit.
    static constexpr long ConnectTimeoutSeconds = 30;
    // Most connections kept open to one host.
    static constexpr long MaximumHostConnections = 10;

    // Throws HttpException when libcurl cannot be set up.
    HttpClient();
    // Aborts every transfer; POSTs still waiting end as cancelled.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts `request`; ends with the response at the first Pump after it has arrived completely.
    // Fails with HttpException when the exchange breaks down or the address is refused (nothing is
    // sent then), and with base::TaskCanceledException (the transfer aborted) once
    // `cancellationToken` is cancelled.
    base::Task<HttpResponse> Post(HttpRequest request, base::CancellationToken cancellationToken = {});
    // Starts `request` and ends, at the first Pump after its headers are in, with its streamed reply.
    // Fails as Post does.
    base::Task<std::unique_ptr<HttpStream>> Open(HttpRequest request, base::CancellationToken cancellationToken = {});
    // Throws HttpException unless `url` is an absolute https:// address or an http:// one whose host
    // is a loopback address (127.0.0.0/8, ::1 or "localhost").
    static void CheckAddress(const std::string& url);
    // Moves every transfer on as far as it can go without waiting; call once a frame.
    void Pump();
    // Waits up to `timeout` for network activity of the transfers (for loops that have nothing else to do).
    void Wait(std::chrono::milliseconds timeout);
    // Forgets every cookie (a new session).
    void ClearCookies();
    // Number of transfers under way.
    std::size_t ActiveCount() const { return _transfers.size(); }
    // Number of POSTs under way (streams left out: they stay open while nothing happens).
    std::size_t PostCount() const;

    // Expires with the client: POSTs waiting when it goes end as cancelled.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

private:
    friend class HttpStream;
    struct Transfer;
    struct Handles;

    std::shared_ptr<Transfer> Start(HttpRequest& request, bool streamed);
    void Abort(const std::shared_ptr<Transfer>& transfer);
    void Resume(const std::shared_ptr<Transfer>& transfer);
    void Finish(const std::shared_ptr<Transfer>& transfer, int result);

    std::unique_ptr<Handles> _handles;
    std::map<void*, std::shared_ptr<Transfer>> _transfers;
    base::Lifetime _life;
};

}  // namespace platform
