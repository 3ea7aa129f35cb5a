// libFuzzer target over the transport: arbitrary bytes are the client's
// input stream. They are read into frames and classified, then served by the
// real dispatcher on a backend whose analysis thread is gone, so every
// handler answers at once and no analysis runs. Checks what a client relies
// on: frames stay within the input and the size limit, every message sent is
// a JSON-RPC 2.0 object, and every request read before `exit` gets exactly
// one answer, under its own id.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/server.h"
#include "lsp/transport.h"

namespace {

using namespace vesk::lsp;

// Small enough for fuzz inputs to cross it, so oversized frames are skipped too.
constexpr std::size_t kFuzzMaxBody = 1024;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

// Requests (by id text) the server must answer: those read before `exit`.
std::map<std::string, int> requests_to_answer(std::string_view bytes) {
    std::map<std::string, int> expected;
    std::istringstream in{std::string(bytes)};
    FrameReader reader(in, [](std::string_view) {}, kFuzzMaxBody);
    std::size_t body_bytes = 0;
    while (auto frame = reader.next()) {
        if (const auto* body = std::get_if<std::string>(&*frame)) {
            if (body->size() > kFuzzMaxBody) fail("a body over the limit was read");
            body_bytes += body->size();
        } else if (std::get<OversizedFrame>(*frame).length <= kFuzzMaxBody) {
            fail("a frame within the limit was skipped");
        }
        if (body_bytes > bytes.size()) fail("frames hold more bytes than the input");
        const Incoming incoming = classify_frame(*frame);
        if (const auto* request = std::get_if<IncomingRequest>(&incoming)) {
            if (!is_valid_request_id(request->id)) fail("a request with an invalid id");
            ++expected[request->id.dump()];
        } else if (const auto* notification = std::get_if<IncomingNotification>(&incoming)) {
            if (notification->method == "exit") break;
        } else if (const auto* invalid = std::get_if<InvalidMessage>(&incoming)) {
            if (invalid->id.is_null()) continue;
            if (!is_valid_request_id(invalid->id)) fail("an error for an invalid id");
            ++expected[invalid->id.dump()];  // its error answers it
        }
    }
    return expected;
}

// Serves `bytes` and returns the answers sent, counted by id text.
std::map<std::string, int> serve(std::string_view bytes) {
    std::map<std::string, int> answers;
    std::mutex mutex;
    auto writer = std::make_shared<MessageWriter>([&](std::string_view frame) {
        const auto split = frame.find("\r\n\r\n");
        if (split == std::string_view::npos) fail("a message without its header");
        const json message = json::parse(frame.substr(split + 4), nullptr, /*allow_exceptions=*/false);
        if (!message.is_object() || message.value("jsonrpc", "") != "2.0") fail("a message that is not JSON-RPC 2.0");
        if (message.contains("method")) return;  // a notification of the server's own
        const auto id = message.find("id");
        if (id == message.end()) fail("an answer without an id");
        if (id->is_null()) {
            if (!message.contains("error")) fail("a result for no request");
            return;
        }
        std::lock_guard lock(mutex);
        ++answers[id->dump()];
    });
    Runtime runtime(1);
    {
        auto [sender, receiver] = make_channel<Message>();
        receiver = ChannelReceiver<Message>();  // no analysis thread
        Backend backend(Client(writer), runtime, AnalysisHost(sender), std::make_shared<Metrics>(), false);
        Server server(backend, writer, runtime, [](std::string_view) {});
        std::istringstream in{std::string(bytes)};
        FrameReader reader(in, [](std::string_view) {}, kFuzzMaxBody);
        server.serve(reader);
        // The started requests refer to the server: let them finish first.
        runtime.shutdown();
    }
    return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (serve(bytes) != requests_to_answer(bytes)) fail("a request was not answered exactly once");
    return 0;
}
