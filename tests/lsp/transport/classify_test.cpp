// What a frame body is: request, notification, reply, or an error to answer.
#include <gtest/gtest.h>

#include <string>

#include "lsp/transport.h"

namespace vesk::lsp {
namespace {

enum class Kind { request, notification, response, invalid };

struct ClassifyCase {
    const char* name;
    std::string body;
    Kind kind;
    int code;  // for invalid ones
    json id;   // for requests and invalid ones
};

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
    ASSERT_EQ(kind_of(incoming), c.kind);
    if (const auto* invalid = std::get_if<InvalidMessage>(&incoming)) {
        EXPECT_EQ(invalid->code, c.code);
        EXPECT_EQ(invalid->id, c.id);
    }
    if (const auto* request = std::get_if<IncomingRequest>(&incoming)) {
        EXPECT_EQ(request->id, c.id);
    }
}

const int kParse = rpc_error::parse_error;
const int kInvalid = rpc_error::invalid_request;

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
        ClassifyCase{"neither_method_nor_result", R"({"jsonrpc":"2.0","id":4})", Kind::invalid, kInvalid, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::lsp
