#pragma once
// What carries the service client's method calls to the game server and brings the replies back.
// The desktop build posts them over HTTP (HttpTavrinTransport); tests answer them from a script.

#include <memory>
#include <optional>
#include <string>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Task.h"

// How a request is sent.
enum class TavrinVerb {
    Post,   // the body, with Accept "application/json"
    Get,    // no body, with Accept "*/*" (a remote object's stream)
};

// One method call as it leaves the client.
struct TavrinRequest {
    std::string Method;        // the server method, the last path segment after the service address
    std::string Body;          // the argument object as compact UTF-8 JSON, or its ciphertext
    bool KeepSession = true;   // false: the session cookies are dropped before sending (a new login)
    bool Encrypted = false;    // the body is RSA ciphertext: sent with "X-Encryption: Present"
    TavrinVerb Verb = TavrinVerb::Post;
};

// The server's answer, as received; the client reads the envelope out of it.
struct TavrinReply {
    int Status = 200;          // the HTTP status code
    std::string ContentType;   // the whole Content-Type header value; empty when there was none
    std::string Body;          // the body, read to its end
};

// The exchange could not be carried out: no connection, a broken stream, a refused address.
class TavrinTransportException : public base::Exception {
public:
    using base::Exception::Exception;
};

// A reply read line by line while it arrives; it may stay open indefinitely. Destroying it closes it.
class TavrinStream {
public:
    virtual ~TavrinStream() = default;

    // The HTTP status code.
    virtual int Status() const = 0;
    // The whole Content-Type header value; empty when there was none.
    virtual const std::string& ContentType() const = 0;
    // The next line without its ending, or none at the end of the stream. Fails with
    // TavrinTransportException when the stream breaks or is closed, and with
    // base::TaskCanceledException (the stream closed) once `cancellationToken` is cancelled.
    virtual base::Task<std::optional<std::string>> ReadLine(base::CancellationToken cancellationToken) = 0;
    // Stops the transfer; later reads fail.
    virtual void Close() = 0;
};

// Posts method calls. Several may be in flight at once; everything runs on the main thread.
class TavrinTransport {
public:
    virtual ~TavrinTransport() = default;

    // Sends `request`; ends with the reply once it has arrived completely, whatever its status.
    // Fails with TavrinTransportException when the exchange breaks down, and with
    // base::TaskCanceledException (the exchange aborted) once `cancellationToken` is cancelled.
    virtual base::Task<TavrinReply> Post(TavrinRequest request, base::CancellationToken cancellationToken) = 0;

    // Sends `request` and ends, once the reply's headers are in, with the reply as a stream of lines,
    // whatever its status. Fails as Post does; a transport without streams fails with
    // TavrinTransportException.
    virtual base::Task<std::unique_ptr<TavrinStream>> Open(TavrinRequest request, base::CancellationToken cancellationToken) {
        (void)cancellationToken;
        throw TavrinTransportException("This transport carries no streamed replies ('" + request.Method + "')");
        co_return nullptr;
    }
};
