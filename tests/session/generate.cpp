/*
 * Produces seeded random scripts of editor-session steps (writes, renames, removals, opens, edits,
 * closes, requests, refreshes) from a corpus of texts and a token dictionary. `load_material`
 * reads the corpus directories and the dictionary once, and each `Generator` then draws only from
 * that material and its random source, so a seed yields the same steps on any machine. `project()`
 * sets `modules_` and returns the steps that lay out the starting project. After that, `next()` is
 * called once per step with a `SessionView`: its `files` list supplies names on disk and its
 * `open` map supplies document names and texts. `module_text` reads `modules_`, and `disk_step`
 * raises it when it adds a module.
 */
#include "session/generate.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vesk::session {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. Only a file that cannot be opened gives nullopt; an empty
// file gives an empty string.
std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

// A dictionary line is name="value" with \\, \" and \xNN escapes.
std::optional<std::string> dictionary_entry(std::string_view line) {
    // The value runs from the first quote to the last, so inner quotes survive even unescaped. A
    // line with a single quote has close == open and is rejected. For example, `k="a\x41\q"`
    // yields "aAq": any escape other than a well-formed \xNN keeps just the character after the
    // backslash.
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (open == std::string_view::npos || close <= open) return std::nullopt;
    std::string out;
    for (std::size_t i = open + 1; i < close; ++i) {
        // A backslash right before the closing quote has nothing to escape and is kept as is.
        if (line[i] != '\\' || i + 1 >= close) {
            out.push_back(line[i]);
            continue;
        }
        const char next = line[++i];
        unsigned value = 0;
        // Both hex digits must lie before the closing quote and from_chars must consume both.
        // Otherwise only the 'x' is kept, so "\xz1" becomes "xz1".
        if (next == 'x' && i + 2 < close &&
            std::from_chars(line.data() + i + 1, line.data() + i + 3, value, 16).ptr == line.data() + i + 3) {
            out.push_back(static_cast<char>(value));
            i += 2;
        } else {
            out.push_back(next);
        }
    }
    return out;
}

// Bits of text that stress positions and encodings: line ends of both
// kinds, characters of two, three and four bytes (the last two UTF-16 units),
// and, when allowed, malformed sequences and NUL.
const std::vector<std::string> kAwkward = {"\n", "\r\n", "\r", "\t", " ", "é", "€", "😀", "x😀y", "\"", "//", "/*", "*/"};
// Drawn only by insert_text, and only when limits_.invalid_utf8 is set; otherwise kAwkward is used
// in its place.
const std::vector<std::string> kMalformed = {std::string(1, '\0'), "\xff", "\xc3", "\x80", "\xed\xa0\x80", "\xf0\x9f",
                                             "\xc0\xaf", "\xf4\x90\x80\x80"};

// Lines for the .veskignore written by disk_step. They target names the generator itself produces:
// the ignored directory, x.tmp.vesk rename targets, root/sub, module m1, and a "*" line that
// ignores everything.
const std::vector<std::string> kIgnoreLines = {"ignored/", "*.tmp.vesk", "/sub", "m1.vesk", "# comment", "sub/m2.vesk", "*"};

}  // namespace

// On return, tokens and corpus are both non-empty: if nothing could be read, the built-in
// fallbacks at the end fill them.
Material load_material(const std::vector<fs::path>& corpus_dirs, const fs::path& dictionary) {
    Material material;
    for (const fs::path& dir : corpus_dirs) {
        std::error_code error;
        std::vector<fs::path> files;
        // The first error from the walk ends it for this directory, and the files collected so far
        // are still used.
        for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error)) files.push_back(it->path());
        }
        // Directory order differs between machines; the order of the corpus
        // decides what a seed draws, so sort it.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            // Files that cannot be read are skipped silently.
            if (auto text = read_file(file)) material.corpus.push_back(std::move(*text));
        }
    }
    // A missing dictionary is not an error; the tokens simply fall back to the built-in list.
    if (auto text = read_file(dictionary)) {
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line.front() == '#') continue;
            if (auto entry = dictionary_entry(line)) material.tokens.push_back(std::move(*entry));
        }
    }
    if (material.tokens.empty()) material.tokens = {"module", "import", "struct", "{", "}", ";", ":", "int32", "x"};
    if (material.corpus.empty()) material.corpus = {"module c.x\nstruct S { a: int32; }\n"};
    return material;
}

Generator::Generator(std::uint64_t seed, const Material& material, Limits limits, fs::path base)
    : rng_(seed), material_(material), limits_(limits), base_(std::move(base)) {}

// Module s.m<k> imports two others of the project (which may not exist, or
// import it back), and holds a random selection of declarations, a few of
// them broken on purpose.
std::string Generator::module_text(int k) {
    // At least 2, so below(count) always has a range to draw from. With k=3 and count=4, a draw of
    // 2 gives a = (3+1+2)%4 = 2. A draw of count-1 makes a equal k itself, so a module can import
    // itself.
    const int count = std::max(modules_, 2);
    const std::string K = std::to_string(k);
    const std::string a = std::to_string((k + 1 + static_cast<int>(below(static_cast<std::size_t>(count)))) % count);
    const std::string b = std::to_string(static_cast<int>(below(static_cast<std::size_t>(count))));
    std::string out = "// Module " + K + ".\nmodule s.m" + K + "\n";
    // Imports are optional: 80% and 60% of modules have each one, so the names bound by them may
    // or may not be in scope below.
    if (chance(0.8)) out += "import s.m" + a + " (Rec" + a + ", Link" + a + ", LIMIT" + a + ")\n";
    if (chance(0.6)) out += "import s.m" + b + " as b" + b + "\n";
    out += "\n";
    const std::vector<std::string> decls = {
        "struct Rec" + K + " {\n    x: Rec" + a + ";\n    y: Optional<int32>;\n    z: b" + b + ".Rec" + b + "[];\n}\n",
        "struct Rec" + K + " {\n    x: Missing" + K + ";\n}\n",
        "message struct Msg" + K + " extends Rec" + K + " {\n    @Key id: uint64;\n    assert id > 0;\n}\n",
        "enum Color" + K + " uint8 {\n    Red = 0;\n    Green = 1;\n}\n",
        "message variant Ev" + K + " {\n    Created(uint64, string);\n    Gone;\n}\n",
        "type Ids" + K + " = Optional<uint64>[][];\n",
        "type Chain" + K + " = b" + b + ".Ids" + b + ";\n",
        "const LIMIT" + K + ": int32 = (3 + LIMIT" + a + ") * 2;\n",
        "const BAD" + K + ": int32 = \"text\";\n",
        "component C" + K + ";\ncomponent D" + K + ";\nconnection Link" + K + " from C" + K + " to D" + K + ";\n",
        "function total" + K + "(xs: Rec" + K + "[], r: float64) -> float64 {\n"
            "    let s = fold(acc: float64 = 0.0; l in xs) { acc + r; };\n    s * r;\n}\n",
        "annotation Tag" + K + "(label: string) | Struct Field |\n",
        "annotation Wire" + K + "(id: uint16) | Struct Unique |\n@Wire" + K + "(1) struct W" + K + " {}\n",
        "@b" + b + ".Wire" + b + "(0x1) struct V" + K + " {}\n",
        "global protocol P" + K + " {\n    exch Rec" + K + " from C" + K + " to D" + K + " on Link" + K + ";\n"
            "    choice in C" + K + " { 1 }\n    | else => break;\n    end\n}\n",
        "local protocol L" + K + " in C" + K + " {\n    send Rec" + K + " to D" + K + ";\n    recv let r: Rec" + a +
            " from D" + K + ";\n    send 1 on Link" + a + ";\n}\n",
        "system Sys" + K + " {\n    P" + K + ";\n}\n",
        "struct Rec" + K + " {\n    x: Rec" + a + "\n",
    };
    // Each declaration is kept independently with probability 0.55, in fixed order. Several
    // variants of Rec<k> can appear together, giving duplicate definitions.
    for (const std::string& decl : decls) {
        if (chance(0.55)) out += decl + "\n";
    }
    return out;
}

// Start is uniform over the file and length is 1..max_length, clipped at the end. With a 10-byte
// file, start 7 and a drawn length of 5, the snippet has min(3, 5) = 3 bytes.
std::string Generator::corpus_snippet(std::size_t max_length) {
    const std::string& file = pick(material_.corpus);
    if (file.empty()) return "";
    const std::size_t start = below(file.size());
    const std::size_t length = std::min(file.size() - start, below(max_length) + 1);
    return file.substr(start, length);
}

// The result can be longer than `length`, because each awkward piece adds up to several bytes per
// iteration.
std::string Generator::random_bytes(std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Mostly printable, so that lines and tokens form now and then.
        const std::size_t roll = below(10);
        if (roll < 6) {
            // 0x20 plus 0..0x5e covers the printable ASCII range 0x20..0x7e.
            out.push_back(static_cast<char>(0x20 + below(0x5f)));
        } else if (roll < 7) {
            out.push_back('\n');
        } else if (limits_.invalid_utf8) {
            out.push_back(static_cast<char>(below(256)));
        } else {
            out += pick(kAwkward);
        }
    }
    return out;
}

// A large insert, of many short lines unless `awkward_large` allows one
// long line or binary bytes.
std::string Generator::large_text() {
    std::string out;
    // Without awkward_large, only shape 0 (many short lines) is used.
    const std::size_t shape = limits_.awkward_large ? below(3) : 0;
    if (shape == 1) {
        while (out.size() < limits_.large_insert) out += "const x: int32 = ; ";
        return out;
    }
    // With invalid_utf8 set, this shape is a block of NUL bytes exactly large_insert long.
    if (shape == 2) return limits_.invalid_utf8 ? std::string(limits_.large_insert, '\0') : random_bytes(limits_.large_insert);
    while (out.size() < limits_.large_insert) {
        out += chance(0.5) ? corpus_snippet(400) : pick(material_.tokens) + " " + pick(material_.tokens);
        out += "\n";
    }
    return out;
}

std::string Generator::insert_text() {
    // Out of 100: 35 a few tokens, 25 a corpus snippet, 15 an awkward piece, 7 malformed or
    // awkward, 8 empty (a pure deletion), 7 random bytes, 3 a large text.
    const std::size_t roll = below(100);
    if (roll < 35) {
        std::string out;
        const std::size_t count = below(5) + 1;
        for (std::size_t i = 0; i < count; ++i) out += pick(material_.tokens) + (chance(0.2) ? "\n" : " ");
        return out;
    }
    if (roll < 60) return corpus_snippet(200);
    if (roll < 75) return pick(kAwkward);
    if (roll < 82) return limits_.invalid_utf8 ? pick(kMalformed) : pick(kAwkward);
    if (roll < 90) return "";
    if (roll < 97) return random_bytes(below(40) + 1);
    // With large_insert at zero, a long corpus snippet replaces the large text.
    return limits_.large_insert > 0 ? large_text() : corpus_snippet(2000);
}

// Reads under base_. A file that cannot be opened produces an empty string rather than an error.
std::string Generator::disk_text(const std::string& name) const {
    std::ifstream in(base_ / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

std::string Generator::any_text(const SessionView& view) {
    const std::size_t roll = below(100);
    // k runs up to modules_+1, so the text can declare a module the project has no file for.
    if (roll < 45) return module_text(static_cast<int>(below(static_cast<std::size_t>(modules_ + 2))));
    if (roll < 70) return pick(material_.corpus);
    // Reading back a file on disk only happens when the view lists files; otherwise rolls 70..79
    // fall through to random bytes.
    if (roll < 80 && !view.files.empty()) return disk_text(pick(view.files));
    if (roll < 90) return random_bytes(below(300));
    if (roll < 95) return "";
    return limits_.large_insert > 0 ? large_text() : corpus_snippet(4000);
}

// Mostly the project's files and the open documents; sometimes a buffer with
// no file behind it, a file outside the root, one in an ignored directory or
// one that does not exist yet.
std::string Generator::document_name(const SessionView& view) {
    const std::size_t roll = below(100);
    if (roll < 40 && !view.open.empty()) {
        // Walks the map by iterator, so picking the n-th open name is linear in the number of open
        // documents.
        auto it = view.open.begin();
        std::advance(it, static_cast<long>(below(view.open.size())));
        return it->first;
    }
    if (roll < 75 && !view.files.empty()) return pick(view.files);
    // The remaining names deliberately miss the usual case: an unsaved buffer, a path outside
    // root, a path in the ignored directory, or a file not yet created.
    if (roll < 84) return "untitled:u" + std::to_string(below(3));
    if (roll < 90) return "outside/o" + std::to_string(below(2)) + ".vesk";
    if (roll < 95) return "root/ignored/i.vesk";
    return "root/new" + std::to_string(below(3)) + ".vesk";
}

// A position in `text`, mostly on a real line and within it, sometimes past
// the end of a line or of the text, now and then far out of range.
Place Generator::place_in(const std::string& text) {
    // Counts lines as newlines plus one, so "ab\ncd" has 2 lines and "" has 1.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (chance(0.03)) return {UINT32_MAX, UINT32_MAX};
    // 10% of the time the line is 0 to 2 lines past the last one.
    const std::size_t line = chance(0.9) ? below(lines) : lines + below(3);
    std::size_t start = 0;
    // For a line beyond the text, start ends as npos, width stays 0, and the character is drawn
    // from 0..2.
    for (std::size_t i = 0; i < line && start != std::string::npos; ++i) {
        start = text.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    std::size_t width = 0;
    if (start != std::string::npos && start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        width = end - start;  // bytes: at least the UTF-16 length
    }
    // 5% of positions use character 2^31; the rest run up to two past the line's byte width.
    const std::size_t character = chance(0.05) ? (std::size_t{1} << 31) : below(width + 3);
    return {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(character)};
}

std::vector<Step> Generator::project() {
    std::vector<Step> steps;
    // Resets the module count to 2..6 for this project; module_text and any_text depend on it
    // afterwards.
    modules_ = 2 + static_cast<int>(below(5));
    for (int k = 0; k < modules_; ++k) {
        // About 30% of modules go under root/sub, which the "/sub" ignore line can hide.
        const std::string dir = chance(0.3) ? "root/sub/" : "root/";
        steps.push_back(Step{.kind = StepKind::write, .name = dir + "m" + std::to_string(k) + ".vesk", .text = module_text(k)});
    }
    const std::size_t corpus_files = below(3);
    for (std::size_t i = 0; i < corpus_files; ++i) {
        steps.push_back(Step{.kind = StepKind::write, .name = "root/c" + std::to_string(i) + ".vesk", .text = pick(material_.corpus)});
    }
    // Written before any ignore file, so whether it is hidden depends on the optional .veskignore
    // below.
    if (chance(0.3)) steps.push_back(Step{.kind = StepKind::write, .name = "root/ignored/i.vesk", .text = module_text(0)});
    if (chance(0.3)) steps.push_back(Step{.kind = StepKind::write, .name = "root/.veskignore", .text = "ignored/\n*.tmp.vesk\n"});
    // A refresh ends the setup so the session sees every file written above.
    steps.push_back(Step{.kind = StepKind::refresh});
    return steps;
}

Step Generator::open_step(const SessionView& view) {
    Step step{.kind = StepKind::open, .name = document_name(view)};
    const bool on_disk = std::find(view.files.begin(), view.files.end(), step.name) != view.files.end();
    // Only a name already on disk may open with its disk contents; otherwise the opened text is
    // arbitrary.
    step.text = on_disk && chance(0.6) ? disk_text(step.name) : any_text(view);
    return step;
}

Step Generator::change_step(const SessionView& view) {
    Step step{.kind = StepKind::change, .name = document_name(view)};
    const auto open = view.open.find(step.name);
    // Starts from the document's open text, or empty if it is not open; place_in draws positions
    // from this text.
    std::string text = open != view.open.end() ? open->second : std::string();
    const std::size_t count = below(3) + 1;
    for (std::size_t i = 0; i < count; ++i) {
        Change change;
        // About 8% of edits replace the whole document and carry no range.
        if (chance(0.08)) {
            change.text = any_text(view);
        } else {
            const Place start = place_in(text);
            Place end = start;
            const std::size_t shape = below(100);
            // Range shapes out of 100: 55 same line up to 11 characters on, 10 up to 2 lines down
            // at the same character, 20 an independent end, and 15 an empty range (an insertion at
            // start).
            if (shape < 55) {
                end.character = start.character + static_cast<std::uint32_t>(below(12));
                // The sum wraps when start.character is near UINT32_MAX; the end is then clamped
                // to UINT32_MAX instead of wrapping below start.
                if (end.character < start.character) end.character = UINT32_MAX;
            } else if (shape < 65) {
                end.line = start.line + static_cast<std::uint32_t>(below(3));
                if (end.line < start.line) end.line = UINT32_MAX;
            } else if (shape < 85) {
                end = place_in(text);  // anywhere: reversed about half the time
            }
            change.range = std::pair{start, end};
            change.text = insert_text();
        }
        // The generator only needs a rough idea of the text for later
        // positions; the session keeps the exact one.
        if (!change.range) text = change.text;
        step.changes.push_back(std::move(change));
    }
    return step;
}

Step Generator::disk_step(const SessionView& view) {
    const std::size_t roll = below(100);
    if (roll < 30 && !view.files.empty()) {
        return Step{.kind = StepKind::write, .name = pick(view.files), .text = any_text(view)};
    }
    if (roll < 45) {
        // Takes a fresh module number and raises the count, so later module texts may import the
        // new module.
        const int k = modules_++;
        const std::string dir = chance(0.3) ? "root/sub/" : "root/";
        return Step{.kind = StepKind::write, .name = dir + "m" + std::to_string(k) + ".vesk", .text = module_text(k)};
    }
    if (roll < 52) {
        std::string bytes = "module bad.utf8\n\xff\xfe struct S {}\n";
        // Writes bad0.vesk or bad1.vesk, so repeated draws overwrite one of two files.
        return Step{.kind = StepKind::write, .name = "root/bad" + std::to_string(below(2)) + ".vesk", .text = bytes};
    }
    if (roll < 64 && !view.files.empty()) return Step{.kind = StepKind::remove, .name = pick(view.files)};
    if (roll < 78 && !view.files.empty()) {
        const std::size_t target = below(4);
        // Targets include a non-.vesk extension and x.tmp.vesk, which the project's "*.tmp.vesk"
        // ignore rule covers.
        std::string to = target == 0   ? "root/r" + std::to_string(below(3)) + ".vesk"
                         : target == 1 ? "root/sub/r" + std::to_string(below(3)) + ".vesk"
                         : target == 2 ? "root/r" + std::to_string(below(3)) + ".txt"
                                       : "root/x.tmp.vesk";
        return Step{.kind = StepKind::rename, .name = pick(view.files), .other = std::move(to)};
    }
    if (roll < 90) {
        std::string rules;
        const std::size_t count = below(3);
        // Zero to two rules, sometimes with CRLF endings, so an empty ignore file is also written.
        for (std::size_t i = 0; i < count; ++i) rules += pick(kIgnoreLines) + (chance(0.2) ? "\r\n" : "\n");
        return Step{.kind = StepKind::write, .name = "root/.veskignore", .text = std::move(rules)};
    }
    if (roll < 95) return Step{.kind = StepKind::remove, .name = "root/.veskignore"};
    return Step{.kind = StepKind::write, .name = "root/ignored/i" + std::to_string(below(2)) + ".vesk", .text = module_text(1)};
}

Step Generator::request_step(const SessionView& view) {
    Step step{.kind = StepKind::request, .name = document_name(view)};
    // Relies on RequestKind values running without gaps from 0 to kRequestKinds-1.
    step.request = static_cast<RequestKind>(below(kRequestKinds));
    const auto open = view.open.find(step.name);
    step.at = place_in(open != view.open.end() ? open->second : std::string());
    step.flag = chance(0.5);
    switch (step.request) {
        case RequestKind::workspace_symbols:
        case RequestKind::rename: {
            // The name is one of four kinds: empty, a plain new name, a dictionary token or random
            // bytes.
            const std::size_t roll = below(4);
            step.other = roll == 0 ? "" : roll == 1 ? "renamed" + std::to_string(below(9)) : roll == 2 ? pick(material_.tokens)
                                                                                                   : random_bytes(below(8));
            break;
        }
        case RequestKind::tokens_delta: {
            const std::size_t roll = below(5);
            // "@last" and "@stale" stand for the ids the session was given.
            step.other = roll < 2 ? "@last" : roll == 2 ? "@stale" : roll == 3 ? std::to_string(below(50)) : "not-an-id";
            break;
        }
        case RequestKind::hover:
        case RequestKind::definition:
        case RequestKind::references:
        case RequestKind::links:
        case RequestKind::symbols:
        case RequestKind::prepare_rename:
        case RequestKind::completion:
        case RequestKind::tokens_full:
            break;
    }
    return step;
}

Step Generator::next(const SessionView& view) {
    const std::size_t roll = below(100);
    if (roll < 12) return open_step(view);
    if (roll < 47) return change_step(view);
    // With no open documents, rolls 47..52 fall through to disk_step. The shares are then 12 open,
    // 35 change, 14 disk, 24 request and 15 refresh.
    if (roll < 53 && !view.open.empty()) {
        auto it = view.open.begin();
        std::advance(it, static_cast<long>(below(view.open.size())));
        return Step{.kind = StepKind::close, .name = it->first};
    }
    if (roll < 61) return disk_step(view);
    if (roll < 85) return request_step(view);
    return Step{.kind = StepKind::refresh};
}

}  // namespace vesk::session
