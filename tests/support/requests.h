#pragma once
// Feature requests asked straight of an analysis host, as the server asks
// them: each is `host.ask(answer function, params)` with the params built
// from the plain arguments. None when the analysis thread is gone.
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "lsp/features/features.h"
#include "lsp/host.h"

namespace vesk::lsp::testing {

// A host whose worker runs on its own thread, as in the server. `stop()`
// (or the destructor) disconnects the host and joins the thread, so a test
// checks what it was answered only once the thread has finished with it.
class HostOnThread {
public:
    HostOnThread() : HostOnThread(make_channel<Message>()) {}
    HostOnThread(const HostOnThread&) = delete;
    HostOnThread& operator=(const HostOnThread&) = delete;
    ~HostOnThread() { stop(); }

    AnalysisHost& host() { return host_; }
    void stop() {
        if (!thread_.joinable()) return;
        host_.disconnect();
        thread_.join();
    }

private:
    explicit HostOnThread(std::pair<ChannelSender<Message>, ChannelReceiver<Message>> channel)
        : host_(std::move(channel.first)),
          thread_([metrics = std::make_shared<Metrics>(), receiver = std::move(channel.second)]() mutable {
              Worker worker(metrics);
              worker.run(receiver);
          }) {}

    AnalysisHost host_;
    std::thread thread_;
};

inline auto ask_hover(const AnalysisHost& host, std::string uri, Position at) {
    return host.ask(&features::answer_hover, TextDocumentPositionParams{{std::move(uri)}, at});
}
inline auto ask_definition(const AnalysisHost& host, std::string uri, Position at) {
    return host.ask(&features::answer_definition, TextDocumentPositionParams{{std::move(uri)}, at});
}
inline auto ask_references(const AnalysisHost& host, std::string uri, Position at, bool include_declaration) {
    return host.ask(&features::answer_references, ReferenceParams{{std::move(uri)}, at, include_declaration});
}
inline auto ask_document_link(const AnalysisHost& host, std::string uri) {
    return host.ask(&features::answer_document_links, TextDocumentParams{{std::move(uri)}});
}
inline auto ask_document_symbol(const AnalysisHost& host, std::string uri) {
    return host.ask(&features::answer_document_symbols, TextDocumentParams{{std::move(uri)}});
}
inline auto ask_workspace_symbol(const AnalysisHost& host, std::string query) {
    return host.ask(&features::answer_workspace_symbols, WorkspaceSymbolParams{std::move(query)});
}
inline auto ask_prepare_rename(const AnalysisHost& host, std::string uri, Position at) {
    return host.ask(&features::answer_prepare_rename, TextDocumentPositionParams{{std::move(uri)}, at});
}
inline auto ask_rename(const AnalysisHost& host, std::string uri, Position at, std::string new_name) {
    return host.ask(&features::answer_rename, RenameParams{{std::move(uri)}, at, std::move(new_name)});
}
inline auto ask_completion(const AnalysisHost& host, std::string uri, Position at) {
    return host.ask(&features::answer_completion, TextDocumentPositionParams{{std::move(uri)}, at});
}
inline auto ask_semantic_tokens_full(const AnalysisHost& host, std::string uri) {
    return host.ask(&features::answer_semantic_tokens_full, TextDocumentParams{{std::move(uri)}});
}
inline auto ask_semantic_tokens_full_delta(const AnalysisHost& host, std::string uri, std::string previous_result_id) {
    return host.ask(&features::answer_semantic_tokens_delta,
                    SemanticTokensDeltaParams{{std::move(uri)}, std::move(previous_result_id)});
}

}  // namespace vesk::lsp::testing
