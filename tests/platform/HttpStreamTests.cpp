// Streamed replies of the HTTP client against a loopback responder that keeps them open: headers
// before the body, lines however the bytes are cut, bounds, closing, cancelling and breaking; and
// the addresses the client refuses before sending anything.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/CancellationToken.h"
#include "platform/HttpClient.h"
#include "support/HeadlessLoop.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;
using Response = LoopbackHttpServer::Response;
using Lines = std::vector<std::string>;

// Every line of `text` cut into pieces at `cuts` (positions), then the rest at the end of the stream.
Lines SplitAt(const std::string& text, const std::vector<std::size_t>& cuts) {
    // The bound of 16 bytes leaves room for the longest line in the test text, so a failed Append
    // here would mean a miscount.
    platform::LineBuffer buffer(16);
    Lines lines;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        // Cuts must be in ascending order, since cut - from is unsigned and would wrap around.
        // Equal cuts, or a cut at 0, append an empty piece, which must change nothing.
        EXPECT_TRUE(buffer.Append(text.substr(from, cut - from)));
        from = cut;
        while (auto line = buffer.Next()) lines.push_back(*line);
    }
    EXPECT_TRUE(buffer.Append(text.substr(from)));
    while (auto line = buffer.Next()) lines.push_back(*line);
    // The mark sets bytes left without a line ending apart from a finished line: "tail" at the end
    // becomes "<rest>tail".
    if (auto rest = buffer.TakeRest()) lines.push_back("<rest>" + *rest);
    return lines;
}

TEST(LineBuffer, LinesComeOutTheSameHoweverTheBytesAreCut) {
    // The text opens with a UTF-8 byte order mark, which must not show up in the first line. It
    // also mixes "\r\n" with "\n", has an empty line that must be kept, and ends without a line
    // ending.
    const std::string text = "\xEF\xBB\xBF{\"a\":1}\r\n\r\nbb\ncc\r\n\xC3\xA7\xC3\xA7\ntail";
    const Lines expected{"{\"a\":1}", "", "bb", "cc", "\xC3\xA7\xC3\xA7", "<rest>tail"};
    EXPECT_EQ(SplitAt(text, {}), expected);
    // Every single cut, and every pair of cuts, among them a "\r" and "\n" apart and a character cut in two.
    for (std::size_t a = 0; a <= text.size(); ++a) {
        // Both ends are included, so a cut may fall before the first byte or after the last. The
        // text has 30 bytes, which gives 31 single cuts and 496 pairs, counting pairs at the same
        // place.
        EXPECT_EQ(SplitAt(text, {a}), expected) << "cut at " << a;
        for (std::size_t b = a; b <= text.size(); ++b) EXPECT_EQ(SplitAt(text, {a, b}), expected) << a << ", " << b;
    }
}

TEST(LineBuffer, ALineLongerThanTheBoundOverflows) {
    struct Case {
        const char* Name;
        std::vector<std::string> Pieces;
        bool Fits;
    };
    // The bound of 8 covers the content and not its ending: "12345678\r\n" is ten bytes and fits.
    // Nine bytes of content overflow even before an ending arrives, so an endless line can't grow
    // the buffer without limit.
    const std::vector<Case> cases{
        {"eight bytes and an ending", {"12345678\r\n"}, true},
        {"eight bytes, no ending yet", {"1234", "5678"}, true},
        {"nine bytes", {"123456789\n"}, false},
        {"nine bytes in pieces, no ending", {"12345", "6789"}, false},
        {"nine bytes before a \\r\\n", {"123456789\r", "\n"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        platform::LineBuffer buffer(8);
        bool fits = true;
        // After the first refused piece the && stops further appends, so the result tells whether
        // every piece was accepted. Next() is not called: Append alone has to detect the overflow.
        for (const std::string& piece : c.Pieces) fits = fits && buffer.Append(piece);
        EXPECT_EQ(fits, c.Fits);
    }
}

// Streams "/events" (the body the test gives, left open), "/short" (two lines, then the end),
// "/typed" (a charset); anything else answers its method as plain text.
Response Streams(const LoopbackHttpServer::Request& request) {
    Response response;
    response.ContentType = "text/plain";
    response.Stream = true;
    if (request.Path == "/short") {
        // The last line has no ending on purpose; a clean end of the stream must still deliver it.
        response.Body = "one\r\ntwo";
        response.EndStream = true;
    } else if (request.Path == "/typed") {
        response.ContentType = "text/plain; charset=utf-8";
        response.Status = 202;
    } else if (request.Path != "/events") {
        // Echoing the method lets a test see from the reply which one was sent.
        response.Body = request.Method + "\n";
        response.EndStream = true;
    }
    return response;
}

class HttpStreams : public ::testing::Test, protected HeadlessLoop {
protected:
    // Frames, each pumping the client, until `done` holds; false when it did not within `frames`.
    template <class F>
    bool RunUntil(F done, int frames = 2000) {
        // The predicate runs before each round and once more at the end, so it must be free of
        // side effects. Passing one that is always false runs a fixed number of frames, which
        // tests use to show that nothing happens.
        for (int i = 0; i < frames && !done(); ++i) {
            client->Wait(2ms);
            client->Pump();
            RunFrames(1);
        }
        return done();
    }
    // A task argument selects this overload because it is more specialised than the one taking any
    // callable.
    template <class T>
    bool RunUntil(base::Task<T>& task, int frames = 2000) {
        return RunUntil([&task] { return task.IsCompleted(); }, frames);
    }
    // Opens `path` and waits for the headers.
    std::unique_ptr<platform::HttpStream> Open(const std::string& path, std::string method = "POST") {
        // Only a POST carries a body here; other methods get an empty one.
        platform::HttpRequest request{server.Url(path), {{"Accept", "*/*"}}, method == "POST" ? "{}" : "", method};
        auto open = client->Open(std::move(request));
        // Open must end at the headers. Waiting for the whole body would never finish on
        // "/events", which stays open until the test ends it.
        EXPECT_TRUE(RunUntil(open));
        return open.Result();
    }
    // The next line, or none at the end; waits for it.
    std::optional<std::string> Read(platform::HttpStream& stream) {
        auto read = stream.ReadLine();
        EXPECT_TRUE(RunUntil(read));
        // The end of the stream is an empty optional, while a broken or closed stream makes
        // Result() throw.
        return read.Result();
    }
    // Waits until the responder holds `count` open streams.
    bool StreamsOpen(int count) { return RunUntil([&] { return server.OpenStreams() == count; }); }

    LoopbackHttpServer server{Streams};
    std::unique_ptr<platform::HttpClient> client = std::make_unique<platform::HttpClient>();
};

TEST_F(HttpStreams, TheHeadersComeFirstThenEachLineAsItArrives) {
    auto stream = Open("/events");
    EXPECT_EQ(stream->Status(), 200);
    EXPECT_EQ(stream->ContentType(), "text/plain");
    // Wait until the responder counts the stream as open before pushing lines to it.
    ASSERT_TRUE(StreamsOpen(1));

    auto read = stream->ReadLine();
    RunUntil([] { return false; }, 10);
    EXPECT_FALSE(read.IsCompleted()) << "no line has come yet";
    server.Push("{\"channel\":");
    RunUntil([] { return false; }, 10);
    EXPECT_FALSE(read.IsCompleted()) << "half a line is no line";
    // The "\r" and "\n" are pushed apart, so the client must hold back the "\r" until it knows
    // that it belongs to the ending. One pending read spans all these pushes.
    server.Push("\"Chat\"}\r");
    server.Push("\nsecond\n");
    ASSERT_TRUE(RunUntil(read));
    EXPECT_EQ(read.Result(), "{\"channel\":\"Chat\"}");
    // This line arrived along with the end of the first one and had to stay buffered, as no read
    // was waiting for it.
    EXPECT_EQ(Read(*stream), "second");

    server.EndStreams();
    EXPECT_EQ(Read(*stream), std::nullopt) << "the end of the stream";
    EXPECT_TRUE(stream->IsEnded());
    EXPECT_EQ(client->ActiveCount(), 0u);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Body, "{}");
    EXPECT_FALSE(requests[0].Headers.count("expect"));
    EXPECT_FALSE(requests[0].Headers.count("accept-encoding")) << "no compression is asked for";
}

TEST_F(HttpStreams, AReplyThatEndedBeforeItWasReadStillGivesEveryLine) {
    auto stream = Open("/short");
    // These frames let the reply arrive and end before the first read, so the lines must come from
    // what the client has kept.
    RunUntil([] { return false; }, 10);
    EXPECT_EQ(Read(*stream), "one");
    EXPECT_EQ(Read(*stream), "two") << "the last line needs no ending";
    EXPECT_EQ(Read(*stream), std::nullopt);

    auto typed = Open("/typed");
    EXPECT_EQ(typed->Status(), 202);
    EXPECT_EQ(typed->ContentType(), "text/plain; charset=utf-8") << "the whole header value";
}

TEST_F(HttpStreams, AGetSendsNoBody) {
    auto stream = Open("/anything", "GET");
    EXPECT_EQ(Read(*stream), "GET");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Headers.at("accept"), "*/*");
    EXPECT_FALSE(requests[0].Headers.count("content-length"));

    // A method the client does not support fails before any frame runs, and the error comes out of
    // Result().
    auto bad = client->Open({server.Url("/x"), {}, "", "DELETE"});
    ASSERT_TRUE(bad.IsCompleted());
    EXPECT_THROW(bad.Result(), platform::HttpException);
}

// Closing, cancelling a read and destroying the stream each abort the transfer: the responder sees
// the connection closed, and nothing waits on.
TEST_F(HttpStreams, ClosingOrCancellingEndsTheTransfer) {
    enum class End { Close, CancelRead, Destroy };
    // The server lives across all three rounds and its count of closed connections adds up, so the
    // expected number rises from 1 to 3.
    int closed = 0;
    for (const End end : {End::Close, End::CancelRead, End::Destroy}) {
        SCOPED_TRACE(static_cast<int>(end));
        auto stream = Open("/events");
        ASSERT_TRUE(StreamsOpen(1));
        base::CancellationTokenSource cancel;
        // Nothing is ever pushed to "/events" here, so this read is still pending when the stream
        // ends. The task is a separate object and stays usable after the stream is destroyed.
        auto read = stream->ReadLine(cancel.Token());
        RunUntil([] { return false; }, 3);
        if (end == End::Close) stream->Close();
        if (end == End::CancelRead) cancel.Cancel();
        if (end == End::Destroy) stream.reset();
        ASSERT_TRUE(RunUntil(read, 10));
        // The pending read ends differently by cause: Close makes it fail with an exception, while
        // cancelling it or destroying the stream marks it cancelled.
        if (end == End::Close) {
            EXPECT_THROW(read.Result(), platform::HttpException);
        } else {
            EXPECT_TRUE(read.IsCanceled());
        }
        // The pointer is null after Destroy. In the other two rounds the stream must refuse
        // further reads at once, so cancelling a single read gives up the whole stream.
        if (stream) {
            auto later = stream->ReadLine();
            ASSERT_TRUE(later.IsCompleted());
            EXPECT_THROW(later.Result(), platform::HttpException) << "a closed stream reads nothing";
        }
        EXPECT_EQ(client->ActiveCount(), 0u);
        ++closed;
        ASSERT_TRUE(RunUntil([&] { return server.ClosedByClient() == closed; }));
    }
}

TEST_F(HttpStreams, ABrokenStreamFailsAfterTheLinesThatArrivedWhole) {
    auto stream = Open("/events");
    ASSERT_TRUE(StreamsOpen(1));
    // "part" has no ending. Unlike "two" in "/short", where the stream ended properly, it must not
    // be handed out, because a dropped connection may have cut it short.
    server.Push("whole\npart");
    RunUntil([] { return false; }, 10);
    server.DropStreams();
    // Lines received whole are still delivered first, even if the client already knows of the
    // break; the error comes with the read after them.
    EXPECT_EQ(Read(*stream), "whole");
    auto broken = stream->ReadLine();
    ASSERT_TRUE(RunUntil(broken));
    EXPECT_THROW(broken.Result(), platform::HttpException);
}

TEST_F(HttpStreams, ALineOverTheBoundFailsTheStream) {
    auto stream = Open("/events");
    ASSERT_TRUE(StreamsOpen(1));
    server.Push("short\n");
    // One byte over the bound and no line ending: the client must fail without waiting for the
    // line to finish.
    server.Push(std::string(platform::HttpClient::MaximumLineBytes + 1, 'x'));
    EXPECT_EQ(Read(*stream), "short");
    auto tooLong = stream->ReadLine();
    ASSERT_TRUE(RunUntil(tooLong));
    EXPECT_THROW(tooLong.Result(), platform::HttpException);
    // The client gives up the connection itself here; the test never calls Close.
    ASSERT_TRUE(RunUntil([&] { return server.ClosedByClient() == 1; }));
}

TEST_F(HttpStreams, UnreadLinesHoldTheTransferBackAndAllArriveWhenRead) {
    auto stream = Open("/events");
    ASSERT_TRUE(StreamsOpen(1));
    // More than the client holds unread: it stops receiving, then resumes as lines are read.
    const std::string line(1023, 'y');
    // With its "\n" each line takes 1024 bytes, so this is one and a half times what the client
    // holds unread. A limit of 1 MiB, for example, would give 1536 lines, or 24 batches of 64.
    const int count = static_cast<int>(platform::HttpClient::MaximumUnreadStreamBytes / 1024) * 3 / 2;
    std::string batch;
    for (int i = 0; i < 64; ++i) batch += line + "\n";
    for (int i = 0; i < count / 64; ++i) server.Push(batch);
    // The end is announced while lines are still unread, so it must not overtake them.
    server.EndStreams();
    // Nobody reads during these frames, which gives the client time to reach its limit and stop
    // receiving.
    RunUntil([] { return false; }, 100);
    int read = 0;
    for (;;) {
        auto next = stream->ReadLine();
        ASSERT_TRUE(RunUntil(next));
        const auto got = next.Result();
        // The empty optional marks the end; any lost or damaged line shows up in the comparison or
        // in the final count.
        if (!got) break;
        ASSERT_EQ(*got, line);
        ++read;
    }
    // Dividing and multiplying by 64 drops the remainder, matching the whole batches that were
    // pushed.
    EXPECT_EQ(read, count / 64 * 64);
}

TEST_F(HttpStreams, AClientGoneLeavesItsStreamsFailingNotDangling) {
    auto stream = Open("/events");
    auto read = stream->ReadLine();
    client.reset();
    RunFrames(2);
    ASSERT_TRUE(read.IsCompleted());
    // Losing the client makes a stream's pending read fail with an exception, unlike a pending
    // Post, which ends cancelled.
    EXPECT_THROW(read.Result(), platform::HttpException);
    stream->Close();  // nothing left to abort
}

TEST(HttpAddresses, PlainHttpGoesToLoopbackHostsOnly) {
    struct Case {
        std::string Url;
        bool Allowed;
    };
    // Https may go to any host and the scheme's case does not matter; plain http needs a loopback
    // host, which includes the whole 127 block. The refused cases show that the host must be
    // parsed out: a loopback name as a mere prefix, or in front of an "@", does not count.
    const std::vector<Case> cases{
        {"https://play.example/lettrix/", true},
        {"HTTPS://play.example/lettrix/", true},
        {"http://127.0.0.1:8080/lettrix/", true},
        {"http://127.200.3.4/lettrix/", true},
        {"http://localhost:9000/", true},
        {"http://LocalHost/", true},
        {"http://[::1]:9000/", true},
        {"http://play.example/lettrix/", false},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://[::ffff:8.8.8.8]/", false},
        {"http://127.0.0.1.play.example/", false},
        {"http://127.0.0.1@play.example/", false},
        {"http://localhost.play.example/", false},
        {"ftp://127.0.0.1/", false},
        {"127.0.0.1/lettrix/", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        if (c.Allowed)
            EXPECT_NO_THROW(platform::HttpClient::CheckAddress(c.Url));
        else
            EXPECT_THROW(platform::HttpClient::CheckAddress(c.Url), platform::HttpException);
    }
}

TEST(HttpAddresses, ARefusedAddressFailsBeforeAnythingIsSent) {
    // No frame of this loop is ever run, so both tasks must have failed inside the calls
    // themselves.
    HeadlessLoop loop;
    platform::HttpClient client;
    auto post = client.Post({"http://play.example/lettrix/login", {}, "{}"});
    auto open = client.Open({"http://192.0.2.1/lettrix/event", {}, "{}"});
    ASSERT_TRUE(post.IsCompleted() && open.IsCompleted()) << "refused without waiting";
    EXPECT_EQ(client.ActiveCount(), 0u);
    try {
        post.Result();
        // Reached only if Result() returned, which would mean the address had been accepted.
        ADD_FAILURE() << "sent";
    } catch (const platform::HttpException& e) {
        // The message names the host alone, without the path of the refused address.
        EXPECT_EQ(e.Message(), "Plain http is allowed to loopback hosts only, not to 'play.example'");
    }
    EXPECT_THROW(open.Result(), platform::HttpException);
}

}  // namespace
