#pragma once
// How a request reaches its feature. A request is one row of
// `requests.def`: its method, its params type and its answer function
//
//     Reply answer_x(RequestContext& request, const Params& params);
//
// The reader parses the params; the analysis thread brings the analysis up
// to date (every document change sent before the request is in it), then
// runs the answer function with a `RequestContext`; the handler's wait turns
// the reply into the JSON result (`result_of`). The answer function looks
// the document up, converts positions and calls the feature's pure function
// on the snapshot; it never sees the worker.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "lsp/features/snapshot.h"
#include "lsp/metrics.h"
#include "lsp/protocol.h"
#include "lsp/workspace.h"

namespace vesk::lsp::features {

struct TokenHistory;

// A request's document: its analysed input, its position among the program
// files and its program file, each when there is one.
struct DocumentView {
    const Input* input = nullptr;
    std::optional<FileId> file;
    const core::ProgramFile* program_file = nullptr;
};

// What the analysis thread hands a request, after bringing the analysis up
// to date. Lives for the one call of the answer function.
class RequestContext {
public:
    struct Freshness {
        Millis walk_read_ms = 0;
        Millis resolve_ms = 0;
    };

    RequestContext(const Snapshot* snapshot, const Workspace& workspace, Metrics& metrics,
                   MetricsSnapshot metrics_before, Freshness freshness, TokenHistory& tokens)
        : snapshot_(snapshot), workspace_(workspace), metrics_(metrics), metrics_before_(metrics_before),
          freshness_(freshness), tokens_(tokens) {}

    // The current analysis; none before the first one (no roots, say).
    const Snapshot* snapshot() const { return snapshot_; }
    // `uri` in the current analysis; empty when there is none or it is not
    // among the inputs.
    DocumentView document(std::string_view uri) const;
    // The offset of `position` in the document's analysed text.
    std::uint32_t offset_in(const DocumentView& document, Position position) const;

    // Why an ignore rule keeps `uri` out of the project, if one does.
    std::optional<std::string> exclusion_reason(std::string_view uri) const {
        return workspace_.exclusion_reason(uri);
    }

    // The cost of this request so far: counters since it reached the
    // analysis thread (its rebuild included) and the rebuild's durations.
    MetricsSnapshot metrics_delta() const { return lsp::metrics_delta(metrics_before_, metrics_.snapshot()); }
    Metrics& metrics() const { return metrics_; }
    Freshness freshness() const { return freshness_; }

    // Semantic tokens last sent per document; outlives analyses.
    TokenHistory& tokens() const { return tokens_; }

private:
    const Snapshot* snapshot_;
    const Workspace& workspace_;
    Metrics& metrics_;
    MetricsSnapshot metrics_before_;
    Freshness freshness_;
    TokenHistory& tokens_;
};

// A request packed for the analysis thread: its params, its answer function
// and its reply slot, behind one interface so the channel has one message
// kind for all of them.
class Job {
public:
    virtual ~Job() = default;
    virtual void run(RequestContext& request) = 0;
};

template <class Params, class Answer>
using ReplyOf = std::invoke_result_t<Answer&, RequestContext&, const Params&>;

// What the waiting handler knows when the reply comes.
struct ReplyContext {
    std::chrono::steady_clock::time_point started;  // when the request's message was sent
    // Sends a trace line; empty when tracing is off.
    std::function<void(std::string_view)> trace;
};

// A request refused for a reason the client should show (a rename to a
// keyword, say): answered as a JSON-RPC error with this code and message.
struct RequestError {
    int code = 0;
    std::string message;
};

// What a request's wait gives the server: its result, or the error to answer
// with. Most features only ever give a result (`result_of` returns json).
using RequestOutcome = std::variant<json, RequestError>;

template <class T>
json to_result_json(const T& value) {
    return json(value);
}

template <class T>
json to_result_json(const std::optional<T>& value) {
    return result_json(value);
}

// The JSON result of a reply; no reply (the analysis thread is gone) is the
// empty result of its kind: null or an empty list. A feature whose reply
// carries more than its result overloads this for its reply type.
template <class Reply>
json result_of(std::optional<Reply> reply, const ReplyContext&) {
    return to_result_json(reply ? *reply : Reply{});
}

}  // namespace vesk::lsp::features
