#pragma once
// A response that stays open and takes whole lines as they come: an event stream or a shared
// object's listen stream. The HTTP layer implements it; the game only writes to it.

#include <memory>
#include <string>

namespace server {

class LineStream {
public:
    virtual ~LineStream() = default;
    // Queues one whole line ("\n"-terminated) for writing; a stream that cannot keep up drops itself.
    virtual void Send(std::shared_ptr<const std::string> line) = 0;
    // Ends the stream: what is queued is still written, then the response ends.
    virtual void End() = 0;
};

}  // namespace server
