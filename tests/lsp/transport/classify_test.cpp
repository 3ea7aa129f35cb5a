// What a frame body is: request, notification, reply, or an error to answer.
#include <gtest/gtest.h>

#include <string>

#include "lsp/transport.h"

namespace vesk::lsp {
namespace {

// One value per alternative of Incoming, so a case can name the kind it expects without building
// one.
enum class Kind { request, notification, response, invalid };

// Each case gives a body for classify_message and what it must yield.
struct ClassifyCase {
    const char* name;
    std::string body;
    Kind kind;
    int code;  // for invalid ones
    json id;   // for requests and invalid ones
};

// Checks three alternatives and calls anything else invalid, so an alternative added to Incoming
// would show up here as invalid.
Kind kind_of(const Incoming& incoming) {
    if (std::holds_alternative<IncomingRequest>(incoming)) return Kind::request;
    if (std::holds_alternative<IncomingNotification>(incoming)) return Kind::notification;
    if (std::holds_alternative<IncomingResponse>(incoming)) return Kind::response;
    return Kind::invalid;
}

class ClassifyTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTest, SortsMessages) {
    const ClassifyCase& c = GetParam();
    const Incoming incoming = classify_message(c.body);
    // The kind is asserted first; then the code and id are compared for invalid messages and the
    // id for requests, while notifications and replies are checked only by kind.
    ASSERT_EQ(kind_of(incoming), c.kind);
    if (const auto* invalid = std::get_if<InvalidMessage>(&incoming)) {
        EXPECT_EQ(invalid->code, c.code);
        EXPECT_EQ(invalid->id, c.id);
    }
    if (const auto* request = std::get_if<IncomingRequest>(&incoming)) {
        EXPECT_EQ(request->id, c.id);
    }
}

// `levels` arrays nested inside each other.
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A notification whose params nest `levels` arrays; the message object adds one level.
std::string deep_notification(std::size_t levels) {
    // The body stays well-formed JSON whatever the depth, so any rejection comes from nesting, not
    // from syntax.
    return R"({"jsonrpc":"2.0","method":"x","params":)" + nested_arrays(levels) + "}";
}

// With the message object counted, kLimit - 1 arrays make kLimit levels and are accepted, while
// kLimit arrays make one level too many and give invalid_request rather than parse_error.
const auto kLimit = static_cast<std::size_t>(kMaxJsonDepth);
const int kParse = rpc_error::parse_error;
const int kInvalid = rpc_error::invalid_request;

// A failure found after the id keeps it, as the id 4 cases show, so the error answer can reach the
// call; an id that is null, an object, a boolean or fractional gives no id. Too deep but balanced
// input is an invalid request, while unclosed brackets are a parse error; an id written after deep
// params is still found, and an id that is itself too deep is not kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyTest,
    ::testing::Values(
        ClassifyCase{"request_with_number_id", R"({"jsonrpc":"2.0","id":1,"method":"m","params":{}})", Kind::request, 0, 1},
        ClassifyCase{"request_with_string_id", R"({"jsonrpc":"2.0","id":"a","method":"m"})", Kind::request, 0, "a"},
        ClassifyCase{"notification", R"({"jsonrpc":"2.0","method":"m"})", Kind::notification, 0, nullptr},
        ClassifyCase{"client_reply", R"({"jsonrpc":"2.0","id":3,"result":null})", Kind::response, 0, nullptr},
        ClassifyCase{"not_json", R"({"jsonrpc":)", Kind::invalid, kParse, nullptr},
        ClassifyCase{"invalid_utf8_in_json", "{\"jsonrpc\":\"2.0\",\"method\":\"\xFF\"}", Kind::invalid, kParse, nullptr},
        ClassifyCase{"array_message", R"([1,2])", Kind::invalid, kInvalid, nullptr},
        ClassifyCase{"number_message", R"(5)", Kind::invalid, kInvalid, nullptr},
        ClassifyCase{"object_id", R"({"jsonrpc":"2.0","id":{},"method":"m"})", Kind::invalid, kInvalid, nullptr},
        ClassifyCase{"boolean_id", R"({"jsonrpc":"2.0","id":true,"method":"m"})", Kind::invalid, kInvalid, nullptr},
        ClassifyCase{"fractional_id", R"({"jsonrpc":"2.0","id":1.5,"method":"m"})", Kind::invalid, kInvalid, nullptr},
        ClassifyCase{"null_id", R"({"jsonrpc":"2.0","id":null,"method":"m"})", Kind::invalid, kInvalid, nullptr},
        ClassifyCase{"method_not_string", R"({"jsonrpc":"2.0","id":4,"method":7})", Kind::invalid, kInvalid, 4},
        ClassifyCase{"missing_version", R"({"id":4,"method":"m"})", Kind::invalid, kInvalid, 4},
        ClassifyCase{"wrong_version", R"({"jsonrpc":"1.0","id":4,"method":"m"})", Kind::invalid, kInvalid, 4},
        ClassifyCase{"neither_method_nor_result", R"({"jsonrpc":"2.0","id":4})", Kind::invalid, kInvalid, 4},
        // Nesting: the message object counts as one level.
        ClassifyCase{"nesting_at_the_limit", deep_notification(kLimit - 1), Kind::notification, 0, nullptr},
        ClassifyCase{"nesting_past_the_limit", deep_notification(kLimit), Kind::invalid, kInvalid, nullptr},
        ClassifyCase{"nesting_150000_deep", deep_notification(150000), Kind::invalid, kInvalid, nullptr},
        ClassifyCase{"deep_objects", R"({"jsonrpc":"2.0","id":2,"method":"x","params":)" +
                                         [] {
                                             // Builds 100000 objects each opened as {"a": and
                                             // closed after the value 1; the outer "}" then closes
                                             // the message, whose id 2 is kept.
                                             std::string text;
                                             for (int i = 0; i < 100000; ++i) text += R"({"a":)";
                                             return text + "1" + std::string(100000, '}');
                                         }() + "}",
                     Kind::invalid, kInvalid, 2},
        ClassifyCase{"deep_request_keeps_id_written_after_params",
                     R"({"jsonrpc":"2.0","method":"x","params":)" + nested_arrays(1000) + R"(,"id":"late"})",
                     Kind::invalid, kInvalid, "late"},
        ClassifyCase{"deep_id", R"({"jsonrpc":"2.0","method":"x","id":)" + nested_arrays(1000) + "}", Kind::invalid,
                     kInvalid, nullptr},
        ClassifyCase{"deep_and_broken", R"({"jsonrpc":"2.0","id":3,"method":"x","params":)" + std::string(100000, '['),
                     Kind::invalid, kParse, nullptr},
        ClassifyCase{"deep_reply_is_still_only_a_reply",
                     R"({"jsonrpc":"2.0","id":3,"result":)" + nested_arrays(1000) + "}", Kind::response, 0, nullptr},
        ClassifyCase{"deep_top_level_array", nested_arrays(100000), Kind::invalid, kInvalid, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// An oversized frame is answered with the id found in its first bytes.
struct OversizedCase {
    // The head holds the first bytes of a frame too large to read; id is what the error answer
    // must carry.
    const char* name;
    std::string head;
    json id;
};

class OversizedFrameTest : public ::testing::TestWithParam<OversizedCase> {};

TEST_P(OversizedFrameTest, AnswersWithTheIdInItsHead) {
    const OversizedCase& c = GetParam();
    // The frame is one byte over kMaxMessageBytes, so only its head can name an id.
    const Incoming incoming = classify_frame(OversizedFrame{kMaxMessageBytes + 1, kMaxMessageBytes, c.head});
    const auto* invalid = std::get_if<InvalidMessage>(&incoming);
    ASSERT_NE(invalid, nullptr);
    // Every head here gives invalid_request, with a message naming the limit.
    EXPECT_EQ(invalid->code, kInvalid);
    EXPECT_EQ(invalid->id, c.id);
    EXPECT_NE(invalid->message.find("over the limit"), std::string::npos) << invalid->message;
}

TEST(OversizedFrameTest, ReplyIsIgnoredNotAnswered) {
    // An error answer under its id could end a call of the client's own.
    const Incoming incoming =
        classify_frame(OversizedFrame{kMaxMessageBytes + 1, kMaxMessageBytes, R"({"jsonrpc":"2.0","id":1,"result":[)"});
    // The head carries a result, so it is classified as a reply and nothing is sent.
    EXPECT_TRUE(std::holds_alternative<IncomingResponse>(incoming));
}

// Only a complete top-level id counts: ids inside params, a string the head cuts off, an id of the
// wrong type and unreadable or too deep heads give null. A number at the very end of the head may
// go on past it, so 12 counts only when a blank follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, OversizedFrameTest,
    ::testing::Values(
        OversizedCase{"number_id_first", R"({"jsonrpc":"2.0","id":12,"method":"textDocument/didOpen","params":{"te)", 12},
        OversizedCase{"string_id", R"({"id":"abc","params":[1,2,)", "abc"},
        OversizedCase{"id_after_the_head", R"({"jsonrpc":"2.0","method":"m","params":{"text":"aaaa)", nullptr},
        OversizedCase{"id_nested_in_params", R"({"jsonrpc":"2.0","params":{"id":5,"x":[{"id":6}],"y":)", nullptr},
        OversizedCase{"id_cut_by_the_head", R"({"jsonrpc":"2.0","id":"abcd)", nullptr},
        // The head may end inside a number: 12 of 1234 is some other call's id.
        OversizedCase{"number_id_cut_by_the_head", R"({"jsonrpc":"2.0","method":"m","id":12)", nullptr},
        OversizedCase{"number_id_then_a_blank", R"({"method":"m","id":12 )", 12},
        OversizedCase{"id_of_the_wrong_type", R"({"id":{"n":1},"method":"m","params":)", nullptr},
        OversizedCase{"not_json", "\xFF\xFE garbage", nullptr},
        OversizedCase{"deep_head", std::string(4096, '['), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::lsp
