#pragma once
// JSON-RPC 2.0 over a byte stream with `Content-Length` framing: reading
// frames, classifying what they hold, and writing whole messages.
#include <functional>
#include <istream>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesk::lsp {

using json = nlohmann::json;

namespace rpc_error {
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;
inline constexpr int server_not_initialized = -32002;
inline constexpr int request_cancelled = -32800;
}  // namespace rpc_error

// The largest message body read into memory. A whole document travels in
// one `didOpen`, so this sits far above any source file an editor holds open;
// a longer frame is skipped byte for byte (never buffered) and answered with
// an error, and the connection goes on with the next frame.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{64} * 1024 * 1024;

// The deepest nesting of arrays and objects accepted in a message (the
// message object itself is level 1). Protocol messages nest fewer than ten
// levels; the bound keeps every later walk over client JSON (copies,
// comparisons, the param readers) shallow, since those recurse.
inline constexpr int kMaxJsonDepth = 64;

// A frame whose announced length is over the reader's limit: its body was
// skipped, except for the first bytes, where a request's id usually is.
struct OversizedFrame {
    std::size_t length = 0;  // as announced
    std::size_t limit = 0;   // the reader's
    std::string head;
};
using Frame = std::variant<std::string, OversizedFrame>;

// Reads one frame at a time. A header block without a usable
// `Content-Length` is reported and skipped: the reader then looks for the
// next `Content-Length:` header in the byte stream. Bytes left over from a
// body shorter than its declared length may run into the next header line;
// only a `Content-Length` header in that line counts. It never reads past a
// body's declared length, and ends (none) at the end of input.
class FrameReader {
public:
    using Report = std::function<void(std::string_view)>;

    FrameReader(std::istream& in, Report report, std::size_t max_body = kMaxMessageBytes);

    std::optional<Frame> next();

private:
    enum class LineStatus { line, end_of_input, too_long };

    LineStatus read_line(std::string& line);
    // Scans `seen` and then the stream; false at end of input.
    bool skip_to_next_header(std::string_view seen);
    std::optional<std::string> read_body(std::size_t length);
    std::optional<OversizedFrame> skip_oversized_body(std::size_t length);

    std::streambuf& in_;
    Report report_;
    std::size_t max_body_;
    // Text already consumed by resynchronisation that starts the next header
    // block ("Content-Length:" itself).
    std::string pending_prefix_;
};

// The parsed `Content-Length` value: digits only, no sign, fits in size_t.
std::optional<std::size_t> parse_content_length(std::string_view value);

// What one frame body holds.
struct IncomingRequest {
    json id;
    std::string method;
    json params;  // null when absent
};
struct IncomingNotification {
    std::string method;
    json params;  // null when absent
};
struct IncomingResponse {};  // a reply from the client; the server sends no requests
struct InvalidMessage {
    int code = rpc_error::invalid_request;
    json id;              // null unless the message carried a valid id
    std::string message;  // the error's text; empty for the code's usual one
};
using Incoming = std::variant<IncomingRequest, IncomingNotification, IncomingResponse, InvalidMessage>;

Incoming classify_message(std::string_view body);
// A request or notification nested deeper than kMaxJsonDepth is an invalid
// request, answered with its id when it has one (so the client's call ends);
// an oversized frame likewise, with the id taken from its first bytes. A
// client's reply stays a reply (ignored), however deep or large.
Incoming classify_frame(const Frame& frame);

json make_response(const json& id, json result);
json make_error_response(const json& id, int code, std::string_view message);
json make_notification(std::string_view method, json params);

// Serializes messages and writes each one whole (header and body) under one
// lock, so concurrent writers never interleave bytes.
class MessageWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit MessageWriter(Sink sink) : sink_(std::move(sink)) {}

    void write(const json& message);

private:
    std::mutex mutex_;
    Sink sink_;
};

// Writes all of `bytes` to a file descriptor; false once it fails (a closed
// pipe, for instance), in which case the rest is dropped.
bool write_all_to_fd(int fd, std::string_view bytes);

// A read buffer on a file descriptor that calls `on_idle` just before it
// would block for more input. The dispatcher uses that moment to start the
// requests it has read, so a cancellation that arrived in the same read
// reaches them before they start.
class FdInputBuffer : public std::streambuf {
public:
    FdInputBuffer(int fd, std::function<void()> on_idle);

protected:
    int_type underflow() override;

private:
    int fd_;
    std::function<void()> on_idle_;
    std::vector<char> buffer_;
};

}  // namespace vesk::lsp
