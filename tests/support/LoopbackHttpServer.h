#pragma once
// A tiny HTTP/1.1 responder on 127.0.0.1 for the tests of HTTP clients: it accepts connections on a
// free port, keeps them alive, reads each request (headers and a Content-Length body) and answers
// it from a handler, on a thread of its own. Requests are recorded for the test to look at. A
// streamed answer (chunked) stays open: the test pushes more of it, ends it or drops it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
public:
    struct Request {
        std::string Method;
        std::string Path;
        std::map<std::string, std::string> Headers;   // names in lower case
        std::string Body;
        int Connection = 0;                            // which accepted connection carried it, from 1
    };
    struct Response {
        int Status = 200;
        std::string ContentType = "application/json";  // empty: no Content-Type header
        std::string Body;
        std::vector<std::string> ExtraHeaders;          // whole lines without the line break
        bool Hold = false;                              // never answered: the client waits
        bool Stream = false;                            // chunked: Body, then each of Chunks, left open
        std::vector<std::string> Chunks;                // further chunks of a streamed answer
        bool EndStream = false;                         // a streamed answer ends after its chunks
        bool CloseAfter = false;                        // the connection closes once answered, unannounced
    };
    // Runs on the server's thread: it must only read what the test set up before the request.
    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackHttpServer(Handler handler) : _handler(std::move(handler)) {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (_listener < 0) throw std::runtime_error("no socket for the loopback server");
        int yes = 1;
        ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_listener, 16) != 0 ||
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(_listener);
            throw std::runtime_error("the loopback server cannot listen");
        }
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() {
        _stop = true;
        _thread.join();
        for (const Client& client : _clients) ::close(client.Socket);
        ::close(_listener);
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return _port; }
    // "http://127.0.0.1:<port>" + `path`.
    std::string Url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(_port) + path; }
    // Every complete request so far.
    std::vector<Request> Requests() const {
        std::lock_guard lock(_mutex);
        return _requests;
    }
    // Connections accepted so far.
    int Connections() const { return _accepted; }
    // Connections the client has closed so far.
    int ClosedByClient() const { return _closed; }
    // Streamed answers still open.
    int OpenStreams() const { return _openStreams; }
    // Sends `data` as one chunk of every open streamed answer (on the server's thread, soon).
    void Push(std::string data) {
        Command([this, data = std::move(data)] {
            for (Client& client : _clients)
                if (client.Streaming) Send(client, Chunk(data));
        });
    }
    // Ends every open streamed answer properly.
    void EndStreams() {
        Command([this] {
            for (Client& client : _clients)
                if (client.Streaming) {
                    Send(client, "0\r\n\r\n");
                    client.Streaming = false;
                    --_openStreams;
                }
        });
    }
    // Closes the connections of every open streamed answer mid-stream.
    void DropStreams() {
        Command([this] {
            for (Client& client : _clients)
                if (client.Streaming) Close(client);
        });
    }

private:
    struct Client {
        int Socket;
        int Number;
        std::string Buffer;
        bool Streaming = false;
    };

    static std::string Chunk(const std::string& data) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", data.size());
        return size + data + "\r\n";
    }
    void Command(std::function<void()> command) {
        std::lock_guard lock(_mutex);
        _commands.push_back(std::move(command));
    }
    void Close(Client& client) {
        if (client.Socket < 0) return;
        ::close(client.Socket);
        client.Socket = -1;
        if (client.Streaming) --_openStreams;
        client.Streaming = false;
    }
    static void Send(Client& client, const std::string& text) {
        for (std::size_t sent = 0; client.Socket >= 0 && sent < text.size();) {
            const ssize_t wrote = ::send(client.Socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) break;
            sent += static_cast<std::size_t>(wrote);
        }
    }

    void Serve() {
        while (!_stop) {
            std::vector<std::function<void()>> commands;
            {
                std::lock_guard lock(_mutex);
                commands.swap(_commands);
            }
            for (auto& command : commands) command();
            _clients.erase(std::remove_if(_clients.begin(), _clients.end(), [](const Client& c) { return c.Socket < 0; }),
                           _clients.end());
            std::vector<pollfd> watched{{_listener, POLLIN, 0}};
            for (const Client& client : _clients) watched.push_back({client.Socket, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), 10) <= 0) continue;
            if (watched[0].revents & POLLIN) Accept();
            for (std::size_t i = 1; i < watched.size(); ++i)
                if (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) Read(watched[i].fd);
            _clients.erase(std::remove_if(_clients.begin(), _clients.end(), [](const Client& c) { return c.Socket < 0; }),
                           _clients.end());
        }
    }

    void Accept() {
        const int socket = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) return;
        _clients.push_back({socket, ++_accepted, {}});
    }

    void Read(int socket) {
        auto client = std::find_if(_clients.begin(), _clients.end(), [&](const Client& c) { return c.Socket == socket; });
        if (client == _clients.end()) return;
        char chunk[16384];
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got <= 0) {
            Close(*client);
            ++_closed;
            return;
        }
        client->Buffer.append(chunk, static_cast<std::size_t>(got));
        while (client->Socket >= 0 && Handle(*client)) {
        }
    }

    // Answers one complete request from the front of the client's buffer; false when none is complete.
    bool Handle(Client& client) {
        const std::size_t end = client.Buffer.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        Request request;
        request.Connection = client.Number;
        std::size_t line = client.Buffer.find("\r\n");
        const std::string first = client.Buffer.substr(0, line);
        const std::size_t space = first.find(' ');
        request.Method = first.substr(0, space);
        request.Path = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
        while (line < end) {
            const std::size_t next = client.Buffer.find("\r\n", line + 2);
            const std::string header = client.Buffer.substr(line + 2, next - line - 2);
            const std::size_t colon = header.find(':');
            if (colon != std::string::npos) {
                std::string name = header.substr(0, colon);
                for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::string value = header.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.Headers[name] = value;
            }
            line = next;
        }
        const auto length = request.Headers.count("content-length") ? std::stoul(request.Headers["content-length"]) : 0;
        if (client.Buffer.size() < end + 4 + length) return false;
        request.Body = client.Buffer.substr(end + 4, length);
        client.Buffer.erase(0, end + 4 + length);

        const Response response = _handler(request);
        {
            std::lock_guard lock(_mutex);
            _requests.push_back(request);
        }
        if (response.Hold) return true;
        std::string text = "HTTP/1.1 " + std::to_string(response.Status) + " Answer\r\n";
        if (!response.ContentType.empty()) text += "Content-Type: " + response.ContentType + "\r\n";
        for (const std::string& extra : response.ExtraHeaders) text += extra + "\r\n";
        if (response.Stream) {
            text += "Transfer-Encoding: chunked\r\n\r\n";
            if (!response.Body.empty()) text += Chunk(response.Body);
            for (const std::string& chunk : response.Chunks) text += Chunk(chunk);
            if (response.EndStream) {
                text += "0\r\n\r\n";
            } else {
                client.Streaming = true;
                ++_openStreams;
            }
        } else {
            text += "Content-Length: " + std::to_string(response.Body.size()) + "\r\n\r\n" + response.Body;
        }
        Send(client, text);
        if (response.CloseAfter) Close(client);
        return true;
    }

    Handler _handler;
    int _listener = -1;
    int _port = 0;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::vector<Client> _clients;
    std::atomic<int> _accepted{0};
    std::atomic<int> _closed{0};
    std::atomic<int> _openStreams{0};
    mutable std::mutex _mutex;
    std::vector<Request> _requests;
    std::vector<std::function<void()>> _commands;
};
