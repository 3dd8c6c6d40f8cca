#pragma once
// What the HTTP layer's tests talk with: the layer itself on a thread of its own with the small test
// method table, and a raw loopback connection that sends bytes as given and reads replies by hand
// (lengths, chunks, streamed lines), so nothing of the server's own HTTP code is on the other side.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "server/HttpTestMethods.h"
#include "server/http/HttpServer.h"
#include "server/http/RsaKeyPair.h"
#include "support/TempFolder.h"

using namespace std::chrono_literals;

struct HttpReply {
    int Status = 0;
    std::map<std::string, std::string> Headers;  // names in lower case; a repeated header keeps the last
    std::string Body;

    std::string Header(const std::string& name) const {
        const auto found = Headers.find(name);
        return found == Headers.end() ? std::string() : found->second;
    }
    server::Json Envelope() const { return server::Json::parse(Body); }
};

// One POST of `body` to /lettrix/`method`, with extra header lines ("Name: value\r\n" each).
inline std::string PostRequest(const std::string& method, const std::string& body, const std::string& headers = {},
                               const std::string& contentType = "application/json") {
    return "POST /lettrix/" + method + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

class RawConnection {
public:
    explicit RawConnection(unsigned short port, int receiveBuffer = 0) {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the server");
    }
    ~RawConnection() { Close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // The socket, for a test that speaks TLS over it.
    int Descriptor() const { return _fd; }
    void Close() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }
    // Sends every byte (false when the server has closed the connection).
    bool Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // A whole reply (a Content-Length or chunked body, or one that ends with the connection).
    HttpReply Request(const std::string& bytes, std::chrono::milliseconds timeout = 10s) {
        Send(bytes);
        return ReadReply(timeout);
    }
    HttpReply ReadReply(std::chrono::milliseconds timeout = 10s) {
        HttpReply reply = ReadHead(timeout);
        if (reply.Header("transfer-encoding") == "chunked") {
            while (auto piece = ReadChunk(timeout)) reply.Body += *piece;
        } else if (!reply.Header("content-length").empty()) {
            const std::size_t length = std::stoul(reply.Header("content-length"));
            if (!FillTo(length, timeout)) throw std::runtime_error("the reply body ended early");
            reply.Body = _in.substr(0, length);
            _in.erase(0, length);
        } else {
            while (Fill(timeout)) {
            }
            reply.Body = std::move(_in);
            _in.clear();
        }
        return reply;
    }
    // The status line and headers only (an event stream's start).
    HttpReply ReadHead(std::chrono::milliseconds timeout = 10s) {
        std::size_t end;
        while ((end = _in.find("\r\n\r\n")) == std::string::npos)
            if (!Fill(timeout)) throw std::runtime_error("no reply from the server: '" + _in + "'");
        const std::string head = _in.substr(0, end);
        _in.erase(0, end + 4);
        HttpReply reply;
        std::size_t lineEnd = head.find("\r\n");
        const std::string status = head.substr(0, lineEnd);
        if (!status.starts_with("HTTP/1.1 ")) throw std::runtime_error("not an HTTP reply: " + status);
        reply.Status = std::stoi(status.substr(9, 3));
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            reply.Headers[name] = value;
        }
        return reply;
    }
    // The next line of a chunked event stream without its "\n" (a blank line is ""); none when the
    // stream ends or nothing comes in time.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 10s) {
        std::size_t end;
        while ((end = _lines.find('\n')) == std::string::npos) {
            auto piece = ReadChunk(timeout);
            if (!piece) return std::nullopt;
            _lines += *piece;
        }
        std::string line = _lines.substr(0, end);
        _lines.erase(0, end + 1);
        return line;
    }
    // Whether the server closed the connection (or ended the stream) within `timeout`.
    bool EndsWithin(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (!Fill(left)) return _closed;
            _in.clear();
        }
    }

private:
    // Reads what is there within `timeout`; false on end of stream or time-out.
    bool Fill(std::chrono::milliseconds timeout) {
        pollfd wait{_fd, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) return false;
        char chunk[16 * 1024];
        const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            _closed = true;
            return false;
        }
        _in.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    bool FillTo(std::size_t size, std::chrono::milliseconds timeout) {
        while (_in.size() < size)
            if (!Fill(timeout)) return false;
        return true;
    }
    // One chunk's data; none at the last chunk, the end of the connection or a time-out.
    std::optional<std::string> ReadChunk(std::chrono::milliseconds timeout) {
        std::size_t end;
        while ((end = _in.find("\r\n")) == std::string::npos)
            if (!Fill(timeout)) return std::nullopt;
        const std::size_t size = std::stoul(_in.substr(0, end), nullptr, 16);
        if (!FillTo(end + 2 + size + 2, timeout)) return std::nullopt;
        std::string data = _in.substr(end + 2, size);
        _in.erase(0, end + 2 + size + 2);
        if (size == 0) return std::nullopt;
        return data;
    }

    int _fd = -1;
    std::string _in;
    std::string _lines;
    bool _closed = false;
};

// A player of the real server: the session cookie's "LettrixSession=..." pair and the account id.
struct DevicePlayer {
    std::string Cookie;
    std::int64_t Id = 0;
};

// Logs in (making the account) as the device `device` on the real server at `port`.
inline DevicePlayer LoginDevice(unsigned short port, const std::string& device) {
    const server::Json body =
        server::Json::object({{"createAccount", true},
                              {"identity", server::Json::object({{"provider", "deviceId"}, {"deviceUniqueId", device}})},
                              {"deviceInfo", server::Json::object()}});
    RawConnection connection(port);
    const HttpReply reply = connection.Request(PostRequest("login", body.dump()));
    EXPECT_EQ(reply.Status, 200) << reply.Body;
    const std::string cookie = reply.Header("set-cookie");
    return {cookie.substr(0, cookie.find(';')), reply.Envelope()["payload"].value("userId", std::int64_t{0})};
}

// Puts one key pair, made once per test program, into `folder` (making a 2048-bit key is the slowest
// part of a test) and returns `folder`.
inline const std::filesystem::path& WithSharedKeyPair(const std::filesystem::path& folder) {
    struct Shared {
        std::filesystem::path folder = std::filesystem::temp_directory_path() / ("lettrix-http-keys-" + std::to_string(::getpid()));
        Shared() {
            std::filesystem::create_directories(folder);
            server::http::RsaKeyPair::OpenOrCreate(folder);
        }
        ~Shared() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    };
    static const Shared shared;
    const auto name = server::http::RsaKeyPair::PrivateKeyFileName;
    if (!std::filesystem::exists(folder / name)) std::filesystem::copy_file(shared.folder / name, folder / name);
    return folder;
}

// The HTTP layer serving the test table on a thread of its own, on `folder` as its data folder.
class InProcessServer {
public:
    explicit InProcessServer(const std::filesystem::path& folder, server::http::HttpServerOptions options = {})
        : _keys(server::http::RsaKeyPair::OpenOrCreate(WithSharedKeyPair(folder))),
          _server(std::move(options), _keys),
          _methods(_server.Events()) {
        spdlog::set_level(spdlog::level::warn);
        BaseUrl = _server.Listen();
        _thread = std::thread([this] { _server.Run(_methods); });
    }
    ~InProcessServer() {
        _server.Stop();
        _thread.join();
    }

    unsigned short Port() const { return _server.Port(); }
    server::http::HttpServer& Server() { return _server; }
    // Runs `work` on the server's thread and waits for its result.
    template <class F>
    auto OnServerThread(F work) -> decltype(work()) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        _server.Post([&task] { task(); });
        return result.get();
    }
    // Waits until `condition` holds (false when it has not after a generous while).
    template <class F>
    static bool Eventually(F condition) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // Logs in as `name` on a new connection; returns the session cookie's "LettrixSession=..." pair.
    std::string Login(const std::string& name) {
        RawConnection connection(Port());
        const HttpReply reply = connection.Request(PostRequest("login", R"({"name":")" + name + R"("})"));
        const std::string cookie = reply.Header("set-cookie");
        return cookie.substr(0, cookie.find(';'));
    }

    std::string BaseUrl;

private:
    server::http::RsaKeyPair _keys;
    server::http::HttpServer _server;
    HttpTestMethods _methods;
    std::thread _thread;
};
