// vesk-session-fuzz: random editing sessions against the analysis worker.
// Each episode writes a small project into a temporary directory, then runs
// seeded random steps (opens, edits, closes, disk changes with rescans,
// every request kind, refreshes). After each refresh the diagnostics the
// client has been sent must equal a fresh worker's for the same disk and
// buffers; a crash, a step slower than the time bound, or a difference fails.
// Steps are written to a file before they run, so any failure can be
// replayed with --replay FILE (or the same --seed and --steps).
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session/generate.h"
#include "session/session.h"
#include "session/steps.h"

namespace vesk::session {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The exit statuses: kExitFault for a crash, a difference or a step that cannot round-trip;
// kExitUsage for bad arguments or an unreadable replay file; kExitHang when the watchdog sees a
// step past its bound.
constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;
constexpr int kExitHang = 3;

struct Options {
    std::uint64_t seed = 1;
    std::size_t steps = 300;
    // When this is unset, exactly one episode runs.
    std::optional<double> seconds;  // run episodes (seed, seed + 1, ...) until this much time has passed
    std::vector<fs::path> corpus;
    // The default dictionary and corpus directories sit under VESK_SOURCE_DIR, so they do not
    // depend on the working directory.
    fs::path dictionary = fs::path(VESK_SOURCE_DIR) / "fuzz" / "vesk.dict";
    double step_timeout = 10;
    std::optional<fs::path> replay;
    fs::path out_dir = ".";
    Limits limits;
    bool verbose = false;
};

const char kUsage[] =
    "usage: vesk-session-fuzz [options]\n"
    "  --seed N            first seed (default 1)\n"
    "  --steps N           steps per episode (default 300)\n"
    "  --seconds S         run episodes with seeds N, N+1, ... for S seconds (default: one episode)\n"
    "  --corpus DIR        texts to draw from (repeatable; default tests/data/parser, examples,\n"
    "                      fuzz/corpus/parse when present)\n"
    "  --dict FILE         tokens of the language (default fuzz/vesk.dict)\n"
    "  --step-timeout S    fail when one step takes longer (default 10)\n"
    "  --large-insert N    bytes of the occasional large insert (default 8192; 0: none)\n"
    "  --awkward-large     large inserts may also be one long line or binary bytes\n"
    "  --no-invalid-utf8   keep texts well-formed UTF-8 without NUL bytes\n"
    "  --replay FILE       run the steps of a file written by an earlier run\n"
    "  --out DIR           where step files are written (default .)\n"
    "  --verbose           print every step\n"
    "exit status: 0 clean, 1 a fault (crash or difference), 2 bad usage, 3 a step over the time bound\n";

// The whole text must be a number. from_chars may stop early, so "12x" parses 12 with end on 'x'
// and is rejected. An empty text fails, and so does "-1" for an unsigned type.
template <class Number>
std::optional<Number> parse_number(const std::string& text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Sets `into` from `text`; false when `text` is not a number of its kind.
template <class Number>
bool set_number(Number& into, const std::string& text) {
    const auto value = parse_number<Number>(text);
    if (value) into = *value;
    return value.has_value();
}

// Flags without values are matched first, and every other argument consumes the next one. The
// result is nullopt for an unknown flag, a missing value, or a value that does not parse. --help
// prints usage and exits with 0 right away.
std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    bool corpus_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (arg == "--awkward-large") {
            options.limits.awkward_large = true;
            continue;
        }
        if (arg == "--no-invalid-utf8") {
            options.limits.invalid_utf8 = false;
            continue;
        }
        if (arg == "--help") {
            std::cout << kUsage;
            std::exit(0);
        }
        // A flag that needs a value cannot be last; an unknown last argument fails here as well.
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        bool ok = true;
        if (arg == "--seed") {
            ok = set_number(options.seed, value);
        } else if (arg == "--steps") {
            ok = set_number(options.steps, value);
        } else if (arg == "--seconds") {
            // Any number is accepted; with 0 or less the deadline has already passed, and the
            // do-while in run still runs one episode.
            double seconds = 0;
            ok = set_number(seconds, value);
            options.seconds = seconds;
        } else if (arg == "--corpus") {
            options.corpus.emplace_back(value);
            corpus_given = true;
        } else if (arg == "--dict") {
            options.dictionary = value;
        } else if (arg == "--step-timeout") {
            // A zero or negative bound is a usage error.
            ok = set_number(options.step_timeout, value) && options.step_timeout > 0;
        } else if (arg == "--large-insert") {
            ok = set_number(options.limits.large_insert, value);
        } else if (arg == "--replay") {
            options.replay = value;
        } else if (arg == "--out") {
            options.out_dir = value;
        } else {
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    // A single --corpus replaces all defaults. The parse corpus is added only when it exists,
    // while the other two defaults are always listed.
    if (!corpus_given) {
        const fs::path source(VESK_SOURCE_DIR);
        options.corpus = {source / "tests" / "data" / "parser", source / "examples"};
        if (fs::is_directory(source / "fuzz" / "corpus" / "parse")) options.corpus.push_back(source / "fuzz" / "corpus" / "parse");
    }
    return options;
}

// Fails the run when one step takes longer than the bound: a stalled
// analysis would otherwise hang the run instead of failing it. The step is
// already in the step file, so the report only has to name it.
class Watchdog {
public:
    // The polling thread starts as soon as the watchdog exists. Fractional seconds convert to the
    // clock's own units.
    explicit Watchdog(double seconds) : limit_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))) {
        thread_ = std::thread([this] { watch(); });
    }
    // stopping_ is set under the lock so watch cannot miss it; the notify wakes it early, and only
    // then is the join safe.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // The recorded description and recipe are what the failure report prints. busy_ arms the check
    // until stop().
    void start(std::string description, std::string recipe) {
        std::lock_guard lock(mutex_);
        description_ = std::move(description);
        recipe_ = std::move(recipe);
        started_ = Clock::now();
        busy_ = true;
    }
    void stop() {
        std::lock_guard lock(mutex_);
        busy_ = false;
    }

private:
    // wait_for wakes at least every 50 ms, so a hang is reported at most about that long after the
    // bound. A spurious wake only causes an extra check.
    void watch() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, std::chrono::milliseconds(50));
            if (busy_ && Clock::now() - started_ > limit_) {
                std::cerr << "vesk-session-fuzz: FAIL: " << description_ << " is still running after "
                          << std::chrono::duration<double>(limit_).count() << " s\n  replay: " << recipe_ << "\n";
                std::cerr.flush();
                // _Exit runs no destructors or exit handlers, which is why stderr is flushed
                // first. The stuck step could never let the thread be joined, and the temporary
                // directory is left behind.
                std::_Exit(kExitHang);
            }
        }
    }

    Clock::duration limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string description_;
    std::string recipe_;
    Clock::time_point started_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Records the steps of one episode as they are about to run.
class StepFile {
public:
    // The header line starts with '#', which replay skips.
    StepFile(fs::path path, const std::string& header) : path_(std::move(path)), out_(path_, std::ios::binary | std::ios::trunc) {
        out_ << "# " << header << "\n";
        out_.flush();
    }
    void add(const Step& step) {
        out_ << encode_step(step) << "\n";
        // Flushing after every line means the file holds each step before it runs, even if the
        // process then crashes or is ended by the watchdog.
        out_.flush();
    }
    const fs::path& path() const { return path_; }
    void discard() {
        out_.close();
        std::error_code ignored;
        fs::remove(path_, ignored);
    }

private:
    fs::path path_;
    std::ofstream out_;
};

// During replay, file is empty, so replayed steps are not written out again.
struct Episode {
    std::string name;     // for messages: "seed 7" or the replayed file
    std::string recipe;   // how to run it again
    std::optional<StepFile> file;
};

fs::path base_directory(std::uint64_t seed) {
    // The process id keeps concurrent runs with the same seed out of each other's directories.
    return fs::temp_directory_path() / ("vesk-session-" + std::to_string(::getpid()) + "-" + std::to_string(seed));
}

// Runs the steps `next` gives until it gives none. False on a fault, after
// printing it.
template <class Next>
bool run_episode(Episode& episode, Session& session, Watchdog& watchdog, const Options& options, Next next) {
    const auto began = Clock::now();
    std::size_t number = 0;
    // The loop ends when next returns nullopt.
    while (auto step = next(session)) {
        if (episode.file) {
            // A step that does not survive its text form could not be replayed.
            const std::string line = encode_step(*step);
            const auto back = decode_step(line);
            // The round trip is checked before the step is written, so every written line replays
            // to the same step.
            if (!back || encode_step(*back) != line) {
                std::cerr << "vesk-session-fuzz: FAIL: " << episode.name << ", step " << number
                          << " does not survive its text form: " << describe_step(*step) << "\n";
                return false;
            }
            episode.file->add(*step);
        }
        const std::string where = episode.name + ", step " + std::to_string(number) + " (" + describe_step(*step) + ")";
        if (options.verbose) std::cerr << where << "\n";
        // Only session.run is timed; generating the step is not bounded.
        watchdog.start(where, episode.recipe);
        const auto fault = session.run(*step);
        watchdog.stop();
        if (fault) {
            std::cerr << "vesk-session-fuzz: FAIL: " << where << ": " << *fault << "\n  replay: " << episode.recipe << "\n";
            return false;
        }
        // number counts finished steps, so a failing step is reported with the count of the steps
        // before it.
        ++number;
    }
    const auto& counts = session.counts();
    std::cout << episode.name << ": " << number << " steps, " << counts.refreshes << " refreshes compared ("
              << counts.diagnostics_compared << " diagnostics), " << counts.requests << " requests, "
              << std::chrono::duration<double>(Clock::now() - began).count() << " s" << std::endl;
    return true;
}

// All steps are read and decoded before any runs. Empty lines and lines starting with '#' are
// skipped, and one undecodable line stops the replay with its line number.
int replay(const Options& options, Watchdog& watchdog) {
    std::ifstream in(*options.replay, std::ios::binary);
    if (!in) {
        std::cerr << "vesk-session-fuzz: cannot read " << options.replay->string() << "\n";
        return kExitUsage;
    }
    std::vector<Step> steps;
    std::size_t line_number = 0;
    for (std::string line; std::getline(in, line);) {
        ++line_number;
        if (line.empty() || line.front() == '#') continue;
        auto step = decode_step(line);
        if (!step) {
            std::cerr << "vesk-session-fuzz: " << options.replay->string() << ":" << line_number << ": not a step\n";
            return kExitUsage;
        }
        steps.push_back(std::move(*step));
    }
    Episode episode{.name = options.replay->string(), .recipe = "vesk-session-fuzz --replay " + options.replay->string()};
    // A replay always uses the directory for seed 0, whatever seed wrote the file.
    Session session(base_directory(0));
    std::size_t next = 0;
    const bool ok = run_episode(episode, session, watchdog, options, [&](Session&) -> std::optional<Step> {
        if (next == steps.size()) return std::nullopt;
        return steps[next++];
    });
    return ok ? 0 : kExitFault;
}

bool generated_episode(const Options& options, const Material& material, Watchdog& watchdog, std::uint64_t seed) {
    // The recipe repeats the seed, the step count, the limits and the corpus directories of this
    // run.
    std::string recipe = "vesk-session-fuzz --seed " + std::to_string(seed) + " --steps " + std::to_string(options.steps) +
                         " --large-insert " + std::to_string(options.limits.large_insert) +
                         (options.limits.awkward_large ? " --awkward-large" : "") +
                         (options.limits.invalid_utf8 ? "" : " --no-invalid-utf8");
    for (const fs::path& dir : options.corpus) recipe += " --corpus " + dir.string();
    // A later run with the same seed and output directory overwrites this file.
    const fs::path file = options.out_dir / ("session-" + std::to_string(seed) + ".steps");
    Episode episode{.name = "seed " + std::to_string(seed), .recipe = recipe + "  (or --replay " + file.string() + ")"};
    episode.file.emplace(file, recipe);
    const fs::path base = base_directory(seed);
    Generator generator(seed, material, options.limits, base);
    Session session(base);
    std::vector<Step> start = generator.project();
    std::size_t taken = 0;
    const bool ok = run_episode(episode, session, watchdog, options, [&](Session& s) -> std::optional<Step> {
        if (taken == options.steps) return std::nullopt;
        ++taken;
        // The project's steps come first and count toward options.steps, so a small --steps ends
        // the episode partway through the project.
        if (!start.empty()) {
            Step step = std::move(start.front());
            start.erase(start.begin());
            return step;
        }
        return generator.next(s.view());
    });
    // The step file is removed only when the episode passes, so the files left behind are failing
    // episodes.
    if (ok) episode.file->discard();
    return ok;
}

int run(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    // The watchdog exists before the branch, so replays are bounded too.
    Watchdog watchdog(options->step_timeout);
    if (options->replay) return replay(*options, watchdog);

    const Material material = load_material(options->corpus, options->dictionary);
    std::cout << "vesk-session-fuzz: " << material.corpus.size() << " corpus texts, " << material.tokens.size()
              << " tokens, large inserts of " << options->limits.large_insert << " bytes\n";
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(options->seconds.value_or(0)));
    std::uint64_t seed = options->seed;
    // The do-while runs at least one episode, moves to seed + 1 for each next one, and stops at
    // the first fault.
    do {
        if (!generated_episode(*options, material, watchdog, seed)) return kExitFault;
        ++seed;
    } while (options->seconds && Clock::now() < deadline);
    return 0;
}

}  // namespace
}  // namespace vesk::session

int main(int argc, char** argv) { return vesk::session::run(argc, argv); }
