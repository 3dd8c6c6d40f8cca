#pragma once
// A transport for tests: answers each server method from a script, a given number of frames after
// the call, so that callers really wait. Calls with nothing scripted fail as a broken exchange.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Scheduler.h"
#include "base/Task.h"
#include "net/TavrinTransport.h"

class ScriptedTransport : public TavrinTransport {
public:
    using Json = nlohmann::ordered_json;

    // One scripted answer.
    struct Answer {
        TavrinReply Reply;
        int Frames = 1;                       // frames until it arrives; 0 answers without waiting
        std::optional<std::string> Failure;   // set: the exchange breaks down with this message instead
        std::function<void()> OnArrival;      // runs as the answer arrives, before the caller resumes
    };

    // An "ok" envelope around `payload`.
    static TavrinReply Ok(const Json& payload) {
        return Raw(Json::object({{"status", "ok"}, {"payload", payload}}).dump());
    }
    // A reply with exactly this body, content type and status.
    static TavrinReply Raw(std::string body, std::string contentType = "application/json", int status = 200) {
        return TavrinReply{status, std::move(contentType), std::move(body)};
    }

    // Queues `answer` for the next call of `method`; answers of one method are used in order.
    void Script(const std::string& method, Answer answer) { _script[method].push_back(std::move(answer)); }
    // Queues an "ok" envelope with `payload`, arriving after `frames` frames.
    void Reply(const std::string& method, const Json& payload, int frames = 1) {
        Script(method, Answer{Ok(payload), frames, std::nullopt, {}});
    }
    // Queues a broken exchange, noticed after `frames` frames.
    void Fail(const std::string& method, std::string message, int frames = 1) {
        Script(method, Answer{{}, frames, std::move(message), {}});
    }

    // Every request posted so far, in order.
    const std::vector<TavrinRequest>& Sent() const { return _sent; }
    // The argument objects of the requests for `method`, in order.
    std::vector<Json> SentArguments(const std::string& method) const {
        std::vector<Json> arguments;
        for (const TavrinRequest& request : _sent)
            if (request.Method == method) arguments.push_back(Json::parse(request.Body));
        return arguments;
    }
    // Number of exchanges under way.
    int InFlight() const { return *_inFlight; }
    // Number of scripted answers not used yet.
    std::size_t Unused() const {
        std::size_t count = 0;
        for (const auto& [method, answers] : _script) count += answers.size();
        return count;
    }

    base::Task<TavrinReply> Post(TavrinRequest request, base::CancellationToken cancellationToken) override {
        _sent.push_back(request);
        auto queue = _script.find(request.Method);
        if (queue == _script.end() || queue->second.empty())
            throw TavrinTransportException("Nothing scripted for '" + request.Method + "'");
        Answer answer = std::move(queue->second.front());
        queue->second.pop_front();
        // The wait keeps only what it owns, so the transport may go while an answer is on its way.
        co_return co_await Deliver(std::move(answer), std::move(cancellationToken), _inFlight);
    }

private:
    static base::Task<TavrinReply> Deliver(Answer answer, base::CancellationToken cancellationToken,
                                           std::shared_ptr<int> inFlight) {
        ++*inFlight;
        struct Landing {
            std::shared_ptr<int> count;
            ~Landing() { --*count; }
        } landing{inFlight};
        for (int frame = 0; frame < answer.Frames; ++frame) co_await base::NextFrame(cancellationToken);
        if (answer.OnArrival) answer.OnArrival();
        if (answer.Failure) throw TavrinTransportException(*answer.Failure);
        co_return std::move(answer.Reply);
    }

    std::map<std::string, std::deque<Answer>> _script;
    std::vector<TavrinRequest> _sent;
    std::shared_ptr<int> _inFlight = std::make_shared<int>(0);
};
