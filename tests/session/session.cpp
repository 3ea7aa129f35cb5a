/*
 * Drives one analysis worker through a session's steps and checks it against a fresh worker after
 * each refresh. Session keeps a mirror of the open texts (open_), the diagnostics the client has
 * been sent (client_), and, for each document, the semantic-token lists it was given along with
 * their result ids (tokens_). Disk steps write under base_ and then make the worker rescan; open,
 * change and close steps go to both the worker and the mirror. On refresh, a new RunningWorker
 * gets the same root and the mirrored buffers, and its diagnostics, per-position answers and
 * workspace symbols must equal the session's. Token deltas are checked by applying them to the
 * remembered list and comparing the result with a full request.
 */
#include "session/session.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "lsp/uri.h"
#include "support/requests.h"

namespace vesk::session {
namespace {

namespace fs = std::filesystem;
using lsp::Diagnostic;

// Byte length and UTF-16 length of the scalar at `at`. A malformed sequence
// counts as one byte and one unit, as the server's decoder takes it.
std::pair<std::size_t, std::uint32_t> scalar_at(std::string_view text, std::size_t at) {
    // Precondition: at < text.size(). A lead byte chooses the length and the smallest value that
    // length may encode. For example, 0xC3 0xA9 gives length 2 and value 0xE9, which is at least
    // 0x80, so the result is {2, 1}; 0xF0 0x9F 0x98 0x80 gives 0x1F600, so the result is {4, 2};
    // 0xC0 0x80 decodes to 0, which is below 0x80, so it is {1, 1}.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) return {1, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {1, 1};
    }
    // A sequence cut off by the end of the text counts as one malformed byte, never as a read past
    // the end.
    if (at + length > text.size()) return {1, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if ((byte & 0xC0) != 0x80) return {1, 1};
        value = (value << 6) | (byte & 0x3F);
    }
    // Overlong forms, values above U+10FFFF and encoded surrogates are all treated as one
    // malformed byte. Only scalars above 0xFFFF take two UTF-16 units.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {1, 1};
    return {length, value > 0xFFFF ? 2u : 1u};
}

// Lines end at line feeds only; past the last line is the end of the text; a
// character past the line's content (which excludes CR LF) is its end; a
// character inside a surrogate pair is the start of that scalar.
std::size_t plain_offset(std::string_view text, Place at) {
    // Skips line feeds up to the wanted line; a line number past the last line yields text.size().
    // Example: in "ab\r\ncd", place 0:5 stops at offset 2, because the CR is not content; place
    // 5:0 yields 6.
    std::size_t start = 0;
    for (std::uint32_t line = 0; line < at.line; ++line) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) return text.size();
        start = feed + 1;
    }
    // For the last line, find returns npos and the min turns it into text.size().
    std::size_t end = std::min(text.find('\n', start), text.size());
    while (end > start && text[end - 1] == '\r') --end;
    std::uint64_t budget = at.character;
    std::size_t offset = start;
    while (offset < end) {
        const auto [length, units] = scalar_at(text, offset);
        // Example: the budget is 1 and the next scalar needs 2 units. The loop stops before that
        // scalar, so a character in the middle of a pair lands on its start.
        if (budget < units) break;
        budget -= units;
        offset += length;
    }
    return offset;
}

lsp::Position position_of(Place at) { return {at.line, at.character}; }

// The one-line form used in failure messages, with "no code" when the diagnostic has none.
std::string show(const Diagnostic& d) {
    std::ostringstream out;
    out << d.range.start.line << ":" << d.range.start.character << "-" << d.range.end.line << ":"
        << d.range.end.character << " [" << d.code.value_or("no code") << "] " << d.message;
    return out.str();
}

// Every answer a document gives at one position, as the client would
// receive it. Result ids of semantic tokens differ between workers, so only
// the token data is kept.
lsp::json answers_at(const lsp::AnalysisHost& host, const std::string& uri, lsp::Position at,
                     std::optional<lsp::SemanticTokens>& tokens_given) {
    // put keeps three cases apart: the outer optional empty means the worker never replied, an
    // empty inner value becomes JSON null, and otherwise the result itself is stored.
    lsp::json out = lsp::json::object();
    const auto put = [&](const char* name, const auto& reply) {
        if (!reply) {
            out[name] = "no reply";
        } else if (!*reply) {
            out[name] = nullptr;
        } else {
            out[name] = **reply;
        }
    };
    put("hover", lsp::testing::ask_hover(host, uri, at));
    put("definition", lsp::testing::ask_definition(host, uri, at));
    put("references", lsp::testing::ask_references(host, uri, at, true));
    put("links", lsp::testing::ask_document_link(host, uri));
    put("symbols", lsp::testing::ask_document_symbol(host, uri));
    put("prepare_rename", lsp::testing::ask_prepare_rename(host, uri, at));
    // Both workers get the same fixed new name, and only the edit of the rename reply is compared.
    const auto rename = lsp::testing::ask_rename(host, uri, at, "renamed");
    using RenameEdit = std::optional<lsp::WorkspaceEdit>;
    put("rename", rename ? std::optional<RenameEdit>(rename->edit) : std::nullopt);
    put("completion", lsp::testing::ask_completion(host, uri, at));
    const auto tokens = lsp::testing::ask_semantic_tokens_full(host, uri);
    out["tokens"] = !tokens ? lsp::json("no reply") : !tokens->result ? lsp::json(nullptr) : lsp::json(tokens->result->data);
    // tokens_given is set only when there was a reply, and even then its result may be empty.
    if (tokens) tokens_given = tokens->result;
    return out;
}

std::string abbreviated_json(const lsp::json& value) {
    constexpr std::size_t kShown = 400;
    std::string text = value.dump();
    if (text.size() > kShown) text = text.substr(0, kShown) + "...";
    return text;
}

// Start equal to end counts as ordered, so empty ranges pass.
bool ordered(lsp::Position a, lsp::Position b) {
    return a.line < b.line || (a.line == b.line && a.character <= b.character);
}

std::vector<std::uint32_t> apply_token_edits(std::vector<std::uint32_t> data,
                                             const std::vector<lsp::SemanticTokensEdit>& edits, bool& ok) {
    // Edits refer to the old list; applying them back to front keeps the
    // earlier offsets valid.
    std::vector<lsp::SemanticTokensEdit> sorted = edits;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.start > b.start; });
    for (const auto& edit : sorted) {
        // The second test subtracts instead of adding, which cannot overflow because start is
        // already known to be at most the size. Example: with 10 values, start 10 and delete 0
        // appends; start 8 and delete 3 fails. On failure, data is returned partly edited and only
        // ok matters.
        if (edit.start > data.size() || edit.delete_count > data.size() - edit.start) {
            ok = false;
            return data;
        }
        const auto at = data.begin() + edit.start;
        data.erase(at, at + edit.delete_count);
        if (edit.data) data.insert(data.begin() + edit.start, edit.data->begin(), edit.data->end());
    }
    return data;
}

}  // namespace

// A change without a range replaces the whole text. The two ends are ordered first, so a reversed
// range replaces the same span. Example: "hello" with 0:1-0:3 and text "X" gives "hXlo". This has
// to agree with how the worker applies changes, or the fresh worker sees different buffers.
std::string apply_change_plainly(const std::string& text, const Change& change) {
    if (!change.range) return change.text;
    const std::size_t a = plain_offset(text, change.range->first);
    const std::size_t b = plain_offset(text, change.range->second);
    const std::size_t low = std::min(a, b);
    const std::size_t high = std::max(a, b);
    return text.substr(0, low) + change.text + text.substr(high);
}

// The host sends messages over the channel, and the worker's loop reads them on its own thread
// until the sending side is gone.
RunningWorker::RunningWorker() {
    auto [sender, receiver] = lsp::make_channel<lsp::Message>();
    host_ = std::make_unique<lsp::AnalysisHost>(std::move(sender));
    thread_ = std::thread([metrics = metrics_, receiver = std::move(receiver)]() mutable {
        lsp::Worker worker(metrics);
        worker.run(receiver);
    });
}

RunningWorker::~RunningWorker() {
    host_.reset();  // the last sender: the loop ends
    // Joining before the reset would wait forever, because the loop only ends once the host's
    // sender is destroyed.
    thread_.join();
}

// Anything left from an earlier run in the same directory is removed first. Only root becomes a
// workspace root, so files under outside lie beyond it. If base_ cannot be turned into a URI,
// base_uri_ stays empty and display shows full URIs.
Session::Session(fs::path base) : base_(std::move(base)) {
    fs::remove_all(base_);
    fs::create_directories(base_ / "root");
    fs::create_directories(base_ / "outside");
    base_uri_ = lsp::path_to_file_uri(base_).value_or("");
    edited_.host().set_roots({base_ / "root"});
}

Session::~Session() {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
}

// Names starting with "untitled:" are already URIs; every other name is a path relative to base_,
// and the name itself is used if conversion fails.
std::string Session::uri_of(const std::string& name) const {
    if (name.rfind("untitled:", 0) == 0) return name;
    return lsp::path_to_file_uri(base_ / name).value_or(name);
}

std::string Session::display(const std::string& uri) const {
    if (!base_uri_.empty() && uri.rfind(base_uri_, 0) == 0) return "<base>" + uri.substr(base_uri_.size());
    return uri;
}

// An iteration error ends the listing quietly. Paths are relative to base_, so they start with
// "root/", and ignore files are left out. Sorting gives the generator the same order for the same
// disk, because directory iteration order is unspecified and the same seed must give the same
// steps.
SessionView Session::view() const {
    SessionView view;
    std::error_code error;
    for (fs::recursive_directory_iterator it(base_ / "root", error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || it->path().filename() == ".veskignore") continue;
        view.files.push_back(fs::relative(it->path(), base_).generic_string());
    }
    std::sort(view.files.begin(), view.files.end());
    view.open = open_;
    return view;
}

// Parent directories are created for writes and renames. Errors from remove and rename are
// ignored, and only a failed write is reported. Every call ends with a rescan, even for kinds that
// touch nothing.
std::optional<std::string> Session::write_disk(const Step& step) {
    std::error_code error;
    const fs::path path = base_ / step.name;
    switch (step.kind) {
        case StepKind::write: {
            fs::create_directories(path.parent_path(), error);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(step.text.data(), static_cast<std::streamsize>(step.text.size()));
            if (!out) return "could not write " + path.string();
            break;
        }
        case StepKind::remove:
            fs::remove(path, error);
            break;
        case StepKind::rename: {
            const fs::path to = base_ / step.other;
            fs::create_directories(to.parent_path(), error);
            fs::rename(path, to, error);
            break;
        }
        case StepKind::open:
        case StepKind::change:
        case StepKind::close:
        case StepKind::request:
        case StepKind::refresh:
            break;
    }
    edited_.host().rescan_disk();
    return std::nullopt;
}

void Session::change_mirror(const Step& step) {
    std::string& text = open_[step.name];  // a change to an unopened document starts from the empty text
    // Each change applies to the result of the one before, in the order the step lists them.
    for (const Change& change : step.changes) text = apply_change_plainly(text, change);
}

std::optional<std::string> Session::run(const Step& step) {
    const lsp::AnalysisHost& host = edited_.host();
    switch (step.kind) {
        case StepKind::write:
        case StepKind::remove:
        case StepKind::rename:
            return write_disk(step);
        case StepKind::open:
            // Opening replaces any earlier mirror text for the name.
            open_[step.name] = step.text;
            host.set_open(uri_of(step.name), step.text);
            return std::nullopt;
        case StepKind::change: {
            std::vector<lsp::ContentChange> changes;
            for (const Change& change : step.changes) {
                std::optional<lsp::Range> range;
                if (change.range) range = lsp::Range{position_of(change.range->first), position_of(change.range->second)};
                changes.push_back(lsp::ContentChange{range, change.text});
            }
            // The mirror is updated with the same changes the worker gets, because refresh hands
            // the mirrored texts to the fresh worker.
            change_mirror(step);
            host.apply_changes(uri_of(step.name), std::move(changes));
            return std::nullopt;
        }
        case StepKind::close:
            open_.erase(step.name);
            // Dropping the token history means that after reopening, "@last" and "@stale" deltas
            // start from an empty history.
            tokens_.erase(step.name);
            host.close(uri_of(step.name));
            return std::nullopt;
        case StepKind::request:
            ++counts_.requests;
            return request(step);
        case StepKind::refresh:
            return refresh();
    }
    // Reached only for a kind outside the enumerators handled above.
    return std::nullopt;
}

std::optional<std::string> Session::refresh() {
    ++counts_.refreshes;
    auto out = edited_.host().refresh();
    if (!out) return "the analysis thread gave no refresh reply";
    // Each published list replaces the client's whole list for that URI, as a client does.
    for (auto& [uri, list] : out->publish) {
        for (const Diagnostic& d : list) {
            if (!ordered(d.range.start, d.range.end)) return "a diagnostic of " + display(uri) + " ends before it starts: " + show(d);
        }
        client_[uri] = std::move(list);
    }
    for (const std::string& uri : out->clear) {
        // Clearing a URI the client never received is a fault.
        if (client_.erase(uri) == 0) return "cleared " + display(uri) + ", which was never published";
    }

    // A new worker is built for every refresh and is destroyed when this call returns.
    RunningWorker fresh;
    fresh.host().set_roots({base_ / "root"});
    // The fresh worker sees disk as it is now plus the mirrored buffers, so any drift between the
    // mirror and the session worker's buffers shows up as a difference.
    for (const auto& [name, text] : open_) fresh.host().set_open(uri_of(name), text);
    auto expected = fresh.host().refresh();
    if (!expected) return "the fresh analysis thread gave no refresh reply";
    Published fresh_view;
    for (auto& [uri, list] : expected->publish) fresh_view[uri] = std::move(list);
    // Every published list counts, including lists that are equal on both sides.
    for (const auto& [uri, list] : fresh_view) counts_.diagnostics_compared += list.size();
    if (fresh_view != client_) return "published diagnostics differ from a fresh analysis\n" + difference(fresh_view);
    return compare_answers(fresh);
}

// Requests must see the same analysis as a fresh worker too: every document
// of the session, at its start and somewhere inside.
std::optional<std::string> Session::compare_answers(const RunningWorker& fresh) {
    // Documents on disk under root and open documents, including untitled ones, are merged, with
    // duplicates removed.
    std::vector<std::string> names = view().files;
    for (const auto& [name, text] : open_) names.push_back(name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) {
        const auto open = open_.find(name);
        // Example: an open text with five line feeds has 6 lines and is asked at 3:4. A document
        // that is not open counts as one line and is asked at 0:4.
        const std::size_t lines = open == open_.end() ? 1 : static_cast<std::size_t>(std::count(open->second.begin(), open->second.end(), '\n')) + 1;
        for (const lsp::Position at : {lsp::Position{0, 0}, lsp::Position{static_cast<std::uint32_t>(lines / 2), 4}}) {
            std::optional<lsp::SemanticTokens> given;
            const lsp::json mine = answers_at(edited_.host(), uri_of(name), at, given);
            // The session's worker now holds these tokens for later deltas.
            if (given && given->result_id) tokens_[name].emplace_back(*given->result_id, given->data);
            std::optional<lsp::SemanticTokens> ignored;
            const lsp::json theirs = answers_at(fresh.host(), uri_of(name), at, ignored);
            for (const auto& [kind, answer] : mine.items()) {
                // Both JSON objects are built by the same answers_at, so they hold the same keys.
                if (answer == theirs[kind]) continue;
                return "the " + kind + " answer for " + display(uri_of(name)) + " at " + std::to_string(at.line) + ":" +
                       std::to_string(at.character) + " differs from a fresh analysis\n  session: " +
                       abbreviated_json(answer) + "\n  fresh:   " + abbreviated_json(theirs[kind]);
            }
        }
    }
    // The empty query asks for all workspace symbols.
    const auto mine = lsp::testing::ask_workspace_symbol(edited_.host(), "");
    const auto theirs = lsp::testing::ask_workspace_symbol(fresh.host(), "");
    if (!mine || !theirs) return "the analysis thread gave no workspace symbols reply";
    if (lsp::json(*mine) != lsp::json(*theirs)) {
        return "workspace symbols differ from a fresh analysis\n  session: " + abbreviated_json(*mine) +
               "\n  fresh:   " + abbreviated_json(*theirs);
    }
    return std::nullopt;
}

std::string Session::difference(const Published& fresh) const {
    // At most 12 differing diagnostics are printed per file, across both sides together.
    constexpr std::size_t kShownPerFile = 12;
    std::ostringstream out;
    std::vector<std::string> uris;
    for (const auto& [uri, list] : client_) uris.push_back(uri);
    for (const auto& [uri, list] : fresh) uris.push_back(uri);
    std::sort(uris.begin(), uris.end());
    uris.erase(std::unique(uris.begin(), uris.end()), uris.end());
    for (const std::string& uri : uris) {
        const auto mine = client_.find(uri);
        const auto theirs = fresh.find(uri);
        if (mine != client_.end() && theirs != fresh.end() && mine->second == theirs->second) continue;
        out << "  " << display(uri) << ":";
        if (mine == client_.end()) {
            out << " not published in the session; the fresh analysis has " << theirs->second.size() << "\n";
        } else if (theirs == fresh.end()) {
            out << " published in the session (" << mine->second.size() << "), not a file of the fresh analysis\n";
        } else {
            out << " session " << mine->second.size() << ", fresh " << theirs->second.size() << "\n";
        }
        // The lines only one side has: '-' the session's, '+' the fresh analysis's.
        const std::vector<Diagnostic> none;
        const auto& a = mine == client_.end() ? none : mine->second;
        const auto& b = theirs == fresh.end() ? none : theirs->second;
        std::size_t shown = 0;
        for (const Diagnostic& d : a) {
            if (std::find(b.begin(), b.end(), d) == b.end() && shown++ < kShownPerFile) out << "    - " << show(d) << "\n";
        }
        for (const Diagnostic& d : b) {
            if (std::find(a.begin(), a.end(), d) == a.end() && shown++ < kShownPerFile) out << "    + " << show(d) << "\n";
        }
        // shown stays 0 when every diagnostic on each side also appears on the other, so the lists
        // differ only in order or in how often one repeats.
        if (shown == 0) out << "    (same diagnostics in another order)\n";
    }
    return out.str();
}

std::optional<std::string> Session::check_delta(const std::string& name, const lsp::SemanticTokensDelta& delta,
                                                const std::string& previous_id) {
    auto& history = tokens_[name];
    // The first entry with that id is used; ids from earlier states stay in the history, so a
    // stale id can still be checked.
    const auto previous = std::find_if(history.begin(), history.end(), [&](const auto& entry) { return entry.first == previous_id; });
    if (previous == history.end()) {
        return "a token delta answered result id '" + previous_id + "', which this document was never given";
    }
    bool ok = true;
    std::vector<std::uint32_t> data = apply_token_edits(previous->second, delta.edits, ok);
    if (!ok) return "a token delta edits past the end of the list it refers to";
    // The same state, asked for the whole list: the delta must lead to it.
    auto full = lsp::testing::ask_semantic_tokens_full(edited_.host(), uri_of(name));
    if (!full) return "the analysis thread gave no semantic tokens reply";
    if (!full->result) return "semantic tokens: a delta, then no tokens at all for the same text";
    if (full->result->data != data) return "semantic tokens: the delta applied to the previous list differs from the full list";
    // The delta's id is recorded before the full reply's id, so "@last" afterwards names the full
    // list when the full reply has an id.
    if (delta.result_id) history.emplace_back(*delta.result_id, std::move(data));
    if (full->result->result_id) history.emplace_back(*full->result->result_id, full->result->data);
    return std::nullopt;
}

std::optional<std::string> Session::request(const Step& step) {
    const lsp::AnalysisHost& host = edited_.host();
    const std::string uri = uri_of(step.name);
    const lsp::Position at = position_of(step.at);
    bool answered = true;
    // Only whether a reply came is checked here; the answers themselves are compared at the next
    // refresh.
    switch (step.request) {
        case RequestKind::hover:
            answered = lsp::testing::ask_hover(host, uri, at).has_value();
            break;
        case RequestKind::definition:
            answered = lsp::testing::ask_definition(host, uri, at).has_value();
            break;
        case RequestKind::references:
            answered = lsp::testing::ask_references(host, uri, at, step.flag).has_value();
            break;
        case RequestKind::links:
            answered = lsp::testing::ask_document_link(host, uri).has_value();
            break;
        case RequestKind::symbols:
            answered = lsp::testing::ask_document_symbol(host, uri).has_value();
            break;
        case RequestKind::workspace_symbols:
            answered = lsp::testing::ask_workspace_symbol(host, step.other).has_value();
            break;
        case RequestKind::prepare_rename:
            answered = lsp::testing::ask_prepare_rename(host, uri, at).has_value();
            break;
        case RequestKind::rename:
            answered = lsp::testing::ask_rename(host, uri, at, step.other).has_value();
            break;
        case RequestKind::completion:
            answered = lsp::testing::ask_completion(host, uri, at).has_value();
            break;
        case RequestKind::tokens_full: {
            auto reply = lsp::testing::ask_semantic_tokens_full(host, uri);
            answered = reply.has_value();
            if (reply && reply->result && reply->result->result_id) {
                tokens_[step.name].emplace_back(*reply->result->result_id, reply->result->data);
            }
            break;
        }
        case RequestKind::tokens_delta: {
            const auto& history = tokens_[step.name];
            std::string previous = step.other;
            // "@last" names the newest remembered id, or "" when there is none; "@stale" names the
            // oldest, or "0" when there is none. Any other text is sent as it is.
            if (previous == "@last") previous = history.empty() ? "" : history.back().first;
            if (previous == "@stale") previous = history.empty() ? "0" : history.front().first;
            auto reply = lsp::testing::ask_semantic_tokens_full_delta(host, uri, previous);
            answered = reply.has_value();
            // A null result gives nothing to check.
            if (!reply || !reply->result) break;
            if (const auto* delta = std::get_if<lsp::SemanticTokensDelta>(&*reply->result)) return check_delta(step.name, *delta, previous);
            // The worker may answer with a whole list instead of a delta; that list is remembered
            // like a full reply.
            const auto& tokens = std::get<lsp::SemanticTokens>(*reply->result);
            if (tokens.result_id) tokens_[step.name].emplace_back(*tokens.result_id, tokens.data);
            break;
        }
    }
    if (!answered) return "the analysis thread gave no reply to " + std::string(request_name(step.request));
    return std::nullopt;
}

}  // namespace vesk::session
