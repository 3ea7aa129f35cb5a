#include "lsp/transport.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <unistd.h>

#include "lsp/protocol.h"
#include "lsp/utf8.h"

namespace vesk::lsp {

namespace {

constexpr std::size_t kMaxHeaderLine = 8 * 1024;
constexpr std::size_t kBodyChunk = 64 * 1024;
// How much of an oversized body is kept to find the request's id in.
constexpr std::size_t kOversizedHead = 4 * 1024;
constexpr std::string_view kContentLength = "content-length";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Where a `Content-Length` header starts in a header line: at its name,
// followed by optional blanks and the colon. Bytes before it are left over
// from a body longer than its declared length; they may hold colons of their
// own, so the last such name in the line is the header. None when the line
// holds no `Content-Length` header.
std::optional<std::size_t> find_content_length(std::string_view line) {
    for (std::size_t start = line.size(); start-- > 0;) {
        if (line.size() - start < kContentLength.size()) continue;
        if (!equals_ignoring_ascii_case(line.substr(start, kContentLength.size()), kContentLength)) continue;
        std::size_t after = start + kContentLength.size();
        while (after < line.size() && (line[after] == ' ' || line[after] == '\t')) ++after;
        if (after < line.size() && line[after] == ':') return start;
    }
    return std::nullopt;
}

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Header values go into a diagnostic line; keep it short and printable.
std::string quoted_for_report(std::string_view value) {
    std::string out = "'";
    for (const char c : value.substr(0, 40)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    if (value.size() > 40) out += "...";
    return out + "'";
}

}  // namespace

// ---- reading ---------------------------------------------------------------------------

FrameReader::FrameReader(std::istream& in, Report report, std::size_t max_body)
    : in_(*in.rdbuf()), report_(std::move(report)), max_body_(max_body) {}

std::optional<std::size_t> parse_content_length(std::string_view value) {
    if (value.empty()) return std::nullopt;
    std::size_t result = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::size_t>(c - '0');
        if (result > (SIZE_MAX - digit) / 10) return std::nullopt;
        result = result * 10 + digit;
    }
    return result;
}

FrameReader::LineStatus FrameReader::read_line(std::string& line) {
    line = std::move(pending_prefix_);
    pending_prefix_.clear();
    for (;;) {
        const auto c = in_.sbumpc();
        if (c == std::streambuf::traits_type::eof()) return LineStatus::end_of_input;
        const char ch = std::streambuf::traits_type::to_char_type(c);
        if (ch == '\n') break;
        line.push_back(ch);
        if (line.size() > kMaxHeaderLine) return LineStatus::too_long;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineStatus::line;
}

bool FrameReader::skip_to_next_header(std::string_view seen) {
    // The header name has no repeated prefix, so on a mismatch the match
    // restarts at zero (or one, when the mismatching byte is its first letter).
    constexpr std::string_view target = "content-length:";
    std::size_t matched = 0;
    const auto feed = [&](char raw) {
        const char ch = ascii_lower(raw);
        if (ch == target[matched]) {
            ++matched;
        } else {
            matched = ch == target[0] ? 1 : 0;
        }
        return matched == target.size();
    };
    // The next frame's header may begin inside the bytes already read (an
    // overlong line cut in the middle of it). A whole header name followed
    // by more bytes of that line is inside the junk, not a header.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (!feed(seen[i])) continue;
        if (i + 1 == seen.size()) {
            pending_prefix_ = "Content-Length:";
            return true;
        }
        matched = 0;
    }
    for (;;) {
        const auto c = in_.sbumpc();
        if (c == std::streambuf::traits_type::eof()) return false;
        if (feed(std::streambuf::traits_type::to_char_type(c))) {
            pending_prefix_ = "Content-Length:";
            return true;
        }
    }
}

std::optional<std::string> FrameReader::read_body(std::size_t length) {
    std::string body;
    while (body.size() < length) {
        const std::size_t want = std::min(kBodyChunk, length - body.size());
        const std::size_t before = body.size();
        body.resize(before + want);
        const auto got = in_.sgetn(body.data() + before, static_cast<std::streamsize>(want));
        body.resize(before + static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
        if (got <= 0) return std::nullopt;
    }
    return body;
}

std::optional<OversizedFrame> FrameReader::skip_oversized_body(std::size_t length) {
    report_("message of " + std::to_string(length) + " bytes is over the limit of " + std::to_string(max_body_) +
            " bytes; skipping it");
    OversizedFrame frame{length, max_body_, {}};
    auto head = read_body(std::min(length, kOversizedHead));
    if (!head) return std::nullopt;
    frame.head = std::move(*head);
    std::vector<char> scratch(kBodyChunk);
    for (std::size_t left = length - frame.head.size(); left > 0;) {
        const std::size_t want = std::min(kBodyChunk, left);
        const auto got = in_.sgetn(scratch.data(), static_cast<std::streamsize>(want));
        if (got <= 0) return std::nullopt;
        left -= static_cast<std::size_t>(got);
    }
    return frame;
}

std::optional<Frame> FrameReader::next() {
    for (;;) {
        std::optional<std::size_t> length;
        std::string problem;
        std::string overlong;
        bool saw_header = false;
        for (;;) {
            std::string line;
            const LineStatus status = read_line(line);
            if (status == LineStatus::end_of_input) {
                if (saw_header || !line.empty()) report_("input ended inside a message header");
                return std::nullopt;
            }
            if (status == LineStatus::too_long) {
                problem = "header line longer than " + std::to_string(kMaxHeaderLine) + " bytes";
                overlong = std::move(line);
                break;
            }
            if (line.empty()) {
                if (saw_header) break;
                continue;  // a stray blank line between messages is harmless
            }
            saw_header = true;
            const auto start = find_content_length(line);
            if (!start) continue;  // Content-Type, other headers, or bytes that are no header
            if (*start != 0) {
                // Bytes left over from a previous message (a body longer than
                // its declared length) run into this header: skip them.
                report_("skipped " + std::to_string(*start) + " stray byte(s) before a Content-Length header");
            }
            const std::string_view rest = std::string_view(line).substr(*start);
            const std::string_view value = trim_spaces(rest.substr(rest.find(':') + 1));
            length = parse_content_length(value);
            if (!length) problem = "non-numeric Content-Length " + quoted_for_report(value);
        }
        if (problem.empty() && !length) problem = "message header without Content-Length";
        if (!problem.empty()) {
            report_(problem + "; skipping to the next Content-Length header");
            if (!skip_to_next_header(overlong)) return std::nullopt;
            continue;
        }
        if (*length > max_body_) {
            auto skipped = skip_oversized_body(*length);
            if (!skipped) {
                report_("input ended inside a message body");
                return std::nullopt;
            }
            return Frame{std::move(*skipped)};
        }
        auto body = read_body(*length);
        if (!body) {
            report_("input ended inside a message body");
            return std::nullopt;
        }
        return Frame{std::move(*body)};
    }
}

// ---- classifying -----------------------------------------------------------------------

namespace {

// Builds the message as the plain parser does, but leaves out every array
// and object nested deeper than kMaxJsonDepth, so what is kept can be copied
// and walked recursively; `too_deep` tells whether anything was left out. A
// member whose value was left out stays, as null. (The parser's own callback
// interface cannot serve here: it rescans an array's elements each time an
// object in it ends, which is quadratic in the array's length.)
class DepthBoundedBuilder {
public:
    explicit DepthBoundedBuilder(json& root) : dom_(root, /*allow_exceptions=*/false) {}

    bool too_deep = false;

    bool null() { return skipped_ != 0 || dom_.null(); }
    bool boolean(bool value) { return skipped_ != 0 || dom_.boolean(value); }
    bool number_integer(json::number_integer_t value) { return skipped_ != 0 || dom_.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return skipped_ != 0 || dom_.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return skipped_ != 0 || dom_.number_float(value, text);
    }
    bool string(json::string_t& value) { return skipped_ != 0 || dom_.string(value); }
    bool binary(json::binary_t& value) { return skipped_ != 0 || dom_.binary(value); }
    bool key(json::string_t& name) { return skipped_ != 0 || dom_.key(name); }
    bool start_object(std::size_t size) { return open() || dom_.start_object(size); }
    bool start_array(std::size_t size) { return open() || dom_.start_array(size); }
    bool end_object() { return close() || dom_.end_object(); }
    bool end_array() { return close() || dom_.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return dom_.parse_error(position, token, error);
    }

private:
    // True when the container is left out.
    bool open() {
        if (skipped_ == 0 && kept_ < kMaxJsonDepth) {
            ++kept_;
            return false;
        }
        too_deep = true;
        ++skipped_;
        return true;
    }
    bool close() {
        if (skipped_ == 0) {
            --kept_;
            return false;
        }
        --skipped_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    int kept_ = 0;             // containers open in the result
    std::size_t skipped_ = 0;  // containers open inside a left-out one
};

// The message, or a discarded value when the body is not JSON.
json parse_depth_bounded(std::string_view body, bool& too_deep) {
    json message;
    DepthBoundedBuilder builder(message);
    if (!json::sax_parse(body, &builder, json::input_format_t::json, /*strict=*/true)) {
        return json(json::value_t::discarded);
    }
    too_deep = builder.too_deep;
    return message;
}

json valid_id_or_null(const json& message) {
    if (!message.is_object()) return nullptr;
    const auto it = message.find("id");
    return it != message.end() && is_valid_request_id(*it) ? *it : json(nullptr);
}

// Reads the top-level "id" of a message from its first bytes only (the rest
// of an oversized body is never held). Returns null when those bytes hold no
// valid id; an "id" nested in another member does not count.
class HeadIdReader : public nlohmann::json_sax<json> {
public:
    json id;
    bool reply = false;  // a top-level "result" or "error": the client's reply

    bool null() override { return scalar(nullptr); }
    bool boolean(bool value) override { return scalar(value); }
    bool number_integer(number_integer_t value) override { return scalar(value); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
    bool string(string_t& value) override { return scalar(value); }
    bool binary(binary_t&) override { return scalar(nullptr); }
    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        at_id_ = depth_ == 1 && name == "id";
        if (depth_ == 1 && (name == "result" || name == "error")) reply = true;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;  // the head ends inside the body: keep what was read
    }

private:
    bool scalar(const json& value) {
        if (at_id_ && depth_ == 1) id = is_valid_request_id(value) ? value : json(nullptr);
        at_id_ = false;
        return true;
    }
    bool open() {
        if (at_id_ && depth_ == 1) id = nullptr;  // an object or array is no id
        at_id_ = false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    bool at_id_ = false;
};

bool may_continue_a_number(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

HeadIdReader read_head(std::string_view head) {
    // A number the head ends with may be cut short ("id":12 of "id":1234),
    // and would be read as another call's id: leave it out. A whole message
    // ends with its closing brace, so nothing complete is lost.
    while (!head.empty() && may_continue_a_number(head.back())) head.remove_suffix(1);
    HeadIdReader reader;
    json::sax_parse(head, &reader, json::input_format_t::json, /*strict=*/false);
    return reader;
}

// What a parsed message is, from its members.
Incoming classify_parsed(json message) {
    if (!message.is_object()) return InvalidMessage{rpc_error::invalid_request, nullptr, {}};

    const auto id_it = message.find("id");
    const bool has_id = id_it != message.end();
    const json id = valid_id_or_null(message);
    const auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0") return InvalidMessage{rpc_error::invalid_request, id, {}};

    const auto method = message.find("method");
    if (method == message.end()) {
        const bool is_reply = message.contains("result") || message.contains("error");
        if (is_reply && has_id) return IncomingResponse{};
        return InvalidMessage{rpc_error::invalid_request, id, {}};
    }
    if (!method->is_string()) return InvalidMessage{rpc_error::invalid_request, id, {}};
    if (has_id && id.is_null()) return InvalidMessage{rpc_error::invalid_request, nullptr, {}};

    // The params are moved out, not copied: a didOpen carries a whole file.
    const auto params_it = message.find("params");
    json params = params_it == message.end() ? json(nullptr) : std::move(*params_it);
    if (has_id) return IncomingRequest{id, method->get<std::string>(), std::move(params)};
    return IncomingNotification{method->get<std::string>(), std::move(params)};
}

// A message with parts nested too deep is refused whole, even when what was
// kept has a valid shape. A reply from the client is still only ignored:
// answering it could end a call of the client's own with the same id.
Incoming refuse_too_deep(Incoming incoming) {
    const std::string text = "Invalid request: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    if (auto* request = std::get_if<IncomingRequest>(&incoming)) {
        return InvalidMessage{rpc_error::invalid_request, std::move(request->id), text};
    }
    if (std::holds_alternative<IncomingNotification>(incoming)) {
        return InvalidMessage{rpc_error::invalid_request, nullptr, text};
    }
    return incoming;
}

}  // namespace

Incoming classify_message(std::string_view body) {
    bool too_deep = false;
    json message = parse_depth_bounded(body, too_deep);
    if (message.is_discarded()) return InvalidMessage{rpc_error::parse_error, nullptr, {}};
    Incoming incoming = classify_parsed(std::move(message));
    return too_deep ? refuse_too_deep(std::move(incoming)) : incoming;
}

Incoming classify_frame(const Frame& frame) {
    if (const auto* body = std::get_if<std::string>(&frame)) return classify_message(*body);
    const auto& oversized = std::get<OversizedFrame>(frame);
    HeadIdReader head = read_head(oversized.head);
    if (head.reply) return IncomingResponse{};  // ignored like any reply, whatever its size
    return InvalidMessage{rpc_error::invalid_request, std::move(head.id),
                          "Invalid request: a message of " + std::to_string(oversized.length) +
                              " bytes is over the limit of " + std::to_string(oversized.limit) + " bytes"};
}

json make_response(const json& id, json result) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json make_error_response(const json& id, int code, std::string_view message) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

json make_notification(std::string_view method, json params) {
    return json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// ---- writing ---------------------------------------------------------------------------

void MessageWriter::write(const json& message) {
    // Text from files may hold invalid UTF-8; replace it rather than fail.
    const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    frame += body;
    std::lock_guard lock(mutex_);
    sink_(frame);
}

bool write_all_to_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

FdInputBuffer::FdInputBuffer(int fd, std::function<void()> on_idle)
    : fd_(fd), on_idle_(std::move(on_idle)), buffer_(64 * 1024) {
    setg(buffer_.data(), buffer_.data(), buffer_.data());
}

FdInputBuffer::int_type FdInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (on_idle_) on_idle_();
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        return traits_type::to_int_type(*gptr());
    }
}

}  // namespace vesk::lsp
