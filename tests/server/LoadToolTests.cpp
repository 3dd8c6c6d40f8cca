// lettrix-load run as a program against a scripted game server on loopback: the figures it prints,
// what it sends, and the status it ends with. The loopback responder stands in for lettrix-server,
// its event streams left open.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Exceptions.h"
#include "server/load/LatencyHistogram.h"
#include "server/load/LoadUrl.h"
#include "support/LoopbackHttpServer.h"
#include "support/ServerProcess.h"
#include "support/TempFolder.h"

namespace {

using Json = nlohmann::ordered_json;

using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;

// Builds the success envelope. Status and the other fields keep their defaults, so callers can
// still change the returned reply, as the login branch does when it adds a cookie header.
Response Ok(Json payload) {
    Response response;
    response.Body = Json{{"status", "ok"}, {"payload", std::move(payload)}}.dump();
    return response;
}

// Has to be longer than 20 characters, because GameServer cuts it there. The first 20 are
// {"channel":"Profile" and the rest starts at the comma, so neither part parses alone.
const std::string ProfileEvent = R"({"channel":"Profile","name":"Invalidate","dateUtc":1700000000000,"payload":null})";
const std::string ChatEvent = R"({"channel":"Chat","name":"NewMessage","dateUtc":1700000000001,"payload":{"id":1}})";

// The game server as the tool expects it: a session per device id, two events on every stream
// (the first split over two chunks, a blank line between them), every transaction applied.
Response GameServer(const Request& request) {
    // The session id is derived from the device id: device "d1" gets the cookie
    // LettrixSession=s-d1. A test can therefore tell from the cookie alone which login a later
    // request belongs to.
    if (request.Path == "/lettrix/login") {
        const Json arguments = Json::parse(request.Body);
        Response response = Ok(Json{{"result", "success"}, {"userId", 7}, {"displayName", "-"},
                                    {"accessToken", "t"}, {"region", "tr"}});
        // The attributes after the first semicolon are there to be dropped: the tests look the
        // request's cookie up as the bare "LettrixSession=s-<id>" pair.
        response.ExtraHeaders.push_back("Set-Cookie: LettrixSession=s-" +
                                        arguments["identity"]["deviceUniqueId"].get<std::string>() + "; Path=/; HttpOnly");
        return response;
    }
    if (request.Path == "/lettrix/event") {
        Response response;
        response.ContentType = "text/plain";
        response.Stream = true;
        // Forces the reader to join chunks before it looks for lines. The second chunk finishes
        // the first event with "\n" and then carries a bare "\r\n", which must not count as an
        // event; the third is a whole line.
        response.Chunks = {ProfileEvent.substr(0, 20), ProfileEvent.substr(20) + "\n\r\n", ChatEvent + "\n"};
        return response;
    }
    // One true stands for one applied record, which matches the single record the tool puts in
    // each call.
    if (request.Path == "/lettrix/transaction") return Ok(Json::array({true}));
    Response missing;
    missing.Status = 404;
    return missing;
}

// Result of one run of the tool. Status stays -1 unless the command exited normally, and Summary
// is only usable after is_object() holds, since a run may print no JSON at all.
struct ToolRun {
    int Status = -1;
    std::string Out;
    std::string Err;
    Json Summary;  // the last line of Out
};

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Reads through stream buffer iterators, so white space and newlines are kept as written. A file
// that cannot be opened gives an empty string rather than an error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs the tool through the shell with its output in the test's own folder. Each run overwrites
// the files "out" and "err", so what a test needs from an earlier run must already be in its
// ToolRun.
class LoadToolTest : public TempFolderTest {
protected:
    LoadToolTest() : TempFolderTest("load") {}

    // Blocks until the tool has ended, so a scripted server in this process has to answer from
    // another thread meanwhile.
    ToolRun RunTool(const std::vector<std::string>& arguments) {
        std::string command = Quoted(LETTRIX_LOAD_BINARY);
        for (const std::string& argument : arguments) command += " " + Quoted(argument);
        command += " > " + Quoted((folder / "out").string()) + " 2> " + Quoted((folder / "err").string());
        const int status = std::system(command.c_str());
        ToolRun run;
        // system() returns a wait status, not an exit code, so it must be unpacked first. A
        // command ended by a signal has no exit code and gives -1.
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = ReadAll(folder / "out");
        run.Err = ReadAll(folder / "err");
        std::string last = run.Out;
        while (!last.empty() && last.back() == '\n') last.pop_back();
        // Takes what follows the last newline, or the whole text when there is none. The trailing
        // newlines had to go first: "a\nb\n" is trimmed to "a\nb" and yields "b", where the
        // untrimmed text would yield an empty string.
        last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
        // With exceptions turned off, text that is not JSON gives a discarded value. The refusal
        // tests depend on this: they expect is_object() to be false, not a throw.
        run.Summary = Json::parse(last, nullptr, false);
        return run;
    }
};

// The lambda takes unsigned char because std::isalnum is undefined for negative values, which a
// plain char may hold.
bool IsSignature(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

TEST_F(LoadToolTest, FivePlayersLogInHoldTheirStreamsAndSendPacedCalls) {
    LoopbackHttpServer server(GameServer);
    // The scripted server lives in this test process, so its own pid is the one whose memory the
    // tool can sample as the server's.
    const ToolRun run = RunTool({"--server", server.Url("/lettrix/"), "--players", "5", "--streams", "on", "--duration", "1", "--rate",
                             "20", "--server-pid", std::to_string(::getpid())});
    // Fatal, unlike most checks below: after a failed run the figures would only add noise.
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err;

    // Each text stops where a figure that varies from run to run begins; only the counts that are
    // fixed by the arguments are spelled out.
    for (const char* line : {"players logged in: 5 of 5", "open streams: 5 after login, 5 at end", "calls made: ",
                             "failures: 0 ", "calls per second: ", "transaction latency ms: p50 ", "login latency ms: p50 ",
                             "server resident memory: "})
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
    const Json& figures = run.Summary;
    ASSERT_TRUE(figures.is_object()) << run.Out;
    EXPECT_EQ(figures["loggedIn"], 5);
    EXPECT_EQ(figures["streamsOpenAfterLogin"], 5);
    EXPECT_EQ(figures["streamsOpenAtEnd"], 5);
    EXPECT_EQ(figures["events"], 10);  // two per stream; the blank line is no event
    EXPECT_EQ(figures["failures"], 0);
    EXPECT_EQ(figures["ok"], true);
    EXPECT_GT(figures["serverRssKbAfterLogin"].get<long>(), 0);
    EXPECT_GT(figures["serverRssKbAtEnd"].get<long>(), 0);
    const int calls = figures["calls"].get<int>();
    EXPECT_GE(calls, 5);   // about 20 at 20 a second; loose, this is no timing test
    EXPECT_LE(calls, 30);
    // The order of the percentiles holds however slow the machine is, so these checks need no
    // timing limits.
    for (const char* latency : {"transactionLatencyMs", "loginLatencyMs"}) {
        const Json& l = figures[latency];
        EXPECT_LE(l["p50"].get<double>(), l["p90"].get<double>()) << latency;
        EXPECT_LE(l["p90"].get<double>(), l["p99"].get<double>()) << latency;
        EXPECT_LE(l["p99"].get<double>(), l["max"].get<double>()) << latency;
        EXPECT_GT(l["max"].get<double>(), 0) << latency;
    }
    EXPECT_EQ(figures["transactionLatencyMs"]["count"], calls);

    // What went over the wire: a login per device id, then that player's session on its stream and
    // on every call, the calls on the login's kept-alive connection, a fresh record each time.
    std::map<std::string, int> callConnectionOfSession;
    // Sets drop duplicates, so comparing their sizes with the expected counts at the end proves
    // that every device id and every signature was different.
    std::set<std::string> deviceIds, signatures, streamSessions;
    int transactions = 0;
    // Relies on a login being listed before any request that uses its session: the login branch
    // fills the map which the other two branches look cookies up in.
    for (const Request& request : server.Requests()) {
        EXPECT_EQ(request.Method, "POST");
        EXPECT_EQ(request.Headers.at("content-type"), "application/json");
        EXPECT_EQ(request.Headers.at("accept-language"), "en-US");
        const Json body = Json::parse(request.Body);
        if (request.Path == "/lettrix/login") {
            // No session exists before the login, so a cookie here would have come from somewhere
            // else.
            EXPECT_EQ(request.Headers.count("cookie"), 0u);
            EXPECT_EQ(body["createAccount"], true);
            EXPECT_EQ(body["identity"]["provider"], "deviceId");
            const std::string id = body["identity"]["deviceUniqueId"];
            deviceIds.insert(id);
            EXPECT_EQ(body["deviceInfo"]["uniqueIdentifier"], id);
            callConnectionOfSession["LettrixSession=s-" + id] = request.Connection;
        } else if (request.Path == "/lettrix/event") {
            EXPECT_EQ(body, Json::object());
            const std::string cookie = request.Headers.at("cookie");
            ASSERT_TRUE(callConnectionOfSession.count(cookie)) << cookie;
            // The stream's reply stays open, so its connection cannot carry calls as well and must
            // differ from the login's.
            EXPECT_NE(request.Connection, callConnectionOfSession[cookie]);
            streamSessions.insert(cookie);
        } else {
            ASSERT_EQ(request.Path, "/lettrix/transaction");
            ++transactions;
            const std::string cookie = request.Headers.at("cookie");
            ASSERT_TRUE(callConnectionOfSession.count(cookie)) << cookie;
            EXPECT_EQ(request.Connection, callConnectionOfSession[cookie]);
            ASSERT_EQ(body["transactions"].size(), 1u);
            const Json& record = body["transactions"][0];
            EXPECT_TRUE(IsSignature(record["signature"])) << record;
            signatures.insert(record["signature"].get<std::string>());
            EXPECT_EQ(record["type"], "UpdateLanguage");
            EXPECT_GT(record["dateUtc"].get<std::int64_t>(), 1600000000000);
            EXPECT_EQ(record["arguments"], Json({{"language", "en"}}));
        }
    }
    EXPECT_EQ(deviceIds.size(), 5u);
    EXPECT_EQ(streamSessions.size(), 5u);
    // Compares the server's own count with the tool's: a call sent but not reported, or reported
    // but not sent, shows up here.
    EXPECT_EQ(transactions, calls);
    EXPECT_EQ(signatures.size(), static_cast<std::size_t>(transactions));
    EXPECT_EQ(server.Connections(), 10);  // one for calls and one for the stream, per player
}

// Runs without streams and without --server-pid, which is why the event path must not be requested
// and the memory line must say "unknown".
TEST_F(LoadToolTest, FlatOutOnTwoThreadsWithoutStreamsCountsEachPlayersWins) {
    LoopbackHttpServer server(GameServer);
    const ToolRun run = RunTool({"--server", server.Url("/lettrix/"), "--players", "4", "--streams", "off", "--duration", "0.3",
                             "--rate", "0", "--in-flight", "2", "--threads", "2", "--record", "wins"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Summary["loggedIn"], 4);
    EXPECT_EQ(run.Summary["streamsOpenAfterLogin"], 0);
    EXPECT_EQ(run.Summary["threads"], 2);
    EXPECT_GT(run.Summary["calls"].get<int>(), 4);
    EXPECT_NE(run.Out.find("server resident memory: unknown"), std::string::npos) << run.Out;

    std::map<std::string, int> lastWinCount;
    int transactions = 0;
    for (const Request& request : server.Requests()) {
        EXPECT_NE(request.Path, "/lettrix/event");
        if (request.Path != "/lettrix/transaction") continue;
        ++transactions;
        const Json record = Json::parse(request.Body)["transactions"][0];
        EXPECT_EQ(record["type"], "IncreaseWinCount");
        EXPECT_EQ(record["arguments"]["rival"], "Solo");
        // A cookie seen for the first time starts at 0, so a player's win counts must arrive as 1,
        // 2, 3 and so on. Players are tracked apart, as their calls interleave in the request
        // list.
        int& last = lastWinCount[request.Headers.at("cookie")];
        EXPECT_EQ(record["arguments"]["newWinCount"], last + 1);
        // Continues from the count received, not the one expected, so a single gap is reported
        // once and not again for every later call.
        last = record["arguments"]["newWinCount"];
    }
    EXPECT_EQ(transactions, run.Summary["calls"].get<int>());
    EXPECT_EQ(lastWinCount.size(), 4u);
}

// One way for a run to go wrong, with the summary figure and the printed reason that must show it.
struct FailingCase {
    const char* Name;
    std::function<Response(const Request&)> Answer;  // what the server answers instead; empty: nothing listens
    const char* Counter;                             // the figure that counts the failures
    const char* Reason;                              // printed among the failure reasons
};

TEST_F(LoadToolTest, AServerThatFailsGivesANonZeroStatus) {
    // Makes a server that gives `answer` on one path and behaves normally elsewhere, so only the
    // step under test fails. The answer is captured by copy, and the path pointer stays valid
    // because the callers pass string literals.
    const auto refuse = [](const char* path, Response answer) {
        return [path, answer](const Request& request) { return request.Path == path ? answer : GameServer(request); };
    };
    Response loginError;
    loginError.Body = R"({"status":"error","message":"no accounts today","errorId":"closed"})";
    Response serverFault;
    serverFault.Status = 500;
    // The envelope still says "ok"; only the false inside the payload tells that the record was
    // not applied.
    Response notApplied = Ok(Json::array({false}));
    Response loginRefused = Ok(Json{{"result", "failed"}, {"reason", "unknown device"}});
    // Left at its defaults, whose content type is application/json. That alone must make the tool
    // reject it as an event stream.
    Response jsonStream;
    Response endedStream;
    endedStream.ContentType = "text/plain";
    endedStream.Stream = true;
    endedStream.EndStream = true;
    // Starts from the normal stream reply, for which GameServer looks at nothing but the path. Two
    // complete lines follow the good events: one is no JSON at all, the other is valid JSON but an
    // array, not an event.
    Response badLines = GameServer(Request{"POST", "/lettrix/event", {}, "{}", 0});
    badLines.Chunks.push_back("not an event\n");
    badLines.Chunks.push_back("[1,2]\n");

    const std::vector<FailingCase> cases{
        {"login error envelope", refuse("/lettrix/login", loginError), "loginFailures", "login: server error 'no accounts today'"},
        {"login refused", refuse("/lettrix/login", loginRefused), "loginFailures", "login: refused: unknown device"},
        {"transaction HTTP 500", refuse("/lettrix/transaction", serverFault), "callFailures", "transaction: HTTP 500"},
        {"transaction not applied", refuse("/lettrix/transaction", notApplied), "callFailures", "transaction: not applied: [false]"},
        {"stream of JSON", refuse("/lettrix/event", jsonStream), "streamFailures", "stream: content type 'application/json'"},
        {"stream ended", refuse("/lettrix/event", endedStream), "streamsDropped", "stream: the server ended the stream"},
        {"stream of bad lines", refuse("/lettrix/event", badLines), "badEvents", "stream: an event line that is not an event"},
        {"nothing listens", nullptr, "loginFailures", "login: connect: Connection refused"},
    };
    for (const FailingCase& failing : cases) {
        SCOPED_TRACE(failing.Name);
        std::string url;
        // Declared outside the branches so that the server lives through the tool's run below.
        std::unique_ptr<LoopbackHttpServer> server;
        if (failing.Answer) {
            server = std::make_unique<LoopbackHttpServer>(failing.Answer);
            url = server->Url("/lettrix/");
        } else {
            // Destroyed at the end of this block, before the tool starts, so the address is well
            // formed but connecting to it is refused.
            LoopbackHttpServer closed(GameServer);  // a port that was free a moment ago
            url = closed.Url("/lettrix/");
        }
        // --streams is not given, and the stream cases depend on streams being on without it.
        const ToolRun run = RunTool({"--server", url, "--players", "5", "--duration", "0.3", "--rate", "30"});
        // Status 1 means the run took place and had failures, so the summary is still printed. A
        // refused command line gives 2 and no summary.
        EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
        ASSERT_TRUE(run.Summary.is_object()) << run.Out << run.Err;
        EXPECT_EQ(run.Summary["ok"], false);
        EXPECT_GT(run.Summary[failing.Counter].get<int>(), 0) << run.Out;
        EXPECT_EQ(run.Summary["failures"].get<int>() > 0, true);
        EXPECT_NE(run.Out.find(failing.Reason), std::string::npos) << run.Out;
    }
}

TEST_F(LoadToolTest, AShareOfFailuresWithinTheAllowanceStillSucceeds) {
    // Atomic because the server may run the handler for several connections at once.
    std::atomic<int> transactions{0};
    LoopbackHttpServer server([&transactions](const Request& request) {
        // The path is tested first, so logins and streams do not advance the counter and exactly
        // the first transaction is turned down. About 40 * 0.5 = 20 calls are due, so one failure
        // is far below the allowed half.
        if (request.Path == "/lettrix/transaction" && ++transactions == 1) return Ok(Json::array({false}));
        return GameServer(request);
    });
    const std::vector<std::string> arguments{"--server", server.Url("/lettrix/"), "--players", "5", "--duration", "0.5", "--rate", "40",
                                             "--max-failure-share", "0.5"};
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Summary["callFailures"], 1);
    EXPECT_EQ(run.Summary["ok"], true);
}

TEST_F(LoadToolTest, AKeptConnectionTheServerHasClosedIsOpenedAgain) {
    LoopbackHttpServer server([](const Request& request) {
        Response response = GameServer(request);
        // Only transactions close their connection. The login's stays open and carries that
        // player's first call, and each later call finds its connection closed.
        response.CloseAfter = request.Path == "/lettrix/transaction";
        return response;
    });
    const ToolRun run = RunTool({"--server", server.Url("/lettrix/"), "--players", "2", "--streams", "off", "--duration", "0.3",
                                 "--rate", "20"});
    EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Summary["failures"], 0);
    const int calls = run.Summary["calls"].get<int>();
    // With two players, more than two calls means at least one had to open a new connection,
    // without which this test would prove nothing.
    EXPECT_GT(calls, 2);
    // For example, 6 calls by 2 players use 2 login connections and 4 new ones, 6 in all. The sum
    // holds only if each player makes at least one call.
    EXPECT_EQ(server.Connections(), calls);  // each player's first call still on its login's connection
}

TEST_F(LoadToolTest, SpawnsTheServerReadsItsAddressSamplesItsMemoryAndStopsIt) {
    LoopbackHttpServer server(GameServer);
    const std::filesystem::path program = folder / "fake-server";
    const std::filesystem::path data = folder / "data";
    std::filesystem::create_directories(data);
    {
        std::ofstream script(program);
        // The script stands in for the server program: it records its arguments, prints the
        // loopback server's address as its first line, then stays alive. The exec matters: sleep
        // takes over the shell's pid, so stopping that pid leaves no child behind.
        script << "#!/bin/sh\necho \"$@\" > " << Quoted((folder / "arguments").string()) << "\n"
               << "echo 'listening on " << server.Url("/lettrix/") << "'\necho 'more output'\nexec sleep 30\n";
    }
    // The inner block has closed the script by now; it must be fully written, and not open for
    // writing, before it can be executed.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const ToolRun run = RunTool({"--spawn-server", program.string(), "--data", data.string(), "--players", "3", "--duration",
                             "0.3", "--rate", "10"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
    // Port 0 lets the system choose a free port, so the tool can only learn the address from the
    // program's first line. The final newline comes from the script's echo.
    EXPECT_EQ(ReadAll(folder / "arguments"), "--listen 127.0.0.1:0 --data " + data.string() + "\n");
    EXPECT_EQ(run.Summary["loggedIn"], 3);
    EXPECT_EQ(run.Summary["server"], server.Url("/lettrix/"));
    EXPECT_GT(run.Summary["serverRssKbAfterLogin"].get<long>(), 0);
    const pid_t pid = run.Summary["serverPid"].get<pid_t>();
    // Signal 0 sends nothing and only asks whether the pid exists. A process that had ended but
    // was not yet waited for would still be found, so ESRCH shows that the tool also reaped it.
    EXPECT_EQ(::kill(pid, 0), -1);  // stopped and reaped
    EXPECT_EQ(errno, ESRCH);

    // A server program that ends without saying where it listens.
    {
        // Opening the file again replaces its contents but keeps its permissions, so it is still
        // executable.
        std::ofstream script(program);
        script << "#!/bin/sh\necho 'starting'\nexit 3\n";
    }
    const ToolRun silent = RunTool({"--spawn-server", program.string(), "--data", data.string(), "--players", "1"});
    EXPECT_EQ(silent.Status, 1) << silent.Out << silent.Err;
    EXPECT_NE(silent.Err.find("first line is not \"listening on <address>\""), std::string::npos) << silent.Err;
}

// Against the real server: the players pair up in rooms, every update is answered with a version
// and arrives on the rival's listen stream.
TEST_F(LoadToolTest, RoomModePairsPlayersOnTheRealServerAndSeesEachUpdateAtTheRival) {
    ServerProcess server;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/lettrix/";
    const ToolRun run = RunTool({"--server", url, "--mode", "rooms", "--players", "6", "--threads", "2", "--rate", "120",
                                 "--duration", "1"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Summary["roomsStarted"], 3);
    EXPECT_EQ(run.Summary["roomFailures"], 0);
    EXPECT_EQ(run.Summary["callFailures"], 0);
    const auto updates = run.Summary["calls"].get<std::int64_t>();
    // 120 updates a second for one second are due; half of that is asked for, to leave room for a
    // slow machine.
    EXPECT_GT(updates, 60);
    // An update still in flight when the run stops may miss its rival; every other one arrived.
    const auto seen = run.Summary["rivalLatencyMs"]["count"].get<std::int64_t>();
    EXPECT_LE(seen, updates);
    // The allowance of 6 is one unfinished update for each of the 6 players.
    EXPECT_GE(seen, updates - 6);

    // Three players cannot be paired, which is refused as a bad command line (status 2) and not
    // counted as a failed run.
    const ToolRun odd = RunTool({"--server", url, "--mode", "rooms", "--players", "3"});
    EXPECT_EQ(odd.Status, 2);
    EXPECT_NE(odd.Err.find("even number"), std::string::npos) << odd.Err;
}

TEST_F(LoadToolTest, RefusesAServerOffThisMachineAndABadCommandLine) {
    // Two hosts off this machine, a player count of zero, an unknown --streams value, --data
    // without --spawn-server, and no arguments at all.
    const std::vector<std::vector<std::string>> refused{
        {"--server", "http://192.168.1.10:8080/lettrix/"},
        {"--server", "http://example.com/lettrix/"},
        {"--players", "0", "--server", "http://127.0.0.1:1/"},
        {"--streams", "maybe", "--server", "http://127.0.0.1:1/"},
        {"--data", "/tmp", "--server", "http://127.0.0.1:1/"},
        {},
    };
    for (const auto& arguments : refused) {
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.Status, 2) << run.Out << run.Err;
        EXPECT_FALSE(run.Summary.is_object()) << run.Out;
    }
    const ToolRun remote = RunTool({"--server", "http://10.0.0.1:80/"});
    EXPECT_NE(remote.Err.find("the server must be on this machine"), std::string::npos) << remote.Err;
}

TEST(LoadUrlTest, TakesLoopbackAddressesOnly) {
    // Pairs of input and normal form. The host is put in lower case, a missing port becomes 80, an
    // empty path or "/" becomes /lettrix/, and any other path is kept and given a closing slash.
    const std::vector<std::pair<std::string, std::string>> accepted{
        {"http://127.0.0.1:8080/lettrix/", "http://127.0.0.1:8080/lettrix/"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/lettrix/"},
        {"HTTP://LocalHost:9/", "http://localhost:9/lettrix/"},
        {"http://127.200.3.4/game", "http://127.200.3.4:80/game/"},
        {"http://[::1]:7000/lettrix/", "http://[::1]:7000/lettrix/"},
    };
    for (const auto& [url, text] : accepted) {
        SCOPED_TRACE(url);
        const load::ServerAddress server = load::ParseServerUrl(url);
        EXPECT_EQ(server.Text(), text);
        EXPECT_TRUE(server.Address.is_loopback());
    }
    EXPECT_EQ(load::ParseServerUrl("http://localhost:1/").Address.to_string(), "127.0.0.1");  // never looked up

    const std::vector<std::string> refused{
        "http://128.0.0.1:80/", "http://10.0.0.1/", "http://0.0.0.0:80/", "http://example.com/",
        "http://127.0.0.1.example.com/", "http://localhost.example.com/", "http://[::2]/", "http://[::ffff:127.0.0.1]/",
        "http://::1/", "http://127.1/", "http://0177.0.0.1/", "http://2130706433/", "https://127.0.0.1/",
        "ftp://127.0.0.1/", "127.0.0.1:80", "http://user@127.0.0.1/", "http://127.0.0.1@example.com/",
        "http://127.0.0.1:0/", "http://127.0.0.1:65536/", "http://127.0.0.1:/", "http://127.0.0.1:8a/",
        "http://127.0.0.1/?x=1", "http://127.0.0.1/a b", "http:///lettrix/", "http://[::1/", ""};
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        EXPECT_THROW(load::ParseServerUrl(url), base::ArgumentException);
    }
}

TEST(LatencyHistogramTest, PercentilesStayWithinAFewPercentAndTheMaximumIsExact) {
    load::LatencyHistogram empty;
    // With no samples both figures are 0, so a caller needs no check for an empty histogram.
    EXPECT_EQ(empty.Percentile(0.5).count(), 0);
    EXPECT_EQ(empty.Max().count(), 0);

    load::LatencyHistogram one;
    one.Add(std::chrono::microseconds(12345));
    // 12345 is above the range that is kept exactly, so a rounded-up bucket edge would show here;
    // with a single sample every percentile must be that sample.
    EXPECT_EQ(one.Percentile(0.5).count(), 12345);
    EXPECT_EQ(one.Percentile(0.99).count(), 12345);

    // 1..100000 µs in two halves merged: the nearest-rank percentile is share * 100000.
    load::LatencyHistogram low, high;
    // Odd values go to one histogram and even ones to the other, 50000 each, so the percentiles
    // below are right only if Merge adds up the counts.
    for (int i = 1; i <= 100000; ++i) (i % 2 ? low : high).Add(std::chrono::microseconds(i));
    low.Merge(high);
    EXPECT_EQ(low.Count(), 100000u);
    // 100000 is even and so was added to `high`; Merge has to carry the maximum over too.
    EXPECT_EQ(low.Max().count(), 100000);
    for (const double share : {0.01, 0.5, 0.9, 0.99, 0.999}) {
        const double exact = share * 100000;
        const double found = static_cast<double>(low.Percentile(share).count());
        // The result may be too high but never too low. For a share of 0.5 the exact value is
        // 50000, and anything up to 50000 * (1 + 1/64) = 50781.25 passes.
        EXPECT_GE(found, exact) << share;
        EXPECT_LE(found, exact * (1 + 1.0 / 64)) << share;
    }
    // At a share of 1.0 no rounding is allowed: the result is the maximum itself.
    EXPECT_EQ(low.Percentile(1.0).count(), 100000);

    load::LatencyHistogram small;
    // The 64 samples are 0 to 63, so the nearest rank for 0.5 is the 32nd, which is the value 31
    // because the first sample is 0.
    for (int i = 0; i < 64; ++i) small.Add(std::chrono::microseconds(i));
    EXPECT_EQ(small.Percentile(0.5).count(), 31);  // exact below 64 µs
}

}  // namespace
