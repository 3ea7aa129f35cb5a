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

// Reads one frame body at a time. A header block without a usable
// `Content-Length` is reported and skipped: the reader then looks for the
// next `Content-Length:` header in the byte stream. It never reads past a
// body's declared length, and ends (none) at the end of input.
class FrameReader {
public:
    using Report = std::function<void(std::string_view)>;

    FrameReader(std::istream& in, Report report);

    std::optional<std::string> next();

private:
    enum class LineStatus { line, end_of_input, too_long };

    LineStatus read_line(std::string& line);
    bool skip_to_next_header();  // false at end of input
    std::optional<std::string> read_body(std::size_t length);

    std::streambuf& in_;
    Report report_;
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
    json id;  // null unless the message carried a valid id
};
using Incoming = std::variant<IncomingRequest, IncomingNotification, IncomingResponse, InvalidMessage>;

Incoming classify_message(std::string_view body);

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
