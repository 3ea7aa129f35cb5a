#pragma once
// Runs session steps against a worker on its own thread, as the server
// drives it, and checks after every refresh that what the client has been
// sent equals what a fresh worker publishes for the same texts.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lsp/host.h"
#include "session/generate.h"
#include "session/steps.h"

namespace vesk::session {

// A worker behind a host on its own thread; the thread ends with the host.
class RunningWorker {
public:
    RunningWorker();
    ~RunningWorker();
    RunningWorker(const RunningWorker&) = delete;
    RunningWorker& operator=(const RunningWorker&) = delete;
    const lsp::AnalysisHost& host() const { return *host_; }

private:
    std::shared_ptr<lsp::Metrics> metrics_ = std::make_shared<lsp::Metrics>();
    std::unique_ptr<lsp::AnalysisHost> host_;
    std::thread thread_;
};

struct SessionCounts {
    std::size_t refreshes = 0;
    std::size_t diagnostics_compared = 0;
    std::size_t requests = 0;
};

class Session {
public:
    // Creates `base` with an empty `root` (the workspace root) and `outside`.
    explicit Session(std::filesystem::path base);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs one step; the text of the first fault found, if any.
    std::optional<std::string> run(const Step& step);
    SessionView view() const;
    const SessionCounts& counts() const { return counts_; }

private:
    using Published = std::map<std::string, std::vector<lsp::Diagnostic>>;

    std::string uri_of(const std::string& name) const;
    std::string display(const std::string& uri) const;  // the URI with the base directory abbreviated
    std::optional<std::string> write_disk(const Step& step);
    void change_mirror(const Step& step);
    std::optional<std::string> refresh();
    std::optional<std::string> compare_answers(const RunningWorker& fresh);
    std::optional<std::string> request(const Step& step);
    std::optional<std::string> check_delta(const std::string& name, const lsp::SemanticTokensDelta& delta,
                                           const std::string& previous_id);
    std::string difference(const Published& fresh) const;

    std::filesystem::path base_;
    std::string base_uri_;
    RunningWorker edited_;
    std::map<std::string, std::string> open_;  // by document name: the text the client believes it has
    Published client_;                         // by URI: what the client has been sent
    // By document name: every semantic token list the client was given, by result id, oldest first.
    std::map<std::string, std::vector<std::pair<std::string, std::vector<std::uint32_t>>>> tokens_;
    SessionCounts counts_;
};

// The text after one change, computed the plain way (a line walk per
// position), independently of the server's line index.
std::string apply_change_plainly(const std::string& text, const Change& change);

}  // namespace vesk::session
