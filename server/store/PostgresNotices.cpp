/*
 * Passes short texts between processes over one PostgreSQL channel, with a single thread that owns
 * the connection. Send puts a payload into a queue and wakes that thread; the thread takes the
 * whole queue, sends it with pg_notify, hands incoming notices to the handlers and then sleeps in
 * poll() on the database socket and an eventfd. When the connection breaks, an exception ends
 * Serve, and Run waits and calls it again, with the unsent messages back in the queue. _mutex
 * guards the queue, the stop flag and the connection state; the handlers run without it.
 */
#include "server/store/PostgresNotices.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <vector>

#include <libpq-fe.h>
#include <spdlog/spdlog.h>

namespace server {

namespace {

// How long a lost database is left alone before the next attempt; doubled up to the longest.
constexpr std::chrono::milliseconds FirstRetry{200};
// The waits grow as 200, 400, 800, 1600 and then 2000 ms, since 3200 is cut to this limit.
constexpr std::chrono::milliseconds LongestRetry{2000};

// The name goes into the LISTEN statement as it stands, so it may hold nothing that would need
// quoting; 63 bytes is the longest identifier PostgreSQL keeps by default.
bool IsChannelName(const std::string& text) {
    return !text.empty() && text.size() <= 63 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}


}  // namespace

PostgresNotices::PostgresNotices(std::string url, std::string channel, Handlers handlers, std::string beat,
                                 std::chrono::milliseconds beatInterval)
    : _url(std::move(url)),
      _channel(std::move(channel)),
      _handlers(std::move(handlers)),
      _beat(std::move(beat)),
      _beatInterval(beatInterval) {
    if (!IsChannelName(_channel)) throw std::invalid_argument("a notice channel is a lower-case identifier");
    _wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (_wakeFd < 0) throw std::runtime_error("no eventfd for the notices' thread");
    _thread = std::thread([this] { Run(); });
}

PostgresNotices::~PostgresNotices() {
    {
        std::lock_guard lock(_mutex);
        // Set under the mutex, so that Run cannot test the flag and then miss the notification.
        _stopping = true;
    }
    _retry.notify_all();
    // The thread may be in the back-off wait or in poll(); the notification ends the first, the
    // eventfd the second.
    Wake();
    if (_thread.joinable()) _thread.join();
    ::close(_wakeFd);
}

void PostgresNotices::Wake() {
    const std::uint64_t one = 1;
    // The eventfd keeps its count, so a wake-up written before poll() starts makes that poll()
    // return at once. If the counter is full the write fails, but then a wake-up is already
    // pending.
    [[maybe_unused]] const ssize_t written = ::write(_wakeFd, &one, sizeof one);
}

bool PostgresNotices::Send(std::string payload) {
    if (payload.size() > MaximumPayload) return false;
    {
        std::lock_guard lock(_mutex);
        // A full queue loses its oldest message to take the new one, and Send still returns true:
        // that means queued, not delivered.
        if (_queue.size() >= MaximumQueued) _queue.pop_front();
        _queue.push_back(std::move(payload));
    }
    Wake();
    return true;
}

bool PostgresNotices::IsConnected() const {
    std::lock_guard lock(_mutex);
    return _connected;
}

int PostgresNotices::BackendPid() const {
    std::lock_guard lock(_mutex);
    return _connected ? _backendPid : 0;
}

void PostgresNotices::Run() {
    std::chrono::milliseconds wait = FirstRetry;
    for (;;) {
        {
            std::lock_guard lock(_mutex);
            if (_stopping) return;
        }
        const auto started = std::chrono::steady_clock::now();
        try {
            Serve();
        } catch (const std::exception& error) {
            // The message names the server's address, never the password: libpq does not echo it.
            std::string why = error.what();
            while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) why.pop_back();
            spdlog::warn("The notices between server processes stopped, connecting again: {}", why);
        }
        {
            std::lock_guard lock(_mutex);
            _connected = false;
        }
        // A connection that lasted a while starts the back-off again.
        if (std::chrono::steady_clock::now() - started > LongestRetry) wait = FirstRetry;
        std::unique_lock lock(_mutex);
        // A normal return of Serve means stopping, and the predicate then ends this wait at once.
        if (_retry.wait_for(lock, wait, [this] { return _stopping; })) return;
        wait = std::min(wait * 2, LongestRetry);
    }
}

void PostgresNotices::Serve() {
    // libpq itself: a lost connection must be seen before a statement is sent on it, and its
    // status and socket are what the wait watches.
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(_url.c_str()), &PQfinish);
    if (!connection || PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(connection ? PQerrorMessage(connection.get()) : "out of memory");
    PGconn* db = connection.get();
    const auto run = [db](const char* sql, std::initializer_list<const char*> values) {
        std::vector<const char*> parameters(values);
        std::unique_ptr<PGresult, decltype(&PQclear)> result(
            PQexecParams(db, sql, static_cast<int>(parameters.size()), nullptr, parameters.data(), nullptr, nullptr, 0),
            &PQclear);
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error(PQerrorMessage(db));
    };
    // The channel is checked to be a plain identifier: LISTEN takes no bound name.
    run(("LISTEN " + _channel).c_str(), {});
    {
        std::lock_guard lock(_mutex);
        _connected = true;
        _backendPid = PQbackendPID(db);
    }
    // Called without the mutex, so the handler may call Send; what it queues goes out in the first
    // pass of the loop.
    if (_handlers.Connected) _handlers.Connected();
    auto nextBeat = std::chrono::steady_clock::now();
    for (;;) {
        // What arrived first: a closed connection is found here, before anything is sent on it.
        if (!PQconsumeInput(db) || PQstatus(db) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(db));
        while (PGnotify* notice = PQnotifies(db)) {
            std::string payload = notice->extra ? notice->extra : "";
            PQfreemem(notice);
            if (_handlers.Notice) _handlers.Notice(payload);
        }
        std::deque<std::string> sending;
        {
            std::lock_guard lock(_mutex);
            if (_stopping) return;
            sending.swap(_queue);
        }
        const auto now = std::chrono::steady_clock::now();
        if (!_beat.empty() && now >= nextBeat) {
            sending.push_back(_beat);
            nextBeat = now + _beatInterval;
        }
        while (!sending.empty()) {
            try {
                run("SELECT pg_notify($1, $2)", {_channel.c_str(), sending.front().c_str()});
                sending.pop_front();
            } catch (...) {
                // Put back what was not sent, before anything queued meanwhile.
                std::lock_guard lock(_mutex);
                // Going from the back to the front keeps the order: with b and c unsent and d
                // queued meanwhile, the queue becomes b, c, d.
                while (!sending.empty()) {
                    _queue.push_front(std::move(sending.back()));
                    sending.pop_back();
                }
                while (_queue.size() > MaximumQueued) _queue.pop_front();
                throw;
            }
        }

        pollfd watched[2] = {{PQsocket(db), POLLIN, 0}, {_wakeFd, POLLIN, 0}};
        if (watched[0].fd < 0) throw std::runtime_error("The connection to the database is gone");
        const auto untilBeat = _beat.empty() ? _beatInterval
                                             : std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   nextBeat - std::chrono::steady_clock::now());
        // A beat 5 seconds off gives 1000 ms and an overdue one 0, so poll() never sleeps longer
        // than a second before the connection is looked at again.
        const int timeout = static_cast<int>(std::clamp<std::int64_t>(untilBeat.count(), 0, 1000));
        if (::poll(watched, 2, timeout) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
        if (watched[1].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading sets the count back to zero; otherwise poll() would return at once from then
            // on.
            [[maybe_unused]] const ssize_t read = ::read(_wakeFd, &count, sizeof count);
        }
    }
}

}  // namespace server
