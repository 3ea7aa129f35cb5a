// Reading Content-Length frames, including broken headers and early ends.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lsp/transport.h"

namespace vesk::lsp {
namespace {

// Content-Length counts the bytes of the body string, so the header always matches what follows
// it.
std::string frame(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

// A body prefixed by a header that announces `shortfall` bytes fewer than it has.
std::string short_frame(const std::string& body, std::size_t shortfall) {
    // The last `shortfall` bytes of the body are left in front of whatever follows, where the
    // reader expects a header; shortfall must not exceed the body size, or the unsigned
    // subtraction wraps.
    return "Content-Length: " + std::to_string(body.size() - shortfall) + "\r\n\r\n" + body;
}

// A body with colons near its end, so a length cut short leaves bytes holding a colon before the
// next header.
const std::string kRequest = R"({"jsonrpc":"2.0","id":1,"method":"x","params":{"a":1}})";

// Frames read, as text: a body as itself, an oversized frame as
// "<over N: head>".
std::string describe(const Frame& frame) {
    // Oversized frames keep only their length and head, so the text shows the declared length and
    // whatever head the reader kept.
    if (const auto* body = std::get_if<std::string>(&frame)) return *body;
    const auto& over = std::get<OversizedFrame>(frame);
    return "<over " + std::to_string(over.length) + ": " + over.head + ">";
}

// One input stream and all the reader should make of it; max_body is lowered to 16 in the
// oversized cases so that small bodies cross it.
struct FrameCase {
    const char* name;
    std::string input;
    std::vector<std::string> frames;  // every frame read, in order, before the end
    std::size_t reports;              // problems reported on the way
    std::size_t max_body = kMaxMessageBytes;
};

class FrameReaderTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameReaderTest, ReadsBodiesAndResynchronises) {
    const FrameCase& c = GetParam();
    std::istringstream in(c.input);
    std::vector<std::string> reports;
    // Each problem is passed to the callback as one line and counted; next() yields frames until
    // it returns nothing at the end of the input.
    FrameReader reader(in, [&](std::string_view line) { reports.emplace_back(line); }, c.max_body);
    std::vector<std::string> frames;
    while (auto frame = reader.next()) frames.push_back(describe(*frame));
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(reports.size(), c.reports) << (reports.empty() ? "" : reports.front());
}

// Header names match without regard to case or spacing, a bare LF ends a line, and blank lines
// between frames are not reported. Junk before a header is skipped with one report, and reading
// resumes at the next Content-Length. Over max_body a body is skipped and yields an oversized
// frame, whose head is cut to 4096 bytes in the 5000-byte case; a cut-short oversized body gives
// two reports and no frame. In the header-name case 28 - 22 = 6 bytes are read, and the leftover
// naming Content-Length does not hide the real header after it.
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
        FrameCase{"empty_body", frame("") + frame("x"), {"", "x"}, 0},
        // A length that is too short leaves bytes with colons of their own in
        // front of the next header; that header still counts.
        FrameCase{"short_length_leftover_with_colon", short_frame(kRequest, 4) + frame("ok"),
                  {kRequest.substr(0, kRequest.size() - 4), "ok"}, 1},
        FrameCase{"short_length_leftover_with_colon_and_spaced_header",
                  short_frame(kRequest, 9) + "Content-Length :2\r\n\r\nok", {kRequest.substr(0, kRequest.size() - 9), "ok"},
                  1},
        FrameCase{"short_length_leftover_holding_a_header_name",
                  short_frame(R"({"t":"Content-Length: 99 x"})", 22) + frame("ok"), {R"({"t":")", "ok"}, 1},
        FrameCase{"short_length_leftover_over_several_lines",
                  short_frame("{\n  \"a\": 1,\n  \"b\": 2\n}", 12) + frame("ok"), {"{\n  \"a\": 1", "ok"}, 1},
        // An overlong line of junk cut before, inside or right after the next
        // frame's header name.
        FrameCase{"overlong_junk_cut_inside_header", std::string(8185, 'x') + frame("ok"), {"ok"}, 1},
        FrameCase{"overlong_junk_cut_after_header_colon", std::string(8178, 'x') + frame("ok"), {"ok"}, 1},
        FrameCase{"overlong_junk_cut_after_header_name", std::string(8179, 'x') + frame("ok"), {"ok"}, 1},
        FrameCase{"junk_just_short_of_overlong", std::string(8170, 'x') + frame("ok"), {"ok"}, 1},
        FrameCase{"oversized_body_skipped_unread", frame(std::string(40, 'a')) + frame("ok"),
                  {"<over 40: " + std::string(40, 'a') + ">", "ok"}, 1, 16},
        FrameCase{"at_the_limit_is_read", frame(std::string(16, 'a')) + frame("ok"), {std::string(16, 'a'), "ok"}, 0,
                  16},
        FrameCase{"oversized_body_cut_short", "Content-Length: 40\r\n\r\nabc", {}, 2, 16},
        FrameCase{"oversized_body_keeps_only_its_head", frame(std::string(5000, 'b')) + frame("ok"),
                  {"<over 5000: " + std::string(4096, 'b') + ">", "ok"}, 1, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// Only plain decimal digits are accepted; an empty value, a sign, an inner blank or a 0x prefix
// gives no value, which the frame cases report as a broken header.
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
