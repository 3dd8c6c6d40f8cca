/*
 * Checks the JSON envelope of a server reply in both directions. Replies built by OkReply and
 * ErrorReply are compared with their exact text, then read back through ReadReply, which takes a
 * JSON value, and ParseReply, which takes the text. A table of reply bodies then fixes which ones
 * give a payload, which raise ServerErrorException with the server's own reason, and which raise
 * FormatException because the envelope itself is malformed.
 */
#include "protocol/ReplyEnvelope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

TEST(ReplyEnvelope, BuildsTheWireShape) {
    EXPECT_EQ(protocol::OkReply(5).dump(), R"({"status":"ok","payload":5})");
    EXPECT_EQ(protocol::OkReply(nullptr).dump(), R"({"status":"ok","payload":null})");
    EXPECT_EQ(protocol::ErrorReply("No gold", "gold").dump(), R"({"status":"error","message":"No gold","errorId":"gold"})");
    // Leaving out the second argument still writes errorId, as empty text.
    EXPECT_EQ(protocol::ErrorReply("").dump(), R"({"status":"error","message":"","errorId":""})");
}

TEST(ReplyEnvelope, ReadsBackWhatItBuilds) {
    // The object puts serverEpoch before clientEpoch, which is not alphabetical, and ordered_json
    // compares members in order, so a round trip that sorted the keys would fail here.
    for (const Json& payload : {Json(nullptr), Json(0), Json("text"), Json::array({1, 2}),
                                Json::parse(R"({"serverEpoch": 1000100, "clientEpoch": 1000000})")}) {
        SCOPED_TRACE(payload.dump());
        EXPECT_EQ(protocol::ReadReply(protocol::OkReply(payload)), payload);
        EXPECT_EQ(protocol::ParseReply(protocol::OkReply(payload).dump()), payload);
    }
    try {
        protocol::ReadReply(protocol::ErrorReply("Not your turn", "turn"));
        // Reached only when ReadReply returns; without it a reader that failed to throw would skip
        // the catch and pass.
        ADD_FAILURE() << "an error reply was read as a payload";
    } catch (const protocol::ServerErrorException& e) {
        EXPECT_EQ(e.ServerMessage(), "Not your turn");
        EXPECT_EQ(e.ErrorId(), "turn");
    }
}

struct ReadCase {
    std::string Body;
    std::optional<std::string> Payload;       // the payload as JSON text when the read succeeds
    std::string Message;                      // else the failure's message (or its start, for parse errors)
    bool ServerError = false;                 // whether it fails as ServerErrorException
    std::string ErrorId;                      // the server error's "ErrorId"
};

TEST(ReplyEnvelope, AnswersThePayloadOrFailsWithTheReplysReason) {
    // A missing message or errorId reads as empty text, but one of another type is a
    // FormatException. Status text is matched with its case, so "OK" fails. In the last row byte
    // C3 opens a two-byte UTF-8 sequence that 28 cannot continue, so the body is not valid JSON.
    const std::vector<ReadCase> cases = {
        {R"({"status":"ok","payload":{"gold":10}})", R"({"gold":10})", "", false, ""},
        {R"({"payload":[1],"status":"ok","message":"ignored"})", "[1]", "", false, ""},
        {R"({"status":"ok","payload":null})", "null", "", false, ""},
        {R"({"status":"ok"})", std::nullopt, "Invalid server reponse, payload not found.", false, ""},
        {R"({"status":"error","message":"Room is full","errorId":"room.full"})", std::nullopt,
         "Server error occured, 'Room is full'.", true, "room.full"},
        {R"({"status":"error"})", std::nullopt, "Server error occured, ''.", true, ""},
        {R"({"status":"error","errorId":"x","payload":5})", std::nullopt, "Server error occured, ''.", true, "x"},
        {R"({"status":"OK","payload":1})", std::nullopt, "Unexpected status type, 'OK'.", false, ""},
        {R"({"status":"","payload":1})", std::nullopt, "Unexpected status type, ''.", false, ""},
        {R"({"status":"error","message":7})", std::nullopt, "The reply's \"message\" is not text", false, ""},
        {R"({"status":"error","errorId":null})", std::nullopt, "The reply's \"errorId\" is not text", false, ""},
        {R"({"status":1,"payload":1})", std::nullopt, "The reply has no \"status\" text", false, ""},
        {R"({"payload":1})", std::nullopt, "The reply has no \"status\" text", false, ""},
        {R"([{"status":"ok","payload":1}])", std::nullopt, "The reply is not a JSON object", false, ""},
        {R"("ok")", std::nullopt, "The reply is not a JSON object", false, ""},
        {"", std::nullopt, "The reply is not JSON", false, ""},
        {R"({"status":"ok","payload":)", std::nullopt, "The reply is not JSON", false, ""},
        {"{\"status\":\"ok\",\"payload\":\"\xC3\x28\"}", std::nullopt, "The reply is not JSON", false, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.Body);
        try {
            const Json payload = protocol::ParseReply(c.Body);
            if (c.Payload) EXPECT_EQ(payload, Json::parse(*c.Payload));
            else ADD_FAILURE() << "read " << payload.dump();
        } catch (const protocol::ServerErrorException& e) {
            EXPECT_TRUE(c.ServerError);
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.ErrorId(), c.ErrorId);
        } catch (const base::FormatException& e) {
            EXPECT_FALSE(c.ServerError);
            EXPECT_FALSE(c.Payload) << "failed: " << e.what();
            // Only as many characters as the expected message has are compared, since a parse
            // error may carry more text. For a row that expects a payload the message is empty and
            // this holds for anything, so the Payload check above reports the failure.
            EXPECT_EQ(e.Message().substr(0, c.Message.size()), c.Message) << e.what();
        }
    }
}

}  // namespace
