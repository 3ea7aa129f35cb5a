// Protocol blocks nest through bodies and arms; absurdly deep nesting must
// end in a diagnostic, never in a stack overflow, and keep the text intact.
#include <gtest/gtest.h>

#include <string>

#include "syntax/parse.h"

namespace vesk::syntax {
namespace {

struct NestingCase {
    const char* name;
    const char* head;   // the protocol declaration up to its body
    const char* open;   // one level of nesting
    const char* close;  // what ends one level
    const char* tail;   // what closes the declaration
};

std::string nested_text(const NestingCase& c, int depth) {
    std::string text = "module t.x\n";
    text += c.head;
    for (int i = 0; i < depth; ++i) text += c.open;
    for (int i = 0; i < depth; ++i) text += c.close;
    text += c.tail;
    return text;
}

bool reports_too_deep(const Parse& parse) {
    for (const Diagnostic& d : parse.diagnostics) {
        if (d.message == "nesting is too deep") return true;
    }
    return false;
}

class ProtocolNesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(ProtocolNesting, DeepNestingIsReportedNotFatal) {
    std::string text = nested_text(GetParam(), 100'000);
    Parse parse = vesk::syntax::parse(text);
    EXPECT_EQ(parse.syntax().text(), text);
    EXPECT_TRUE(reports_too_deep(parse));
}

TEST_P(ProtocolNesting, ModerateNestingParsesCleanly) {
    std::string text = nested_text(GetParam(), 50);
    Parse parse = vesk::syntax::parse(text);
    EXPECT_EQ(parse.syntax().text(), text);
    EXPECT_TRUE(parse.diagnostics.empty());
}

const NestingCase kCases[] = {
    {"global_loop", "global protocol P {\n", "loop { ", "} ", "}\n"},
    {"parallel", "global protocol P {\n", "parallel { ", "} ", "}\n"},
    {"in_then_local_loop", "global protocol P {\nin C {\n", "loop { ", "} ", "}\n}\n"},
    {"choice_arms", "global protocol P {\n", "choice in A | x => ", "end ", "}\n"},
    {"local_loop", "local protocol L in C {\n", "loop { ", "} ", "}\n"},
    {"branch_arms", "local protocol L in C {\n", "branch | x => ", "end ", "}\n"},
    {"listen_arms", "local protocol L in C {\n", "listen | recv m from a => ", "end ", "}\n"},
};

INSTANTIATE_TEST_SUITE_P(Blocks, ProtocolNesting, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::syntax
