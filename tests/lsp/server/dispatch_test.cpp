// The JSON-RPC dispatcher: lifecycle rules, errors and cancellation, driven
// through a byte stream as a client would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "lsp/server.h"

namespace vesk::lsp {
namespace {

std::string frame(const json& message) {
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

json request(int id, const std::string& method, json params = json::object()) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json notification(const std::string& method, json params = json::object()) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

struct Session {
    int status = -1;
    std::vector<json> messages;

    // The answer to request `id`, or null when there was none.
    json answer(int id) const {
        for (const json& m : messages) {
            if (m.contains("id") && m["id"] == id) return m;
        }
        return nullptr;
    }
};

Session run_session(const std::string& input) {
    Session session;
    std::mutex mutex;
    auto writer = std::make_shared<MessageWriter>([&](std::string_view frame) {
        std::lock_guard lock(mutex);
        session.messages.push_back(json::parse(frame.substr(frame.find("\r\n\r\n") + 4)));
    });
    Runtime runtime(2);
    {
        Backend backend(Client(writer), runtime);
        Server server(backend, writer, runtime, [](std::string_view) {});
        std::istringstream in(input);
        FrameReader reader(in, [](std::string_view) {});
        session.status = server.serve(reader);
        runtime.shutdown();
    }
    return session;
}

const json kInit = request(1, "initialize", {{"capabilities", json::object()}, {"rootUri", nullptr}});
const json kHover = {{"textDocument", {{"uri", "untitled:a"}}}, {"position", {{"line", 0}, {"character", 0}}}};

TEST(DispatchTest, ExitStatusDependsOnShutdown) {
    struct Case {
        const char* name;
        std::string input;
        int status;
    };
    const Case cases[] = {
        {"shutdown_then_exit", frame(kInit) + frame(request(2, "shutdown", nullptr)) + frame(notification("exit")), 0},
        {"exit_without_shutdown", frame(kInit) + frame(notification("exit")), 1},
        {"end_of_input_after_shutdown", frame(kInit) + frame(request(2, "shutdown", nullptr)), 0},
        {"end_of_input_without_shutdown", frame(kInit), 1},
        {"exit_before_initialize", frame(notification("exit")), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(run_session(c.input).status, c.status) << c.name;
}

TEST(DispatchTest, LifecycleErrors) {
    const Session s = run_session(frame(request(1, "textDocument/hover", kHover)) + frame(kInit) +
                                  frame(request(2, "initialize", {{"capabilities", json::object()}})) +
                                  frame(request(3, "no/such/method")) + frame(request(4, "shutdown", nullptr)) +
                                  frame(request(5, "textDocument/hover", kHover)));
    EXPECT_EQ(s.answer(1)["error"]["code"], rpc_error::server_not_initialized);
    EXPECT_EQ(s.answer(2)["error"]["code"], rpc_error::invalid_request);
    EXPECT_EQ(s.answer(3)["error"]["code"], rpc_error::method_not_found);
    EXPECT_EQ(s.answer(4)["result"], nullptr);
    EXPECT_EQ(s.answer(5)["error"]["code"], rpc_error::invalid_request);
}

TEST(DispatchTest, CancelReadWithItsRequestAlwaysWins) {
    const Session s = run_session(frame(kInit) + frame(request(2, "textDocument/hover", kHover)) +
                                  frame(notification("$/cancelRequest", {{"id", 2}})) +
                                  frame(request(3, "workspace/symbol", {{"query", ""}})));
    EXPECT_EQ(s.answer(2)["error"]["code"], rpc_error::request_cancelled);
    EXPECT_EQ(s.answer(3)["result"], json::array());
    // Exactly one answer for the cancelled request.
    int answers = 0;
    for (const json& m : s.messages) answers += m.contains("id") && m["id"] == 2;
    EXPECT_EQ(answers, 1);
}

TEST(DispatchTest, BadParamsAndMessagesDoNotStopTheServer) {
    const Session s = run_session(frame(kInit) + frame(request(2, "textDocument/hover", {{"textDocument", 5}})) +
                                  frame(request(3, "textDocument/hover", {{"textDocument", {{"uri", "untitled:a"}}},
                                                                          {"position", {{"line", -1}, {"character", 0}}}})) +
                                  frame(request(4, "workspace/symbol", nullptr)) +
                                  frame(notification("textDocument/didOpen", {{"bogus", true}})) +
                                  frame(notification("$/setTrace", {{"value", "off"}})) +
                                  frame(request(5, "workspace/symbol", {{"query", ""}})));
    EXPECT_EQ(s.answer(2)["error"]["code"], rpc_error::invalid_params);
    EXPECT_EQ(s.answer(3)["error"]["code"], rpc_error::invalid_params);
    EXPECT_EQ(s.answer(4)["error"]["code"], rpc_error::invalid_params);
    EXPECT_EQ(s.answer(5)["result"], json::array());
}

}  // namespace
}  // namespace vesk::lsp

namespace vesk::lsp {
namespace {

// A request read before a document change must reach the analysis thread
// before that change, or it answers for text the client has not seen. The
// race needs many rounds to show; before the fix most rounds lost it.
TEST(DispatchOrder, RequestReadBeforeAChangeIsQueuedBeforeIt) {
    for (int round = 0; round < 60; ++round) {
        auto [sender, receiver] = make_channel<Message>();
        auto writer = std::make_shared<MessageWriter>([](std::string_view) {});
        Runtime runtime(4);
        std::vector<size_t> order;  // message kinds in arrival order
        std::thread analysis([&order, r = std::move(receiver)]() mutable {
            while (auto m = r.recv()) {
                order.push_back(m->index());
                // A request taken and dropped closes its reply slot: answered null.
                if (auto* h = std::get_if<msg::RefreshDiagnostics>(&*m)) h->reply.send(RefreshOutput{});
            }
        });
        {
            auto metrics = std::make_shared<Metrics>();
            Backend backend(Client(writer), runtime, AnalysisHost(std::move(sender)), metrics, false);
            Server server(backend, writer, runtime, [](std::string_view) {});
            const json change = {{"textDocument", {{"uri", "untitled:a"}, {"version", 2}}},
                                 {"contentChanges", json::array({{{"text", "x"}}})}};
            std::istringstream in(frame(kInit) + frame(request(2, "textDocument/hover", kHover)) +
                                  frame(notification("textDocument/didChange", change)) +
                                  frame(request(3, "shutdown", nullptr)) + frame(notification("exit")));
            FrameReader reader(in, [](std::string_view) {});
            server.serve(reader);
            runtime.shutdown();
        }
        analysis.join();
        const auto hover = std::find(order.begin(), order.end(), Message(msg::Request{}).index());
        const auto apply = std::find(order.begin(), order.end(), Message(msg::ApplyChanges{}).index());
        ASSERT_NE(hover, order.end());
        ASSERT_NE(apply, order.end());
        ASSERT_LT(hover, apply) << "round " << round;
    }
}

// Each request waiting on a long analysis holds a worker. A notification read
// after more such requests than the pool can run at once, and `exit` after
// it, must still be read: the client has asked the server to go. Here nobody
// drains the analysis channel until the serve loop has returned, as during
// an analysis that outlasts the session.
TEST(DispatchOrder, RequestsBeyondTheWorkerCapDoNotHoldTheReader) {
    constexpr int kRequests = 6;  // more than the pool below can run at once
    auto [sender, receiver] = make_channel<Message>();
    auto writer = std::make_shared<MessageWriter>([](std::string_view) {});
    Runtime runtime(1, 2);
    std::vector<std::size_t> order;  // message kinds in arrival order
    std::thread analysis;
    {
        auto metrics = std::make_shared<Metrics>();
        Backend backend(Client(writer), runtime, AnalysisHost(std::move(sender)), metrics, false);
        Server server(backend, writer, runtime, [](std::string_view) {});
        const json change = {{"textDocument", {{"uri", "untitled:a"}, {"version", 2}}},
                             {"contentChanges", json::array({{{"text", "x"}}})}};
        std::string input = frame(kInit);
        for (int i = 0; i < kRequests; ++i) input += frame(request(2 + i, "textDocument/hover", kHover));
        input += frame(notification("textDocument/didChange", change)) + frame(request(99, "shutdown", nullptr)) +
                 frame(notification("exit"));
        std::istringstream in(input);
        FrameReader reader(in, [](std::string_view) {});
        auto served = std::async(std::launch::async, [&] { return server.serve(reader); });
        // A hang guard, not a timing: a stuck reader never gets there.
        EXPECT_TRUE(served.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
            << "the reader waited on requests that cannot start";
        // The analysis ends: every message is taken (and dropped, which
        // closes its reply slot), so the waiting handlers finish.
        analysis = std::thread([&order, r = std::move(receiver)]() mutable {
            while (auto m = r.recv()) order.push_back(m->index());
        });
        EXPECT_EQ(served.get(), 0);
        runtime.shutdown();
    }
    analysis.join();
    const std::size_t hover = Message(msg::Request{}).index();
    const auto apply = std::find(order.begin(), order.end(), Message(msg::ApplyChanges{}).index());
    ASSERT_NE(apply, order.end());
    EXPECT_EQ(std::count(order.begin(), apply, hover), kRequests) << "every request before the change";
    EXPECT_EQ(std::count(apply, order.end(), hover), 0);
}

}  // namespace
}  // namespace vesk::lsp
