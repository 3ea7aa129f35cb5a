#pragma once
// Random sessions: a small generated project to start from, then one random
// step at a time, drawn against what the session holds at that moment.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "session/steps.h"

namespace vesk::session {

// What inserted and opened texts are made of.
struct Material {
    std::vector<std::string> corpus;  // whole files
    std::vector<std::string> tokens;  // keywords and punctuation of the language
};

// Reads every regular file under each directory (recursively) into the
// corpus, and the quoted entries of a libFuzzer dictionary into the tokens.
Material load_material(const std::vector<std::filesystem::path>& corpus_dirs,
                       const std::filesystem::path& dictionary);

struct Limits {
    std::size_t large_insert = 8 * 1024;  // size of the occasional large insert; 0: none
    bool invalid_utf8 = true;             // let texts hold malformed UTF-8 and NUL bytes
    // Let large inserts also be one long line or binary bytes, not only many
    // short lines: the shapes that cost most per byte.
    bool awkward_large = false;
};

// The session as the generator may look at it.
struct SessionView {
    std::vector<std::string> files;            // every file under the root, as "root/..."
    std::map<std::string, std::string> open;   // open documents and their texts
};

class Generator {
public:
    Generator(std::uint64_t seed, const Material& material, Limits limits, std::filesystem::path base);

    // The steps that write the starting project: a few modules importing
    // each other, sometimes a corpus file, a subdirectory or an ignore file.
    std::vector<Step> project();
    Step next(const SessionView& view);

private:
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    template <class T>
    const T& pick(const std::vector<T>& from) { return from[below(from.size())]; }

    std::string module_text(int k);
    std::string any_text(const SessionView& view);
    std::string insert_text();
    std::string corpus_snippet(std::size_t max_length);
    std::string random_bytes(std::size_t length);
    std::string large_text();
    std::string disk_text(const std::string& name) const;
    std::string document_name(const SessionView& view);
    Place place_in(const std::string& text);

    Step open_step(const SessionView& view);
    Step change_step(const SessionView& view);
    Step disk_step(const SessionView& view);
    Step request_step(const SessionView& view);

    std::mt19937_64 rng_;
    const Material& material_;
    Limits limits_;
    std::filesystem::path base_;
    int modules_ = 0;
};

}  // namespace vesk::session
