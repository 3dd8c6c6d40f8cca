/*
 * Turns a URL string into the loopback address, port, Host header and base path a client needs, or
 * throws through Refuse at the first rule the string breaks. ParseServerUrl checks the whole
 * string first, then slices it into views for host, port and path, and fills the result only after
 * the split. No name lookup takes place: the host is either localhost or a literal address.
 */
#include "server/load/LoadUrl.h"

#include <algorithm>
#include <cctype>

#include "base/Exceptions.h"

namespace load {

namespace {

constexpr std::size_t LongestUrl = 2048;

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

[[noreturn]] void Refuse(const std::string& why) { throw base::ArgumentException("server address refused: " + why); }

unsigned short ReadPort(std::string_view text) {
    // The five-character cap keeps stoul from overflowing, and the digits-only test bars the sign
    // or leading space that stoul would accept. "00080" passes as 80.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        Refuse("the port must be a number from 1 to 65535");
    const unsigned long port = std::stoul(std::string(text));
    if (port == 0 || port > 65535) Refuse("the port must be a number from 1 to 65535");
    return static_cast<unsigned short>(port);
}

bool IsLoopback(const boost::asio::ip::address& address) {
    if (address.is_v4()) return (address.to_v4().to_uint() >> 24) == 127;
    return address.to_v6() == boost::asio::ip::address_v6::loopback();
}

}  // namespace

std::string ServerAddress::Text() const { return "http://" + HostHeader + BasePath; }

ServerAddress ParseServerUrl(std::string_view url) {
    if (url.size() > LongestUrl) Refuse("longer than " + std::to_string(LongestUrl) + " characters");
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c >= 0x7f; }))
        Refuse("it holds spaces, control characters or non-ASCII characters");
    constexpr std::string_view scheme = "http://";
    if (Lower(url.substr(0, scheme.size())) != scheme) {
        if (Lower(url.substr(0, 8)) == "https://") Refuse("only plain http:// is spoken (the server is on this machine)");
        Refuse("it must start with http://");
    }
    const std::string_view rest = url.substr(scheme.size());
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view path = rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos) Refuse("a user name or password in the address is not accepted");
    if (path.find_first_of("?#") != std::string_view::npos) Refuse("a query or fragment is not accepted");

    std::string_view host;
    std::string_view port;
    // IPv6 hosts contain colons, so the port is sought only after the bracket: "[::1]:81" has
    // close = 4, host "::1" and port "81".
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) Refuse("an unclosed [ in the host");
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') Refuse("text after the host's ]");
            port = after.substr(1);
            if (port.empty()) Refuse("the port must be a number from 1 to 65535");
        }
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            // Refused here because an empty port further down means none was given and keeps the
            // default 80.
            if (port.empty()) Refuse("the port must be a number from 1 to 65535");
        }
    }
    if (host.empty()) Refuse("no host");

    ServerAddress server;
    const std::string lowerHost = Lower(host);
    if (lowerHost == "localhost") {
        server.Address = boost::asio::ip::address_v4::loopback();
    } else {
        boost::system::error_code error;
        server.Address = boost::asio::ip::make_address(lowerHost, error);
        if (error || (authority.front() == '[') != server.Address.is_v6())
            Refuse("the host must be 127.0.0.0/8, [::1] or localhost, not '" + std::string(host) + "'");
    }
    if (!IsLoopback(server.Address))
        Refuse("the server must be on this machine (127.0.0.0/8, [::1] or localhost), not '" + std::string(host) + "'");
    if (!port.empty()) server.Port = ReadPort(port);
    server.HostHeader = std::string(authority.front() == '[' ? "[" + lowerHost + "]" : lowerHost) + ":" +
                        std::to_string(server.Port);
    // A path that gets this far starts with "/", since authority ends at "/", "?" or "#" and the
    // last two were refused. "/game" becomes "/game/".
    server.BasePath = (path.empty() || path == "/") ? std::string("/lettrix/") : std::string(path);
    if (server.BasePath.back() != '/') server.BasePath += '/';
    return server;
}

}  // namespace load
