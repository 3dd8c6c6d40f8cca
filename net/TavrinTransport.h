#pragma once
// What carries the service client's method calls to the game server and brings the replies back.
// The desktop build posts them over HTTP (HttpTavrinTransport); tests answer them from a script.

#include <string>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Task.h"

// One method call as it leaves the client.
struct TavrinRequest {
    std::string Method;        // the server method, the last path segment after the service address
    std::string Body;          // the argument object as compact UTF-8 JSON
    bool KeepSession = true;   // false: the session cookies are dropped before sending (a new login)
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

// Posts method calls. Several may be in flight at once; everything runs on the main thread.
class TavrinTransport {
public:
    virtual ~TavrinTransport() = default;

    // Sends `request`; ends with the reply once it has arrived completely, whatever its status.
    // Fails with TavrinTransportException when the exchange breaks down, and with
    // base::TaskCanceledException (the exchange aborted) once `cancellationToken` is cancelled.
    virtual base::Task<TavrinReply> Post(TavrinRequest request, base::CancellationToken cancellationToken) = 0;
};
