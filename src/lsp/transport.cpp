#include "lsp/transport.h"

#include <cerrno>
#include <string>

#include <unistd.h>

#include "lsp/protocol.h"
#include "lsp/utf8.h"

namespace vesk::lsp {

namespace {

constexpr std::size_t kMaxHeaderLine = 8 * 1024;
constexpr std::size_t kBodyChunk = 64 * 1024;
constexpr std::string_view kContentLength = "content-length";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The header name is Content-Length, possibly with stray bytes before it.
bool names_content_length(std::string_view name) {
    return name.size() >= kContentLength.size() &&
           equals_ignoring_ascii_case(name.substr(name.size() - kContentLength.size()), kContentLength);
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

FrameReader::FrameReader(std::istream& in, Report report) : in_(*in.rdbuf()), report_(std::move(report)) {}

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
        if (line.size() >= kMaxHeaderLine) return LineStatus::too_long;
        line.push_back(ch);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineStatus::line;
}

bool FrameReader::skip_to_next_header() {
    // The header name has no repeated prefix, so on a mismatch the match
    // restarts at zero (or one, when the mismatching byte is its first letter).
    constexpr std::string_view target = "content-length:";
    std::size_t matched = 0;
    for (;;) {
        const auto c = in_.sbumpc();
        if (c == std::streambuf::traits_type::eof()) return false;
        const char ch = ascii_lower(std::streambuf::traits_type::to_char_type(c));
        if (ch == target[matched]) {
            if (++matched == target.size()) {
                pending_prefix_ = "Content-Length:";
                return true;
            }
        } else {
            matched = ch == target[0] ? 1 : 0;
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

std::optional<std::string> FrameReader::next() {
    for (;;) {
        std::optional<std::size_t> length;
        std::string problem;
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
                break;
            }
            if (line.empty()) {
                if (saw_header) break;
                continue;  // a stray blank line between messages is harmless
            }
            saw_header = true;
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;  // not a header; only Content-Length matters
            const std::string_view name = trim_spaces(std::string_view(line).substr(0, colon));
            const std::string_view value = trim_spaces(std::string_view(line).substr(colon + 1));
            if (!names_content_length(name)) continue;  // Content-Type and others
            if (name.size() != kContentLength.size()) {
                // Bytes left over from a previous message (a body longer than
                // its declared length) run into this header: skip them.
                report_("skipped " + std::to_string(name.size() - kContentLength.size()) +
                        " stray byte(s) before a Content-Length header");
            }
            length = parse_content_length(value);
            if (!length) problem = "non-numeric Content-Length " + quoted_for_report(value);
        }
        if (problem.empty() && !length) problem = "message header without Content-Length";
        if (!problem.empty()) {
            report_(problem + "; skipping to the next Content-Length header");
            if (!skip_to_next_header()) return std::nullopt;
            continue;
        }
        auto body = read_body(*length);
        if (!body) report_("input ended inside a message body");
        return body;
    }
}

// ---- classifying -----------------------------------------------------------------------

Incoming classify_message(std::string_view body) {
    const json message = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded()) return InvalidMessage{rpc_error::parse_error, nullptr};
    if (!message.is_object()) return InvalidMessage{rpc_error::invalid_request, nullptr};

    const auto id_it = message.find("id");
    const bool has_id = id_it != message.end();
    const json id = has_id && is_valid_request_id(*id_it) ? *id_it : json(nullptr);
    const auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0") return InvalidMessage{rpc_error::invalid_request, id};

    const auto method = message.find("method");
    if (method == message.end()) {
        const bool is_reply = message.contains("result") || message.contains("error");
        if (is_reply && has_id) return IncomingResponse{};
        return InvalidMessage{rpc_error::invalid_request, id};
    }
    if (!method->is_string()) return InvalidMessage{rpc_error::invalid_request, id};
    if (has_id && id.is_null()) return InvalidMessage{rpc_error::invalid_request, nullptr};

    const auto params_it = message.find("params");
    json params = params_it == message.end() ? json(nullptr) : *params_it;
    if (has_id) return IncomingRequest{id, method->get<std::string>(), std::move(params)};
    return IncomingNotification{method->get<std::string>(), std::move(params)};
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
