// lettrix-load: many simulated players against one game server on this machine. Each player logs
// in with a device id of its own, holds its event stream open and sends "transaction" calls on a
// kept-alive connection of its own; the run prints counts, call rates, latencies and the server's
// resident memory, and ends with the same figures as one JSON line. With --mode rooms the players
// pair up in match rooms instead, listen to their room and send counter updates, and the run also
// measures how long a change takes from one player's update to the rival's listen stream.

#include <utility>  // before Asio: Boost 1.74 with g++ 12

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/Exceptions.h"
#include "protocol/ReplyEnvelope.h"
#include "server/load/LatencyHistogram.h"
#include "server/load/LoadUrl.h"
#include "server/load/ServerProcess.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// Post gives this to the parser as its body limit, so a larger reply ends in a read error and
// counts as a failed call instead of filling memory.
constexpr std::size_t LongestReply = 1 << 20;       // bytes of one call's reply body
constexpr std::size_t LongestEventLine = 1 << 16;   // bytes of one event line
// Tally can hold one entry more than this: when 24 reasons are present, the next new one creates
// "other" as the 25th, and later new ones add to it.
constexpr std::size_t DistinctReasons = 24;         // failure reasons told apart; the rest are "other"
const std::string LoginMethod = "login";
const std::string EventMethod = "event";
const std::string TransactionMethod = "transaction";
const std::string CreateRoomMethod = "createPrivateGame";
const std::string InvitationMethod = "searchAvailablePrivateGame";
const std::string JoinRoomMethod = "joinGame";
const std::string EmptyObject = "{}";

std::atomic<bool> interrupted{false};
// A signal handler may do very little, so it sets the flag and nothing else. The waiting loops of
// the main thread poll the flag, and the final verdict reads it again.
void OnInterrupt(int) { interrupted = true; }

// The initial values double as the defaults that --help prints, since main binds the command line
// options straight to these fields. Duration and Timeout are in seconds, and both rates are per
// second over the whole run; a Worker takes its share of them by its number of players.
struct Options {
    std::string Server;
    int Players = 10;
    std::string Streams = "on";
    double Duration = 10;
    double Rate = 100;
    int Threads = 1;
    int ServerPid = 0;
    std::string SpawnServer;
    std::string DataFolder;
    std::string ServerLog;
    int LoginConcurrency = 64;
    double LoginRate = 1000;
    int InFlight = 64;
    double Timeout = 30;
    double MaxFailureShare = 0.01;
    std::string Record = "language";
    std::string Mode = "calls";
    std::string DeviceType = "Android";
    std::string ClientVersion = LETTRIX_VERSION;
};

// What every player of a run shares; fixed before the threads start.
struct Target {
    // Workers keep a reference to the Target and each CallConnection a pointer, so it must outlive
    // them and stay where it is. Run declares it before the workers for that reason.
    load::ServerAddress Server;
    tcp::endpoint Endpoint;
    std::chrono::milliseconds Timeout{30000};
    std::string DeviceType;
    std::string ClientVersion;
    bool Streams = true;
    bool WinCounts = false;  // "IncreaseWinCount" records instead of "UpdateLanguage"
    bool Rooms = false;      // pairs in match rooms sending updates instead of transactions
    std::string RunId;       // makes this run's device ids its own
};

// Server-provided text made safe to print and bounded.
std::string Printable(std::string_view text, std::size_t longest = 120) {
    // The cut counts bytes and comes first, so the result has at most `longest` bytes plus the
    // three dots. Comparing as unsigned char matters where char is signed: the bytes of a UTF-8
    // character would otherwise be negative, fall below ' ' and turn into '?'.
    std::string out;
    for (const char c : text.substr(0, longest)) out += (static_cast<unsigned char>(c) < ' ' || c == 0x7f) ? '?' : c;
    if (text.size() > longest) out += "...";
    return out;
}

// Bridges Beast's string view type to the standard one. The result owns nothing, so it is valid
// just as long as the response field it came from.
std::string_view ToStd(beast::string_view text) { return {text.data(), text.size()}; }

std::string RandomText(std::mt19937_64& random, std::size_t length) {
    // Letters and digits need no escaping in JSON. The distribution includes both of its bounds,
    // hence size() - 1 as the upper one.
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[pick(random)];
    return text;
}

// Wall-clock time for the dateUtc of a transaction. Durations are measured with Clock instead,
// which is steady, so an adjustment of the system time cannot distort a latency.
std::int64_t NowUtcMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Failure reasons and how often each came.
class Tally {
public:
    void Add(const std::string& reason, std::uint64_t times = 1) {
        if (_counts.size() >= DistinctReasons && !_counts.count(reason)) _counts["other"] += times;
        else _counts[reason] += times;
    }
    // Goes through Add, so the merged tally keeps the same bound on reasons. A reason that one
    // thread counted by name can end up in "other" here when the target is already full.
    void Merge(const Tally& other) {
        for (const auto& [reason, count] : other._counts) Add(reason, count);
    }
    const std::map<std::string, std::uint64_t>& Counts() const { return _counts; }

private:
    std::map<std::string, std::uint64_t> _counts;
};

// What one thread counted; read by the main thread only after the thread has ended.
struct Figures {
    std::uint64_t LoggedIn = 0;
    std::uint64_t LoginFailures = 0;
    // The stream counters cover both kinds of stream, a player's event stream and a room's listen
    // stream, as OpenLines and HoldStream serve both.
    std::uint64_t StreamsOpened = 0;
    std::uint64_t StreamFailures = 0;
    std::uint64_t StreamsDropped = 0;
    std::uint64_t Events = 0;
    std::uint64_t BadEvents = 0;
    // Calls that came to an end, failed ones included, so CallFailures is a part of Calls.
    // LoggedIn and LoginFailures, in contrast, exclude each other.
    std::uint64_t Calls = 0;
    std::uint64_t CallFailures = 0;
    // Calls that fell due while no player was idle. They were not sent, so they enter neither
    // Failures nor Attempts.
    std::uint64_t Skipped = 0;
    std::uint64_t RoomsStarted = 0;
    std::uint64_t RoomFailures = 0;
    // Room lines that were not blank, including those that BadEvents counts too. Attempts sees the
    // bad ones through BadEvents and leaves the good ones out.
    std::uint64_t RoomLines = 0;
    // A percentile read from these is the upper end of a bucket. A sample of 1000 µs has 10 bits,
    // so its shift is 3 and its bucket holds 1000 to 1007; a percentile that lands there reads
    // 1007, or the largest sample if that is lower.
    load::LatencyHistogram LoginLatency;
    load::LatencyHistogram CallLatency;
    load::LatencyHistogram RivalLatency;   // an update sent until the rival's stream has it
    Tally Reasons;

    void Merge(const Figures& other) {
        LoggedIn += other.LoggedIn;
        LoginFailures += other.LoginFailures;
        StreamsOpened += other.StreamsOpened;
        StreamFailures += other.StreamFailures;
        StreamsDropped += other.StreamsDropped;
        Events += other.Events;
        BadEvents += other.BadEvents;
        Calls += other.Calls;
        CallFailures += other.CallFailures;
        Skipped += other.Skipped;
        RoomsStarted += other.RoomsStarted;
        RoomFailures += other.RoomFailures;
        RoomLines += other.RoomLines;
        LoginLatency.Merge(other.LoginLatency);
        CallLatency.Merge(other.CallLatency);
        RivalLatency.Merge(other.RivalLatency);
        Reasons.Merge(other.Reasons);
    }
    std::uint64_t Failures() const {
        return LoginFailures + StreamFailures + StreamsDropped + BadEvents + CallFailures + RoomFailures;
    }
    // Logins, stream openings, event lines, rooms and calls tried; a dropped stream fails one opening.
    std::uint64_t Attempts() const {
        return LoggedIn + LoginFailures + StreamsOpened + StreamFailures + Events + BadEvents + Calls + RoomsStarted +
               RoomFailures;
    }
};

// Builds the POST that calls and event streams share. `method` is appended to the base path as it
// is, so it may carry a query, as in "room/5?update". The cookie is left out while it is empty,
// which is the case for a player's first login.
http::request<http::string_body> BuildRequest(const Target& target, const std::string& method, const std::string& body,
                                              const std::string& cookie) {
    http::request<http::string_body> request(http::verb::post, target.Server.BasePath + method, 11);
    request.set(http::field::host, target.Server.HostHeader);
    request.set(http::field::accept_language, "en-US");
    request.set("X-DeviceType", target.DeviceType);
    request.set("X-ClientVersion", target.ClientVersion);
    request.set(http::field::accept, "application/json");
    request.set(http::field::content_type, "application/json");
    if (!cookie.empty()) request.set(http::field::cookie, cookie);
    request.keep_alive(true);
    request.body() = body;
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    request.prepare_payload();
    return request;
}

// Response is meaningful just when Failure is empty; a failed Post leaves it default-constructed.
// Failure speaks of the connection alone, so a reply with an HTTP error status still counts as a
// whole reply here.
struct Reply {
    std::string Failure;  // empty when a whole reply came
    http::response<http::string_body> Response;
};

// One kept-alive connection for a player's calls, opened on first use and again after a close.
class CallConnection {
public:
    CallConnection(asio::io_context& io, const Target& target) : _stream(io), _target(&target) {}

    // Posts `body` to `method` and reads the whole reply. A kept connection that the server has
    // closed meanwhile (nothing of a reply came) is opened again and the request sent once more.
    asio::awaitable<Reply> Post(const std::string& method, const std::string& body, const std::string& cookie) {
        // The coroutine starts when it is awaited, and its string parameters are references, so
        // temporaries passed to it must live until then. Callers see to that by awaiting it in the
        // same expression that makes the strings. One Post at a time may run on a connection,
        // because both would share the stream and the buffer.
        Reply reply;
        const http::request<http::string_body> request = BuildRequest(*_target, method, body, cookie);
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Remembered before connecting, because only a connection kept from an earlier call
            // can have gone stale in the meantime. A failure on a fresh connection is reported at
            // once.
            const bool reused = _open;
            beast::error_code error;
            if (!_open) {
                _stream.expires_after(_target->Timeout);
                co_await _stream.async_connect(_target->Endpoint, asio::redirect_error(asio::use_awaitable, error));
                if (error) {
                    reply.Failure = "connect: " + error.message();
                    co_return reply;
                }
                _open = true;
                // Bytes left over from the previous connection would otherwise be parsed as the
                // start of the first reply on this one.
                _buffer.clear();
            }
            // The timer starts anew after a connect and then covers the write and the read
            // together, so a call that has to connect first may take longer than one Timeout.
            _stream.expires_after(_target->Timeout);
            co_await http::async_write(_stream, request, asio::redirect_error(asio::use_awaitable, error));
            bool answered = false;
            if (!error) {
                http::response_parser<http::string_body> parser;
                parser.body_limit(LongestReply);
                co_await http::async_read(_stream, _buffer, parser, asio::redirect_error(asio::use_awaitable, error));
                // Tells whether any part of a reply was parsed. Once it was, the server has
                // answered this request, so it is not sent a second time.
                answered = parser.got_some();
                if (!error) {
                    reply.Response = parser.release();
                    // The server asked for the connection to end after this reply, so the next
                    // Post connects again rather than finding it closed.
                    if (!reply.Response.keep_alive()) Close();
                    co_return reply;
                }
            }
            Close();
            // The errors that a peer's close shows up as, on a read or on a write. A timeout is
            // not among them: a slow server fails the call and gets no second request.
            const bool stale = error == http::error::end_of_stream || error == asio::error::eof ||
                               error == asio::error::connection_reset || error == asio::error::broken_pipe;
            if (reused && !answered && stale) continue;
            reply.Failure = error.message();
            co_return reply;
        }
        reply.Failure = "the connection closed twice";
        co_return reply;
    }

    // Shutdown fails when the socket is not connected, and that is of no interest here. Closing
    // the stream also ends a pending operation with an error, which is how Worker::Close wakes a
    // call that waits for its reply.
    void Close() {
        beast::error_code ignored;
        _stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        _stream.close();
        _open = false;
    }

private:
    beast::tcp_stream _stream;
    beast::flat_buffer _buffer;
    const Target* _target;
    bool _open = false;
};

// A streamed reply read line by line: an event stream or a room's listen stream.
struct LineReader {
    // A reader is passed by reference to coroutines that run as long as the stream does, so it
    // must not move. It lives inside a Player, which the Worker holds by pointer.
    explicit LineReader(asio::io_context& io) : Stream(io) {}

    beast::tcp_stream Stream;
    // Bytes of the body that arrive along with the header stay in here. HoldStream must read on
    // with the same buffer, or the first lines would be lost.
    beast::flat_buffer Buffer;
    // Optional because a parser serves one reply: OpenLines makes a new one for its reply, and
    // there is none before that.
    std::optional<http::response_parser<http::buffer_body>> Parser;
    // The part of a line that has come without its newline yet. It carries over from one chunk to
    // the next, so a line may be spread over several reads.
    std::string PendingLine;
    bool Open = false;
    // Where the parser puts body bytes. It may be far smaller than a line, since Consume joins the
    // pieces.
    std::array<char, 512> Chunk{};

    void Close() {
        beast::error_code ignored;
        Stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        Stream.close();
    }
};

// One simulated player with a connection for calls and one for each kind of stream. It belongs to
// a single Worker, and once that worker's thread runs, its coroutines there are the ones to touch
// it, so no field needs a lock.
struct Player {
    Player(asio::io_context& io, const Target& target, std::string deviceId)
        : DeviceId(std::move(deviceId)), Calls(io, target), Events(io), Room(io) {}

    std::string DeviceId;
    std::map<std::string, std::string> Cookies;
    std::string CookieHeader;
    bool LoggedIn = false;
    std::int64_t UserId = 0;
    // Goes up after a transaction that was applied, so a failed one leads to the same number being
    // sent again: at 3 the player sends 4, and after a failure 4 once more.
    int WinCount = 0;
    CallConnection Calls;
    LineReader Events;
    // In a room run: the room, the rival, the counter last sent and when each value was sent.
    LineReader Room;
    std::int64_t RoomId = 0;
    Player* Rival = nullptr;
    int TryCount = 0;
    // Written by this player's updates and read, then trimmed, when the rival's stream shows the
    // value. Two players share it without a lock, which is why a pair must stay within one Worker.
    std::map<int, Clock::time_point> SentAt;

    // Keeps the cookies a reply sets, for every later request.
    void TakeCookies(const http::response<http::string_body>& response) {
        bool changed = false;
        for (const auto& field : response) {
            if (field.name() != http::field::set_cookie) continue;
            // For "sid=abc; Path=/" the pair is "sid=abc", split into the name "sid" and the value
            // "abc". The attributes after the first semicolon are not looked at, so a cookie stays
            // until a later reply sets the same name again.
            const std::string_view value = ToStd(field.value());
            const std::string_view pair = value.substr(0, value.find(';'));
            const std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos || equals == 0) continue;
            Cookies[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
            changed = true;
        }
        if (!changed) return;
        // Rebuilt from the whole map, so a cookie that was set again replaces its old value
        // instead of appearing twice. Two cookies give "a=1; b=2".
        CookieHeader.clear();
        for (const auto& [name, value] : Cookies) CookieHeader += (CookieHeader.empty() ? "" : "; ") + name + "=" + value;
    }
};

// The payload of a call's reply, or why there is none.
std::string ReadPayload(const Reply& reply, Json& payload) {
    // The checks go from the outside in, and the first one that fails names the reason. Failure
    // has to come first, since a default-constructed Response would look like status 200.
    // `payload` is assigned only when parsing succeeds and otherwise keeps what it held.
    if (!reply.Failure.empty()) return reply.Failure;
    const auto status = reply.Response.result_int();
    if (status != 200) return fmt::format("HTTP {}", status);
    const std::string_view type = ToStd(reply.Response[http::field::content_type]);
    // The comparison is exact, so a type with a parameter such as a charset is a failure too.
    if (type != "application/json") return "content type '" + Printable(type) + "'";
    try {
        payload = protocol::ParseReply(reply.Response.body());
    } catch (const protocol::ServerErrorException& e) {
        return "server error '" + Printable(e.ServerMessage()) + "'";
    } catch (const base::Exception& e) {
        return Printable(e.Message());
    }
    return {};
}

// One thread's players, run on its own io_context.
class Worker {
public:
    Worker(const Target& target, const Options& options, int players, int firstIndex, int allPlayers,
           std::atomic<int>& settled)
        : _target(target), _settled(settled), _random(std::random_device{}()), _guard(asio::make_work_guard(_io)) {
        // This thread's part of the run-wide limits. With 10 players on 3 threads, the thread with
        // 4 players has a share of 0.4: of 64 concurrent logins it gets 25, and of 100 calls per
        // second 40. The limits on concurrency are raised to at least one, so that a small share
        // does not leave a thread unable to start.
        const double share = static_cast<double>(players) / allPlayers;
        _loginWorkers = std::max(1, static_cast<int>(options.LoginConcurrency * share));
        _loginRate = options.LoginRate * share;
        _rate = options.Rate * share;
        _rateZeroRunners = std::max(1, static_cast<int>(options.InFlight * share));
        // The index counts over all threads, so device ids within a run are distinct: with 10
        // players on 3 threads the first indexes are 0, 4 and 7.
        for (int i = 0; i < players; ++i)
            _players.push_back(std::make_unique<Player>(_io, _target, "load-" + target.RunId + "-" + std::to_string(firstIndex + i)));
    }

    // Blocks its thread until Close has released the work guard and the remaining coroutines have
    // ended. The guard is needed because the threads start before anything is posted, and run()
    // would return at once.
    void Run() { _io.run(); }
    asio::io_context& Io() { return _io; }

    // Posted: logs every player in (and opens its stream), paced and a few at a time.
    void StartLogins() {
        _loginStart = Clock::now();
        // The workers share _nextLogin and take players from it until none is left. If there are
        // more workers than players, the surplus ones find nothing to do and end.
        for (int i = 0; i < _loginWorkers; ++i) asio::co_spawn(_io, LoginWorker(), asio::detached);
    }
    // Posted: starts sending calls.
    void StartCalls() {
        // Takes just the players that can send: those logged in and, in a room run, those with a
        // rival by now. A room that is still being set up at this point stays out of the calls.
        for (const auto& player : _players)
            if (player->LoggedIn && (!_target.Rooms || player->Rival)) _idle.push_back(player.get());
        _callStart = Clock::now();
        if (_rate > 0) {
            asio::co_spawn(_io, Pace(), asio::detached);
        } else {
            // A runner holds one player during a call and none when it looks for the next. With no
            // more runners than idle players, it therefore finds one: 64 in flight but 10 players
            // gives 10 runners.
            const int runners = std::min<int>(_rateZeroRunners, static_cast<int>(_idle.size()));
            for (int i = 0; i < runners; ++i) asio::co_spawn(_io, RunFlatOut(), asio::detached);
        }
    }
    // Posted: sends no more calls; those in flight finish.
    void StopCalls() {
        // The flag must be set before the timer is cancelled: Pace wakes from the cancelled wait,
        // checks the flag and leaves its loop. The flag does not affect logins or streams, which
        // go on until Close.
        _stopping = true;
        if (_pacer) _pacer->cancel();
    }
    // Posted: closes every connection and lets Run() return.
    void Close() {
        _stopping = true;
        // Set before the connections are closed, because closing makes pending operations fail.
        // The coroutines look at this flag when they resume and leave without counting those
        // failures.
        _closing = true;
        if (_pacer) _pacer->cancel();
        for (const auto& player : _players) {
            player->Calls.Close();
            player->Events.Close();
            player->Room.Close();
        }
        _guard.reset();
    }

    // The main thread polls these two while the worker runs, so they are atomic. Counted() returns
    // plain figures and may be read only after the thread has been joined.
    int InFlight() const { return _inFlight; }
    int OpenStreams() const { return _openStreams; }
    const Figures& Counted() const { return _figures; }

private:
    asio::awaitable<void> LoginWorker() {
        asio::steady_timer timer(_io);
        while (!_closing && _nextLogin < _players.size()) {
            // Claimed before the first co_await. The workers take turns on one thread and switch
            // only at a co_await, so no two of them get the same player.
            const std::size_t index = _nextLogin++;
            Player& player = *_players[index];
            if (_loginRate > 0) {
                // The start time follows from the index, not from the previous login, so a slow
                // login does not shift the schedule. At 500 logins per second, player 250 starts
                // no sooner than half a second in; a time already past lets the wait finish at
                // once.
                timer.expires_at(_loginStart + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(static_cast<double>(index) / _loginRate)));
                beast::error_code ignored;
                co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
            }
            if (!_closing) co_await Login(player);
            if (!_closing && player.LoggedIn && _target.Streams) co_await OpenStream(player);
            // Counted after the stream's opening and also for players who failed, since Run waits
            // for this to reach the number of players. Leaving a failure out would make that wait
            // endless.
            ++_settled;
        }
    }

    Json LoginArguments(const Player& player) const {
        Json identity = Json::object();
        identity["provider"] = "deviceId";
        identity["deviceUniqueId"] = player.DeviceId;
        Json memory = Json::object();
        memory["system"] = 2048;
        memory["graphics"] = 512;
        Json screen = Json::object();
        screen["size"] = Json::array({1080, 1920});
        screen["safeArea"] = Json::array({0.0, 1080.0, 0.0, 1920.0});
        screen["cutouts"] = Json::array();
        Json device = Json::object();
        device["model"] = "lettrix-load";
        device["name"] = "simulated player";
        device["uniqueIdentifier"] = player.DeviceId;
        device["memory"] = std::move(memory);
        device["os"] = Json::object();
        device["screen"] = std::move(screen);
        Json arguments = Json::object();
        arguments["createAccount"] = true;
        arguments["identity"] = std::move(identity);
        arguments["deviceInfo"] = std::move(device);
        return arguments;
    }

    asio::awaitable<void> Login(Player& player) {
        const std::string body = LoginArguments(player).dump();
        const auto started = Clock::now();
        const Reply reply = co_await player.Calls.Post(LoginMethod, body, player.CookieHeader);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
        // Close has ended the call, so its error says nothing about the server. The functions
        // below that make calls or open streams check the flag in the same way before they count.
        if (_closing) co_return;
        Json payload;
        std::string failure = ReadPayload(reply, payload);
        if (failure.empty()) {
            player.TakeCookies(reply.Response);
            if (!payload.is_object() || !payload.contains("result") || payload["result"] != "success") {
                const auto reason = payload.is_object() && payload.contains("reason") && payload["reason"].is_string()
                                        ? payload["reason"].get<std::string>()
                                        : payload.dump();
                failure = "refused: " + Printable(reason);
            } else if (player.CookieHeader.empty()) {
                // Later requests identify the player by CookieHeader alone, so a login that sets
                // no cookie is of no use even when it reports success.
                failure = "no session cookie was set";
            }
        }
        if (!failure.empty()) {
            ++_figures.LoginFailures;
            _figures.Reasons.Add("login: " + failure);
            co_return;
        }
        player.LoggedIn = true;
        if (payload.contains("userId") && payload["userId"].is_number_integer()) player.UserId = payload["userId"].get<std::int64_t>();
        ++_figures.LoggedIn;
        _figures.LoginLatency.Add(took);
    }

    asio::awaitable<void> OpenStream(Player& player) {
        const http::request<http::string_body> request = BuildRequest(_target, EventMethod, EmptyObject, player.CookieHeader);
        // Holding the stream is a coroutine of its own, as it lasts until the run closes. The
        // login worker waits for the opening only and goes on to its next player.
        if (co_await OpenLines(player.Events, request, "stream"))
            asio::co_spawn(_io, HoldStream(player, player.Events, false), asio::detached);
    }

    // Sends `request` on `reader`'s own connection and reads the reply's header; counts a failure
    // under `what`. Whether a "text/plain" stream is open now.
    asio::awaitable<bool> OpenLines(LineReader& reader, const http::request<http::string_body>& request, std::string_view what) {
        std::string failure;
        beast::error_code error;
        // One timeout for the connect, the request and the reply's header together, unlike Post,
        // which starts it anew after connecting.
        reader.Stream.expires_after(_target.Timeout);
        co_await reader.Stream.async_connect(_target.Endpoint, asio::redirect_error(asio::use_awaitable, error));
        if (!error) co_await http::async_write(reader.Stream, request, asio::redirect_error(asio::use_awaitable, error));
        if (!error) {
            reader.Parser.emplace();
            // A stream's body has no planned end, so the parser's default limit would cut off a
            // long run.
            reader.Parser->body_limit(boost::none);
            co_await http::async_read_header(reader.Stream, reader.Buffer, *reader.Parser,
                                             asio::redirect_error(asio::use_awaitable, error));
        }
        if (_closing) co_return false;
        if (error) {
            failure = error.message();
        } else {
            const auto& response = reader.Parser->get();
            const std::string_view type = ToStd(response[http::field::content_type]);
            if (response.result_int() != 200) failure = fmt::format("HTTP {}", response.result_int());
            else if (type != "text/plain") failure = "content type '" + Printable(type) + "'";
        }
        if (!failure.empty()) {
            ++_figures.StreamFailures;
            _figures.Reasons.Add(fmt::format("{}: {}", what, failure));
            // Closes a connection whose reply was refused, such as one with another status or
            // content type, so it does not stay open for the rest of the run.
            reader.Stream.close();
            co_return false;
        }
        // A stream may be silent for longer than Timeout without being broken. The deadline set
        // for the opening would otherwise end it.
        reader.Stream.expires_never();
        reader.Open = true;
        ++_figures.StreamsOpened;
        ++_openStreams;
        co_return true;
    }

    // Reads an open stream line by line until it ends or the run closes it.
    asio::awaitable<void> HoldStream(Player& player, LineReader& reader, bool room) {
        auto& parser = *reader.Parser;
        std::string failure;
        while (failure.empty()) {
            // A finished body means the server ended the reply in good order. During a run that
            // counts as a dropped stream, just as a connection error does.
            if (parser.is_done()) {
                failure = "the server ended the stream";
                break;
            }
            // Has to be set again before each read, since the parser moves the pointer on and
            // lowers the size as it fills the chunk.
            parser.get().body().data = reader.Chunk.data();
            parser.get().body().size = reader.Chunk.size();
            beast::error_code error;
            // Whatever has come, not a full chunk: a line is seen when it arrives.
            co_await http::async_read_some(reader.Stream, reader.Buffer, parser, asio::redirect_error(asio::use_awaitable, error));
            // The parser reports a full chunk this way. It is no failure: the chunk is consumed
            // and the next pass offers it again.
            if (error == http::error::need_buffer) error = {};
            // `size` now tells how much room is left, so 500 left of 512 means that 12 bytes came.
            // They are consumed before the error is looked at, so that lines which came together
            // with the end of the stream still count.
            Consume(player, reader, room, std::string_view(reader.Chunk.data(), reader.Chunk.size() - parser.get().body().size));
            if (_closing) break;
            if (error) failure = error == http::error::end_of_stream ? "the server ended the stream" : error.message();
        }
        reader.Open = false;
        // Lowered on the way out whatever the reason, to match the increment in OpenLines. Run
        // therefore reads the number of streams at the end before it posts Close.
        --_openStreams;
        if (_closing) co_return;
        ++_figures.StreamsDropped;
        _figures.Reasons.Add(fmt::format("{}: {}", room ? "room stream" : "stream", failure));
    }

    // Splits the body into lines, whatever the chunk boundaries are. Text after the last newline
    // stays in PendingLine, so a stream that ends in the middle of a line does not have that piece
    // counted.
    void Consume(Player& player, LineReader& reader, bool room, std::string_view bytes) {
        for (const char c : bytes) {
            if (c != '\n') {
                // A line past the limit keeps one byte more than the limit, to be told apart, and no more.
                if (reader.PendingLine.size() <= LongestEventLine) reader.PendingLine += c;
                continue;
            }
            std::string line = std::move(reader.PendingLine);
            reader.PendingLine.clear();
            // Accepts lines ending in CR LF as well. The byte kept beyond the limit makes room for
            // the CR, so a line of exactly the longest length still passes.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Lines with nothing but spaces or tabs are passed over and appear in no figure.
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            if (room) {
                RoomLine(player, line);
                continue;
            }
            // Parsing without exceptions gives a discarded value for bad JSON, and an overlong
            // line is not parsed and becomes null. Neither is an object, so both take the branch
            // for bad lines.
            const Json event = line.size() > LongestEventLine ? Json() : Json::parse(line, nullptr, false);
            if (event.is_object() && event.contains("channel") && event.contains("name")) {
                ++_figures.Events;
            } else {
                ++_figures.BadEvents;
                _figures.Reasons.Add(line.size() > LongestEventLine ? "stream: an event line too long"
                                                                    : "stream: an event line that is not an event object");
            }
        }
    }

    // A room line: a snapshot, or a change list in which the rival's counter may arrive.
    void RoomLine(Player& player, const std::string& line) {
        ++_figures.RoomLines;
        // A line starts with S or D, has a bar somewhere after that and, for a D line, a JSON
        // array behind the bar. What stands between the letter and the bar is not read. line[0]
        // exists because Consume drops blank lines before calling this.
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos || line.size() > LongestEventLine || (line[0] != 'S' && line[0] != 'D')) {
            ++_figures.BadEvents;
            _figures.Reasons.Add("room stream: a line that is no snapshot or change list");
            return;
        }
        // Snapshots carry no single change to time. A player whose room failed has no rival any
        // more, though its stream may still be open, so its changes are ignored.
        if (line[0] == 'S' || !player.Rival) return;
        const Json changes = Json::parse(std::string_view(line).substr(bar + 1), nullptr, false);
        if (!changes.is_array()) {
            ++_figures.BadEvents;
            _figures.Reasons.Add("room stream: a change list that is not a JSON array");
            return;
        }
        // Names the rival's entry alone. Changes to other paths, such as the player's own counter,
        // are skipped and not timed.
        const std::string rivalCounter = fmt::format("/players/{}/tryCount", player.Rival->UserId);
        for (const Json& change : changes) {
            if (!change.is_object() || change.value("p", std::string()) != rivalCounter) continue;
            const auto value = change.find("n");
            if (value == change.end() || !value->is_number_integer()) continue;
            auto& sent = player.Rival->SentAt;
            const auto found = sent.find(value->get<int>());
            // The value was timed before, or it was not sent by this rival, so there is no start
            // time to measure from.
            if (found == sent.end()) continue;
            _figures.RivalLatency.Add(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - found->second));
            // Removes the value and the smaller ones, which the sorted map keeps in front of it.
            // If 3, 4 and 5 are waiting and 5 arrives, the sample is taken from 5 and all three
            // go, so values that never showed up do not pile up.
            sent.erase(sent.begin(), std::next(found));
        }
    }

public:
    // Posted: pairs the logged-in players in private rooms (the first invites, the second joins)
    // and opens both listen streams.
    void StartRooms() {
        std::vector<Player*> ready;
        for (const auto& player : _players)
            if (player->LoggedIn) ready.push_back(player.get());
        // Players who could not log in, and an odd one out, wait for nobody.
        _roomsSettled += static_cast<int>(_players.size() - ready.size() + ready.size() % 2);
        for (std::size_t i = 0; i + 1 < ready.size(); i += 2)
            asio::co_spawn(_io, SetUpRoom(*ready[i], *ready[i + 1]), asio::detached);
    }
    // Counts players, not rooms, and includes those who take no part, so that the sum over the
    // workers reaches the number of players when no room is pending.
    int RoomsSettled() const { return _roomsSettled; }

private:

    // The owner opens a private room for the guest; the guest takes the invitation's token and joins.
    asio::awaitable<void> SetUpRoom(Player& owner, Player& guest) {
        // The steps run in sequence, since each needs the one before: the room's id, then the
        // token, then the join, then the streams. The first failure skips the rest, and the room
        // is counted once at the end.
        std::string failure;
        Json payload;
        Json create = Json::object();
        create["allowedUserIds"] = Json::array({guest.UserId});
        create["isFriendGame"] = false;
        const Reply created = co_await owner.Calls.Post(CreateRoomMethod, create.dump(), owner.CookieHeader);
        failure = ReadPayload(created, payload);
        if (failure.empty() && !(payload.is_object() && payload.value("result", "") == "success" &&
                                 payload.contains("roomId") && payload["roomId"].is_number_integer()))
            failure = "create refused: " + Printable(payload.dump(), 80);
        if (failure.empty()) {
            owner.RoomId = guest.RoomId = payload["roomId"].get<std::int64_t>();
            const Reply invitation = co_await guest.Calls.Post(InvitationMethod, EmptyObject, guest.CookieHeader);
            failure = ReadPayload(invitation, payload);
            // Points into `payload`, so it is valid only until the next ReadPayload assigns that.
            // The token is copied into `join` before then. When the invitation failed, `payload`
            // is still the reply to the create call, which is why `failure` is tested first below.
            const Json* room = payload.is_object() && payload.contains("room") ? &payload["room"] : nullptr;
            if (failure.empty() && !(room && room->is_object() && room->value("roomId", std::int64_t{0}) == owner.RoomId &&
                                     room->contains("joinToken") && (*room)["joinToken"].is_string()))
                failure = "no invitation: " + Printable(payload.dump(), 80);
            if (failure.empty()) {
                Json join = Json::object();
                join["roomId"] = owner.RoomId;
                join["token"] = (*room)["joinToken"];
                const Reply joined = co_await guest.Calls.Post(JoinRoomMethod, join.dump(), guest.CookieHeader);
                failure = ReadPayload(joined, payload);
                if (failure.empty() && !(payload.is_object() && payload.value("result", "") == "success"))
                    failure = "join refused: " + Printable(payload.dump(), 80);
            }
        }
        if (!_closing && failure.empty()) {
            // Set before the streams open, so that a change list arriving on the first of them
            // already finds its rival.
            owner.Rival = &guest;
            guest.Rival = &owner;
            const std::array<Player*, 2> pair{&owner, &guest};
            for (Player* player : pair) {
                // A GET built by hand, as BuildRequest makes POSTs with a JSON body. The query
                // without a value marks it as a listen request, and the reply is held open like an
                // event stream.
                http::request<http::string_body> listen(http::verb::get,
                                                        fmt::format("{}room/{}?listen", _target.Server.BasePath, player->RoomId), 11);
                listen.set(http::field::host, _target.Server.HostHeader);
                listen.set(http::field::accept, "*/*");
                listen.set("X-DeviceType", _target.DeviceType);
                listen.set("X-ClientVersion", _target.ClientVersion);
                listen.set(http::field::cookie, player->CookieHeader);
                if (co_await OpenLines(player->Room, listen, "room stream"))
                    asio::co_spawn(_io, HoldStream(*player, player->Room, true), asio::detached);
                else
                    failure = "listen refused";
            }
        }
        if (_closing) co_return;
        if (failure.empty()) {
            ++_figures.RoomsStarted;
        } else {
            ++_figures.RoomFailures;
            _figures.Reasons.Add("room: " + failure);
            // Keeps both players out of the calls, because StartCalls requires a rival. If the
            // first stream was opened before the second was refused, it stays open and its change
            // lists are then ignored.
            owner.Rival = guest.Rival = nullptr;
        }
        // Two players per room, whether it started or failed, so a failed room does not hold up
        // the start of the calls.
        _roomsSettled += 2;
    }

    // One counter update of the player's own entry.
    asio::awaitable<void> Update(Player& player) {
        // One change with the new value and the one it replaces: a player at 4 sends n = 5 and o =
        // 4.
        Json change = Json::object();
        change["c"] = "m";
        change["p"] = fmt::format("/players/{}/tryCount", player.UserId);
        change["n"] = player.TryCount + 1;
        change["o"] = player.TryCount;
        Json body = Json::object();
        body["diffs"] = Json::array({std::move(change)});
        ++_inFlight;
        const auto started = Clock::now();
        // Noted before the request goes out, because the rival's stream can show the change before
        // this player's own reply is back. A retry of the same value overwrites the time, so the
        // latency counts from the latest attempt.
        player.SentAt[player.TryCount + 1] = started;
        const Reply reply = co_await player.Calls.Post(fmt::format("room/{}?update", player.RoomId), body.dump(),
                                                       player.CookieHeader);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
        --_inFlight;
        if (_closing) co_return;
        Json payload;
        std::string failure = ReadPayload(reply, payload);
        if (failure.empty() && !payload.is_number_integer()) failure = "no version: " + Printable(payload.dump(), 60);
        ++_figures.Calls;
        if (!failure.empty()) {
            ++_figures.CallFailures;
            _figures.Reasons.Add("update: " + failure);
            co_return;
        }
        // Moves on only after a confirmed update. After a failure the next update sends the same
        // pair of values again.
        ++player.TryCount;
        _figures.CallLatency.Add(took);
    }

    // Builds a call with a single transaction in its list, which is why Transaction expects a list
    // of exactly one result. The signature is random text that makes the record distinct, not
    // something computed from its content.
    Json TransactionArguments(Player& player) {
        Json arguments = Json::object();
        Json record = Json::object();
        record["signature"] = RandomText(_random, 32);
        if (_target.WinCounts) {
            record["type"] = "IncreaseWinCount";
            arguments["rival"] = "Solo";
            arguments["newWinCount"] = player.WinCount + 1;
        } else {
            record["type"] = "UpdateLanguage";
            arguments["language"] = "en";
        }
        record["dateUtc"] = NowUtcMs();
        record["arguments"] = std::move(arguments);
        Json call = Json::object();
        call["transactions"] = Json::array();
        call["transactions"].push_back(std::move(record));
        return call;
    }

    asio::awaitable<void> Transaction(Player& player) {
        const std::string body = TransactionArguments(player).dump();
        ++_inFlight;
        const auto started = Clock::now();
        const Reply reply = co_await player.Calls.Post(TransactionMethod, body, player.CookieHeader);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
        // Comes before the check of _closing so that the count returns to zero however the call
        // ended. Run waits for that zero after it has stopped the calls.
        --_inFlight;
        if (_closing) co_return;
        Json payload;
        std::string failure = ReadPayload(reply, payload);
        if (failure.empty()) {
            player.TakeCookies(reply.Response);
            // The reply must be a list with one entry that is `true`. Any other JSON counts as a
            // failed call, even though the HTTP exchange went well.
            if (!payload.is_array() || payload.size() != 1 || payload[0] != true)
                failure = "not applied: " + Printable(payload.dump(), 60);
        }
        ++_figures.Calls;
        if (!failure.empty()) {
            ++_figures.CallFailures;
            _figures.Reasons.Add("transaction: " + failure);
            co_return;
        }
        ++player.WinCount;
        // Failed calls leave before this, so the latencies describe successful calls alone; a
        // timeout shows up among the failures and not as a slow sample.
        _figures.CallLatency.Add(took);
    }

    // One call on an idle player, who is idle again afterwards.
    asio::awaitable<void> CallOnce(Player* player) {
        if (_target.Rooms)
            co_await Update(*player);
        else
            co_await Transaction(*player);
        // Goes to the back while Pace takes from the front, so the players take turns. A player is
        // out of the queue during its call, which keeps its connection to one request at a time.
        _idle.push_back(player);
    }

    // The target rate: each tick launches the calls that have fallen due, each on the player idle longest.
    asio::awaitable<void> Pace() {
        asio::steady_timer timer(_io);
        // Lets StopCalls and Close cut the wait short. The timer is local to this coroutine, so
        // the pointer must be cleared before it ends.
        _pacer = &timer;
        std::uint64_t launched = 0;
        while (!_stopping) {
            const auto now = Clock::now();
            const double elapsed = std::chrono::duration<double>(now - _callStart).count();
            // Computed from the start of the calls and not from the last tick, so late wake-ups do
            // not add up. At 100 per second, 55 ms in gives 5 due calls; if 3 were launched, this
            // tick launches two.
            const auto due = static_cast<std::uint64_t>(elapsed * _rate);
            for (; launched < due; ++launched) {
                if (_idle.empty()) {
                    // A skipped call still counts as launched through the loop's increment. It is
                    // not made up for later, so a slow server is not met with a burst once players
                    // are idle again.
                    ++_figures.Skipped;
                    continue;
                }
                Player* player = _idle.front();
                _idle.pop_front();
                asio::co_spawn(_io, CallOnce(player), asio::detached);
            }
            const auto next = _callStart + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(static_cast<double>(launched + 1) / _rate));
            // Ticks are at least a millisecond apart. At 10000 calls per second the next one is
            // due after 0.1 ms, so instead of waking for each, a tick launches about ten together.
            timer.expires_at(std::max(next, now + std::chrono::milliseconds(1)));
            beast::error_code ignored;
            co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
        _pacer = nullptr;
    }

    // No target rate: each runner keeps one call in flight, on the player idle longest.
    asio::awaitable<void> RunFlatOut() {
        while (!_stopping && !_idle.empty()) {
            Player* player = _idle.front();
            _idle.pop_front();
            if (_target.Rooms)
                co_await Update(*player);
            else
                co_await Transaction(*player);
            _idle.push_back(player);
        }
    }

    const Target& _target;
    std::atomic<int>& _settled;
    // Declared before the guard and the players because both are built on it. Members are
    // destroyed in reverse order, so the players' sockets go before the context they belong to.
    asio::io_context _io;
    std::mt19937_64 _random;
    asio::executor_work_guard<asio::io_context::executor_type> _guard;
    std::vector<std::unique_ptr<Player>> _players;
    std::deque<Player*> _idle;
    Figures _figures;
    int _loginWorkers = 1;
    double _loginRate = 0;
    double _rate = 0;
    int _rateZeroRunners = 1;
    std::size_t _nextLogin = 0;
    Clock::time_point _loginStart;
    Clock::time_point _callStart;
    asio::steady_timer* _pacer = nullptr;
    bool _stopping = false;
    bool _closing = false;
    std::atomic<int> _inFlight{0};
    std::atomic<int> _openStreams{0};
    std::atomic<int> _roomsSettled{0};
};

// Lets this process hold two sockets per player; says so when it cannot.
void RaiseFileLimit(int players) {
    // The 64 leaves room for files and sockets other than the players': 10000 players need 20064.
    const rlim_t needed = static_cast<rlim_t>(players) * 2 + 64;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return;
    rlimit raised = limit;
    raised.rlim_cur = needed;
    // When the hard limit is high enough it stays unchanged here, and the soft limit can be raised
    // without privilege. If the first attempt fails, the code below settles for the present hard
    // limit. Falling short gives a warning, and the run goes on.
    raised.rlim_max = std::max(limit.rlim_max, needed);  // raising the hard limit needs privilege
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
    raised.rlim_cur = limit.rlim_max;
    raised.rlim_max = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &raised);
    if (raised.rlim_cur >= needed) return;
    std::cerr << fmt::format("lettrix-load: only {} open files are allowed, {} players need about {}\n",
                             raised.rlim_cur, players, needed);
}

double Ms(std::chrono::microseconds value) { return static_cast<double>(value.count()) / 1000.0; }

Json LatencyJson(const load::LatencyHistogram& latency) {
    Json figures = Json::object();
    figures["count"] = latency.Count();
    figures["p50"] = Ms(latency.Percentile(0.50));
    // The rank is rounded up: with 15 samples, 0.90 x 15 = 13.5 picks the 14th smallest. Without
    // samples these figures are zero, so a reader must look at "count" to tell that from a real
    // zero; LatencyText says "none measured" instead.
    figures["p90"] = Ms(latency.Percentile(0.90));
    figures["p99"] = Ms(latency.Percentile(0.99));
    figures["max"] = Ms(latency.Max());
    return figures;
}

std::string LatencyText(const load::LatencyHistogram& latency) {
    if (latency.Count() == 0) return "none measured";
    return fmt::format("p50 {:.2f}  p90 {:.2f}  p99 {:.2f}  max {:.2f}", Ms(latency.Percentile(0.50)),
                       Ms(latency.Percentile(0.90)), Ms(latency.Percentile(0.99)), Ms(latency.Max()));
}

std::string MemoryText(const std::optional<long>& kb) {
    return kb ? fmt::format("{:.1f} MB", static_cast<double>(*kb) / 1024.0) : std::string("unknown");
}

// An unknown figure becomes null rather than zero, so the key is present in either case.
Json MemoryJson(const std::optional<long>& kb) { return kb ? Json(*kb) : Json(); }

// Sleeps up to `length`, in short steps, ending early on an interrupt or when `done` holds.
template <class Done>
void WaitFor(std::chrono::duration<double> length, Done done) {
    // Polls because neither the signal handler nor the workers wake the main thread. The deadline
    // is fixed up front, so the sleeps do not stretch it by more than about one step.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(length);
    while (Clock::now() < end && !interrupted && !done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Goes through the run in a fixed order: find the server, share out the players, log in, pair
// rooms if asked, send calls, let them finish, close, join, report. Returns 0 for a good run and 1
// otherwise; arguments it refuses are thrown as ArgumentException, before a thread has started.
int Run(const Options& options) {
    std::optional<load::SpawnedServer> spawned;
    Target target;
    target.Timeout = std::chrono::milliseconds(static_cast<long>(options.Timeout * 1000));
    target.DeviceType = options.DeviceType;
    target.ClientVersion = options.ClientVersion;
    target.Streams = options.Streams == "on";
    target.WinCounts = options.Record == "wins";
    target.Rooms = options.Mode == "rooms";
    if (target.Rooms && options.Players % 2)
        throw base::ArgumentException("--mode rooms pairs the players: give an even number of --players");
    std::mt19937_64 random(std::random_device{}());
    target.RunId = RandomText(random, 10);

    if (!options.SpawnServer.empty()) {
        spawned.emplace(options.SpawnServer, options.DataFolder, options.ServerLog, std::chrono::milliseconds(15000));
        target.Server = load::ParseServerUrl(spawned->Url());
    } else {
        target.Server = load::ParseServerUrl(options.Server);
    }
    target.Endpoint = tcp::endpoint(target.Server.Address, target.Server.Port);
    // Zero means that no process is watched; memory is then reported as unknown, and the server is
    // never taken for gone.
    const pid_t serverPid = spawned ? spawned->Pid() : static_cast<pid_t>(options.ServerPid);
    std::optional<load::ResidentMemory> serverMemory;
    if (serverPid > 0) serverMemory.emplace(serverPid);
    if (serverMemory && !serverMemory->Kb())
        throw base::ArgumentException(fmt::format("no process {} to watch (--server-pid)", serverPid));
    // Must come before the logins, which open the players' sockets.
    RaiseFileLimit(options.Players);

    std::atomic<int> settled{0};
    std::vector<std::unique_ptr<Worker>> workers;
    const int threads = std::min(options.Threads, options.Players);
    // Rooms pair players of one thread: each thread gets whole pairs.
    const int unit = target.Rooms ? 2 : 1;
    // Shares are dealt in units, with one extra to the first threads. Ten players on 3 threads
    // give 4, 3 and 3, and in rooms, with 5 pairs, 4, 4 and 2. With more threads than pairs some
    // workers get no players; they stay idle until Close.
    const int units = options.Players / unit;
    for (int t = 0, first = 0; t < threads; ++t) {
        const int players = unit * (units / threads + (t < units % threads ? 1 : 0));
        workers.push_back(std::make_unique<Worker>(target, options, players, first, options.Players, settled));
        first += players;
    }
    // The workers vector must be complete by now: the threads and the posted steps refer to its
    // elements, which move if it grows. From here to the joins no exception may leave, since
    // destroying a running std::thread ends the program.
    std::vector<std::thread> running;
    for (const auto& worker : workers) running.emplace_back([&worker] { worker->Run(); });
    const auto onEach = [&](void (Worker::*step)()) {
        // Posted rather than called, so a step runs on the worker's own thread and its state needs
        // no lock. One thread runs each io_context, so steps posted in sequence also run in that
        // sequence.
        for (const auto& worker : workers) asio::post(worker->Io(), [&worker, step] { ((*worker).*step)(); });
    };
    const auto openStreams = [&] {
        int open = 0;
        for (const auto& worker : workers) open += worker->OpenStreams();
        return open;
    };
    const auto inFlight = [&] {
        int calls = 0;
        for (const auto& worker : workers) calls += worker->InFlight();
        return calls;
    };

    std::cerr << fmt::format("lettrix-load: {} players against {}\n", options.Players, target.Server.Text());
    const auto loginStart = Clock::now();
    onEach(&Worker::StartLogins);
    auto lastReport = Clock::now();
    // Has no deadline of its own. Logins and stream openings are bounded by their timeouts, and
    // failed players count as settled too, so the number is reached unless an interrupt comes
    // first.
    while (settled < options.Players && !interrupted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Clock::now() - lastReport >= std::chrono::seconds(5)) {
            lastReport = Clock::now();
            std::cerr << fmt::format("lettrix-load: {} of {} players through login\n", settled.load(), options.Players);
        }
    }
    const double loginSeconds = std::chrono::duration<double>(Clock::now() - loginStart).count();
    const int streamsAfterLogin = openStreams();
    const std::optional<long> memoryAfterLogin = serverMemory ? serverMemory->Kb() : std::nullopt;

    double roomSeconds = 0;
    if (target.Rooms) {
        const auto roomStart = Clock::now();
        const auto roomsSettled = [&] {
            int count = 0;
            for (const auto& worker : workers) count += worker->RoomsSettled();
            return count;
        };
        onEach(&Worker::StartRooms);
        // When four timeouts pass before the rooms are settled, the run goes on with those that
        // are ready.
        WaitFor(std::chrono::duration<double>(options.Timeout * 4), [&] {
            return roomsSettled() >= options.Players;
        });
        roomSeconds = std::chrono::duration<double>(Clock::now() - roomStart).count();
    }

    const auto callStart = Clock::now();
    onEach(&Worker::StartCalls);
    WaitFor(std::chrono::duration<double>(options.Duration), [] { return false; });
    onEach(&Worker::StopCalls);
    // Taken before the wait for calls in flight, so that a slow last call does not lengthen the
    // time that calls per second is divided by.
    const double callSeconds = std::chrono::duration<double>(Clock::now() - callStart).count();
    // Gives the last calls up to ten seconds, or one Timeout if that is shorter. Those still open
    // afterwards are cut off by Close and not counted. An interrupt skips the wait.
    WaitFor(std::chrono::duration<double>(std::min(options.Timeout, 10.0)), [&] { return inFlight() == 0; });
    const int streamsAtEnd = openStreams();
    const std::optional<long> memoryAtEnd = serverMemory ? serverMemory->Kb() : std::nullopt;
    // Has to be decided before Close and Stop, because after Stop a spawned server is down in any
    // case. For a process given by its id, a failed memory reading is the sign that it has gone.
    const bool serverGone = spawned ? !spawned->Running() : (serverPid > 0 && !memoryAtEnd);
    onEach(&Worker::Close);
    // Once joined, the workers no longer write their figures, so merging them needs no lock.
    for (std::thread& thread : running) thread.join();
    if (spawned) spawned->Stop(std::chrono::milliseconds(5000));

    Figures figures;
    for (const auto& worker : workers) figures.Merge(worker->Counted());
    const double callsPerSecond = callSeconds > 0 ? static_cast<double>(figures.Calls - figures.CallFailures) / callSeconds : 0;
    // A share equal to the limit still passes: 10 failures among 1000 attempts are 0.01, the
    // default limit. With no attempts the share is zero.
    const double failureShare =
        figures.Attempts() > 0 ? static_cast<double>(figures.Failures()) / static_cast<double>(figures.Attempts()) : 0;
    const bool ok = !serverGone && !interrupted && failureShare <= options.MaxFailureShare;

    std::cout << fmt::format("players logged in: {} of {} ({} failed) in {:.1f} s\n", figures.LoggedIn, options.Players,
                             figures.LoginFailures, loginSeconds);
    std::cout << fmt::format("open streams: {} after login, {} at end ({} failed to open, {} dropped, {} events, {} bad lines)\n",
                             streamsAfterLogin, streamsAtEnd, figures.StreamFailures, figures.StreamsDropped, figures.Events,
                             figures.BadEvents);
    std::cout << fmt::format("calls made: {} ({} failed, {} not sent: every player busy)\n", figures.Calls,
                             figures.CallFailures, figures.Skipped);
    std::cout << fmt::format("failures: {} ({:.2f}% of {} logins, streams, events and calls; allowed {:.2f}%)\n",
                             figures.Failures(), failureShare * 100, figures.Attempts(), options.MaxFailureShare * 100);
    std::cout << fmt::format("calls per second: {:.1f} over {:.1f} s (target {})\n", callsPerSecond, callSeconds,
                             options.Rate > 0 ? fmt::format("{:g}", options.Rate) : std::string("as fast as possible"));
    if (target.Rooms) {
        std::cout << fmt::format("rooms: {} started ({} failed) in {:.1f} s, {} room lines\n", figures.RoomsStarted,
                                 figures.RoomFailures, roomSeconds, figures.RoomLines);
        std::cout << "update latency ms: " << LatencyText(figures.CallLatency) << "\n";
        std::cout << "update to the rival's stream ms: " << LatencyText(figures.RivalLatency) << "\n";
    } else {
        std::cout << "transaction latency ms: " << LatencyText(figures.CallLatency) << "\n";
    }
    std::cout << "login latency ms: " << LatencyText(figures.LoginLatency) << "\n";
    std::cout << fmt::format("server resident memory: {} after login, {} at end{}\n", MemoryText(memoryAfterLogin),
                             MemoryText(memoryAtEnd), serverPid > 0 ? "" : " (no --server-pid or --spawn-server)");
    if (serverGone) std::cout << "server process: gone before the end of the run\n";
    for (const auto& [reason, count] : figures.Reasons.Counts()) std::cout << fmt::format("  {} x {}\n", count, reason);

    Json summary = Json::object();
    summary["server"] = target.Server.Text();
    summary["players"] = options.Players;
    summary["threads"] = threads;
    summary["streams"] = target.Streams;
    summary["durationSeconds"] = callSeconds;
    summary["targetRate"] = options.Rate;
    summary["loggedIn"] = figures.LoggedIn;
    summary["loginFailures"] = figures.LoginFailures;
    summary["loginSeconds"] = loginSeconds;
    summary["streamsOpenAfterLogin"] = streamsAfterLogin;
    summary["streamsOpenAtEnd"] = streamsAtEnd;
    summary["streamFailures"] = figures.StreamFailures;
    summary["streamsDropped"] = figures.StreamsDropped;
    summary["events"] = figures.Events;
    summary["badEvents"] = figures.BadEvents;
    summary["calls"] = figures.Calls;
    summary["callFailures"] = figures.CallFailures;
    summary["callsSkipped"] = figures.Skipped;
    summary["failures"] = figures.Failures();
    summary["failureShare"] = failureShare;
    summary["callsPerSecond"] = callsPerSecond;
    summary["mode"] = options.Mode;
    // In rooms mode CallLatency holds counter updates, and they appear under this same key; "mode"
    // tells a reader which of the two was measured.
    summary["transactionLatencyMs"] = LatencyJson(figures.CallLatency);
    if (target.Rooms) {
        summary["roomsStarted"] = figures.RoomsStarted;
        summary["roomFailures"] = figures.RoomFailures;
        summary["roomSeconds"] = roomSeconds;
        summary["rivalLatencyMs"] = LatencyJson(figures.RivalLatency);
    }
    summary["loginLatencyMs"] = LatencyJson(figures.LoginLatency);
    summary["serverPid"] = serverPid > 0 ? Json(serverPid) : Json();
    summary["serverRssKbAfterLogin"] = MemoryJson(memoryAfterLogin);
    summary["serverRssKbAtEnd"] = MemoryJson(memoryAtEnd);
    summary["serverGone"] = serverGone;
    summary["interrupted"] = interrupted.load();
    summary["ok"] = ok;
    // Printed last and on one line, so that a script can take the last line of the output as the
    // result. The progress messages go to stderr and do not mix with it.
    std::cout << summary.dump() << std::endl;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"lettrix-load: simulated players against a game server on this machine"};
    app.add_option("--server", options.Server, "the server's address, http://127.0.0.1:PORT/lettrix/ (loopback only)");
    app.add_option("--players", options.Players, "simulated players")->check(CLI::Range(1, 100000))->capture_default_str();
    app.add_option("--streams", options.Streams, "each player holds its event stream open")
        ->check(CLI::IsMember({"on", "off"}))->capture_default_str();
    app.add_option("--duration", options.Duration, "seconds of calls after every player has logged in")
        ->check(CLI::Range(0.0, 86400.0))->capture_default_str();
    app.add_option("--rate", options.Rate, "calls per second over all players; 0: as fast as possible")
        ->check(CLI::Range(0.0, 1000000.0))->capture_default_str();
    app.add_option("--threads", options.Threads, "threads, each with its own share of the players")
        ->check(CLI::Range(1, 64))->capture_default_str();
    auto* pid = app.add_option("--server-pid", options.ServerPid, "the server's process, for its resident memory")
                    ->check(CLI::Range(1, 1 << 30));
    auto* spawn = app.add_option("--spawn-server", options.SpawnServer,
                                 "start this server program on a free loopback port, and stop it at the end");
    auto* data = app.add_option("--data", options.DataFolder, "the spawned server's data folder");
    app.add_option("--server-log", options.ServerLog, "file for the spawned server's stderr (default: dropped)")->needs(spawn);
    app.add_option("--login-concurrency", options.LoginConcurrency, "logins in flight at most")
        ->check(CLI::Range(1, 10000))->capture_default_str();
    app.add_option("--login-rate", options.LoginRate, "logins started per second at most; 0: no pacing")
        ->check(CLI::Range(0.0, 1000000.0))->capture_default_str();
    app.add_option("--in-flight", options.InFlight, "calls in flight at most when --rate is 0")
        ->check(CLI::Range(1, 100000))->capture_default_str();
    app.add_option("--timeout", options.Timeout, "seconds a connect, a call or a stream's opening may take")
        ->check(CLI::Range(0.1, 3600.0))->capture_default_str();
    app.add_option("--max-failure-share", options.MaxFailureShare,
                   "share of failed logins, streams, event lines and calls still counted a success")
        ->check(CLI::Range(0.0, 1.0))->capture_default_str();
    app.add_option("--record", options.Record,
                   "the transaction each call sends: language (UpdateLanguage) or wins (IncreaseWinCount, Solo)")
        ->check(CLI::IsMember({"language", "wins"}))->capture_default_str();
    app.add_option("--mode", options.Mode,
                   "calls: transactions; rooms: pairs in match rooms, each --rate being counter updates")
        ->check(CLI::IsMember({"calls", "rooms"}))->capture_default_str();
    app.add_option("--device-type", options.DeviceType, "the X-DeviceType header")->capture_default_str();
    app.add_option("--client-version", options.ClientVersion, "the X-ClientVersion header")->capture_default_str();
    // A spawned server needs a data folder and brings its own process id, so --server-pid would
    // contradict it. The reverse need keeps --data from being given without a server to use it.
    spawn->needs(data)->excludes(pid);
    data->needs(spawn);
    app.footer(
        "Prints players logged in, open streams, calls made, failures, calls per second, latency\n"
        "percentiles of transaction calls and of logins, and the server's resident memory after\n"
        "login and at the end; the last line is the same as one JSON object.\n"
        "Exit status: 0 when at most --max-failure-share (default 1%) of logins, streams, event lines\n"
        "and calls failed and the server stayed up; 1 when more failed, the server went away or the\n"
        "run was interrupted; 2 when the command line or the server address is refused.");
    try {
        app.parse(argc, argv);
        // Equal means both or neither were given, and exactly one is required. Thrown inside the
        // try so that it is reported like any other mistake on the command line.
        if (options.Server.empty() == options.SpawnServer.empty())
            throw CLI::ValidationError("--server", "give either --server URL or --spawn-server PATH --data DIR");
    } catch (const CLI::ParseError& e) {
        // --help arrives here as an exception too; exit() prints the text and returns 0 for it.
        // Its other codes are folded into 2, leaving 1 to mean a run that failed.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    // Writing to a connection or pipe whose other end has closed would otherwise end the process.
    // Ignored, it comes back as a write error.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    try {
        // An ArgumentException, such as an odd number of players in rooms mode, gives 2 like a
        // refused command line. Other exceptions give 1, the same as a run that did not pass.
        return Run(options);
    } catch (const base::ArgumentException& e) {
        std::cerr << "lettrix-load: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "lettrix-load: " << e.what() << "\n";
        return 1;
    }
}
