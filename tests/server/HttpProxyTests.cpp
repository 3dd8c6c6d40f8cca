// Behind a reverse proxy every peer is the proxy: the caller's address is the one the proxy put last
// in "X-Forwarded-For", and only when the peer is a proxy the server was told to trust.

#include "server/HttpTestClient.h"

namespace {

class HttpProxyTest : public TempFolderTest {
protected:
    HttpProxyTest() : TempFolderTest("http-proxy") {}

    static std::string AddressSeen(InProcessServer& server, const std::string& cookie, const std::string& forwarded) {
        RawConnection connection(server.Port());
        const HttpReply reply = connection.Request(PostRequest("whoami", "{}", "Cookie: " + cookie + "\r\n" + forwarded));
        EXPECT_EQ(reply.Status, 200) << reply.Body;
        return reply.Envelope()["payload"].value("address", "");
    }
};

TEST_F(HttpProxyTest, TheForwardedAddressCountsOnlyFromATrustedProxy) {
    struct Case {
        const char* headers;
        const char* trusted;  // the address seen when the peer is a trusted proxy
    };
    const Case cases[] = {
        {"X-Forwarded-For: 192.0.2.7\r\n", "192.0.2.7"},
        // What a client wrote itself comes first; the proxy appends the peer it saw.
        {"X-Forwarded-For: 10.9.9.9, 198.51.100.4\r\n", "198.51.100.4"},
        {"X-Forwarded-For: 10.9.9.9\r\nX-Forwarded-For: 2001:db8::5\r\n", "2001:db8::5"},
        {"X-Forwarded-For: not-an-address\r\n", "127.0.0.1"},
        {"X-Forwarded-For: \r\n", "127.0.0.1"},
        {"", "127.0.0.1"},
    };
    server::http::HttpServerOptions behindProxy;
    behindProxy.TrustedProxies = {"127.0.0.1"};
    std::filesystem::create_directories(folder / "trusting");
    std::filesystem::create_directories(folder / "direct");
    InProcessServer trusting(folder / "trusting", behindProxy);
    InProcessServer direct(folder / "direct");
    const std::string trustingCookie = trusting.Login("ann");
    const std::string directCookie = direct.Login("ann");
    for (const Case& c : cases) {
        EXPECT_EQ(AddressSeen(trusting, trustingCookie, c.headers), c.trusted) << c.headers;
        // A server that trusts no proxy never takes the header's word.
        EXPECT_EQ(AddressSeen(direct, directCookie, c.headers), "127.0.0.1") << c.headers;
    }
}

}  // namespace
