#pragma once
// Where the load tool sends its requests: a plain-HTTP game server on this machine only.

#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace load {

struct ServerAddress {
    boost::asio::ip::address Address;  // a loopback address: 127.0.0.0/8 or ::1
    unsigned short Port = 80;
    std::string HostHeader;            // the Host header: the host as written, with the port
    std::string BasePath;              // the methods' folder, starting and ending with "/"

    // "http://" + HostHeader + BasePath.
    std::string Text() const;
};

// Reads "http://HOST[:PORT][/PATH]". HOST must be a 127.0.0.0/8 address, [::1] or localhost
// (which is taken as 127.0.0.1, never looked up); PATH names the methods' folder, "/lettrix/"
// when left out. Throws base::ArgumentException saying what is wrong for anything else.
ServerAddress ParseServerUrl(std::string_view url);

}  // namespace load
