#pragma once
// Inputs shared by the benchmarks: the .vesk files of a directory, or a
// project written by bench/gen_project.py into a temporary directory.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vesk::bench {

struct SourceFile {
    std::string key;  // path relative to the directory, '/'-separated
    std::string text;
};

// Every .vesk file under `dir`, sorted by path; empty when `dir` is missing.
inline std::vector<SourceFile> read_vesk_files(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    if (fs::exists(dir)) {
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (e.is_regular_file() && e.path().extension() == ".vesk") paths.push_back(e.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<SourceFile> files;
    files.reserve(paths.size());
    for (const fs::path& p : paths) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        files.push_back({fs::relative(p, dir).generic_string(), std::move(ss).str()});
    }
    return files;
}

// All files' texts joined, for the benchmarks that take one big input.
inline std::string joined_text(const std::vector<SourceFile>& files) {
    std::string out;
    for (const SourceFile& f : files) out += f.text;
    return out;
}

// Runs the project generator into a fresh temporary directory and reads what
// it wrote; empty on failure (the benchmark then reports an error).
inline std::vector<SourceFile> generate_project(int files, int decls) {
    namespace fs = std::filesystem;
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("vesk-bench-" + std::to_string(rd()));
    const std::string cmd = "python3 '" + (fs::path(VESK_SOURCE_DIR) / "bench" / "gen_project.py").string() + "' '" +
                            dir.string() + "' --files " + std::to_string(files) + " --decls " +
                            std::to_string(decls) + " >&2";
    std::vector<SourceFile> out;
    if (std::system(cmd.c_str()) == 0) out = read_vesk_files(dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return out;
}

// The directory named by the environment variable `var` when it is set,
// else a generated project of `files` x `decls`.
inline std::vector<SourceFile> project_from_env_or_generated(const char* var, int files, int decls) {
    const char* dir = std::getenv(var);
    if (dir != nullptr && *dir != '\0') return read_vesk_files(dir);
    return generate_project(files, decls);
}

}  // namespace vesk::bench
