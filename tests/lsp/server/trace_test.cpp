// The VESK_LSP_TRACE switch values.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lsp/trace.h"

namespace vesk::lsp {
namespace {

// Each row pairs one environment value with the expected switch state. name becomes the suffix of
// the generated test name.
struct TraceCase {
    const char* name;
    std::optional<std::string> value;  // none: variable not set
    bool on;
};

class TraceSwitchTest : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceSwitchTest, FollowsTheValue) {
    const TraceCase& c = GetParam();
    // Turns the owned optional string into an optional string_view into c's string. That string
    // lives in the test parameter, so it outlives the call.
    const auto raw = c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
    EXPECT_EQ(parse_trace_switch(raw), c.on);
}

// Per these rows, trace is off in the following cases: the variable is unset; the value trimmed of
// ASCII or Unicode spaces is empty, "0", or "false" in any letter case; or the value is not valid
// UTF-8. Any other word turns it on, including "00", "off", "no", "falsey" and "false.". The
// lambda makes each row's name its test name.
INSTANTIATE_TEST_SUITE_P(Cases, TraceSwitchTest,
                         ::testing::Values(TraceCase{"unset", std::nullopt, false},
                                           TraceCase{"empty", "", false},
                                           TraceCase{"blank", " \t\n", false},
                                           TraceCase{"zero", "0", false},
                                           TraceCase{"zero_padded", " 0 ", false},
                                           TraceCase{"false_lower", "false", false},
                                           TraceCase{"false_mixed_case_with_spaces", "  False  ", false},
                                           TraceCase{"false_upper", "FALSE", false},
                                           TraceCase{"false_behind_unicode_space", "\xC2\xA0" "false\xE3\x80\x80", false},
                                           TraceCase{"invalid_utf8", "tr\xFFue", false},
                                           TraceCase{"double_zero", "00", true},
                                           TraceCase{"one", "1", true},
                                           TraceCase{"yes", "yes", true},
                                           TraceCase{"true", "true", true},
                                           TraceCase{"off_is_on", "off", true},
                                           TraceCase{"no", "no", true},
                                           TraceCase{"falsey_prefix", "falsey", true},
                                           TraceCase{"dotted_false", "false.", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::lsp
