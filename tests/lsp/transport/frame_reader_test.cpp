// Reading Content-Length frames, including broken headers and early ends.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lsp/transport.h"

namespace vesk::lsp {
namespace {

std::string frame(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

struct FrameCase {
    const char* name;
    std::string input;
    std::vector<std::string> bodies;  // every body read, in order, before the end
    std::size_t reports;              // problems reported on the way
};

class FrameReaderTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameReaderTest, ReadsBodiesAndResynchronises) {
    const FrameCase& c = GetParam();
    std::istringstream in(c.input);
    std::vector<std::string> reports;
    FrameReader reader(in, [&](std::string_view line) { reports.emplace_back(line); });
    std::vector<std::string> bodies;
    while (auto body = reader.next()) bodies.push_back(*body);
    EXPECT_EQ(bodies, c.bodies);
    EXPECT_EQ(reports.size(), c.reports) << (reports.empty() ? "" : reports.front());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameReaderTest,
    ::testing::Values(
        FrameCase{"empty_input", "", {}, 0},
        FrameCase{"two_frames", frame("{}") + frame("[1]"), {"{}", "[1]"}, 0},
        FrameCase{"other_headers_ignored",
                  "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}",
                  {"{}"}, 0},
        FrameCase{"header_name_case_and_spacing", "content-length:2  \r\n\r\n{}", {"{}"}, 0},
        FrameCase{"bare_line_feeds", "Content-Length: 2\n\n{}", {"{}"}, 0},
        FrameCase{"body_not_read_past_declared_length", "Content-Length: 2\r\n\r\n{}}}" + frame("1"), {"{}", "1"}, 1},
        FrameCase{"missing_length_skips_to_next_header", "Content-Type: x\r\n\r\n{\"a\":1}" + frame("ok"), {"ok"}, 1},
        FrameCase{"non_numeric_length", "Content-Length: abc\r\n\r\n{}" + frame("ok"), {"ok"}, 1},
        FrameCase{"negative_length", "Content-Length: -2\r\n\r\n{}" + frame("ok"), {"ok"}, 1},
        FrameCase{"overflowing_length", "Content-Length: 99999999999999999999999\r\n\r\n{}" + frame("ok"), {"ok"}, 1},
        FrameCase{"garbage_then_frame", "hello world\r\n\r\n" + frame("ok"), {"ok"}, 1},
        FrameCase{"broken_header_at_end", "Content-Length: x\r\n\r\n{}", {}, 1},
        FrameCase{"input_ends_inside_header", "Content-Length: 5\r\n", {}, 1},
        FrameCase{"input_ends_inside_body", "Content-Length: 10\r\n\r\n{}", {}, 1},
        FrameCase{"stray_blank_lines_between_frames", frame("a") + "\r\n\r\n" + frame("b"), {"a", "b"}, 0},
        FrameCase{"overlong_header_line", std::string(20000, 'x') + "\r\n\r\n" + frame("ok"), {"ok"}, 1},
        FrameCase{"resync_on_header_glued_to_junk", "Content-Length: q\r\n\r\nxxContent-Length: 2\r\n\r\n{}", {"{}"}, 1},
        FrameCase{"empty_body", frame("") + frame("x"), {"", "x"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContentLengthTest, AcceptsDigitsOnly) {
    EXPECT_EQ(parse_content_length("0"), 0u);
    EXPECT_EQ(parse_content_length("1234"), 1234u);
    EXPECT_FALSE(parse_content_length(""));
    EXPECT_FALSE(parse_content_length("+1"));
    EXPECT_FALSE(parse_content_length("1 2"));
    EXPECT_FALSE(parse_content_length("0x10"));
}

}  // namespace
}  // namespace vesk::lsp
