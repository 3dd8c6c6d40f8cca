#pragma once
// Short messages between the server processes that share one PostgreSQL database, over its
// LISTEN/NOTIFY. A thread of its own holds a connection of its own: the server's I/O thread never
// waits for it, and a lost database is reconnected to in the background while messages queue.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace server {

class PostgresNotices {
public:
    // The largest message NOTIFY carries (PostgreSQL's limit is 8000 bytes).
    static constexpr std::size_t MaximumPayload = 7900;
    // Messages kept while the database is away; older ones are dropped first.
    static constexpr std::size_t MaximumQueued = 10'000;

    struct Handlers {
        // A message from any process sharing the channel, this one's included. Runs on the notices' thread.
        std::function<void(const std::string& payload)> Notice;
        // Listening (again) after a (re)connection: what others may have missed can be said again.
        std::function<void()> Connected;
    };

    // Listens on `channel` (a fixed identifier of letters, digits and '_') of the database at `url`;
    // `beat` is sent every `beatInterval` while connected (empty: none).
    PostgresNotices(std::string url, std::string channel, Handlers handlers, std::string beat = {},
                    std::chrono::milliseconds beatInterval = std::chrono::seconds(5));
    ~PostgresNotices();
    PostgresNotices(const PostgresNotices&) = delete;
    PostgresNotices& operator=(const PostgresNotices&) = delete;

    // Queues `payload` for every listening process; false (and nothing sent) when it is larger
    // than MaximumPayload. Safe on any thread; never waits for the database.
    bool Send(std::string payload);
    // Whether the thread is connected and listening now; safe on any thread.
    bool IsConnected() const;
    // The database's process serving the connection now (0 while disconnected); safe on any thread.
    int BackendPid() const;

private:
    void Run();
    // One connection's life: listens, sends what is queued and beats until it breaks or the object stops.
    void Serve();
    void Wake();

    std::string _url;
    std::string _channel;
    Handlers _handlers;
    std::string _beat;
    std::chrono::milliseconds _beatInterval;

    mutable std::mutex _mutex;
    std::condition_variable _retry;
    std::deque<std::string> _queue;
    bool _stopping = false;
    bool _connected = false;
    int _backendPid = 0;
    int _wakeFd = -1;  // an eventfd: Send and the destructor wake the thread out of poll()
    std::thread _thread;
};

}  // namespace server
