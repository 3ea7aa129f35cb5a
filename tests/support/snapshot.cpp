/*
 * Helpers for snapshot tests: they read and write whole files, compare produced text with an
 * expected file, and find fixture files and turn their paths into test names. check_snapshot calls
 * updating_snapshots each time it runs, so the VESK_UPDATE_SNAPSHOTS environment variable decides
 * whether a mismatch rewrites the expected file or fails the current test. test_data_dir and
 * source_dir return paths fixed at build time by the VESK_TEST_DATA and VESK_SOURCE_DIR macros.
 */
#include "support/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vesk::testing {

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps line endings byte for byte, so the snapshot comparison sees exactly what
    // is on disk.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    // Missing parent directories are created first, so a snapshot for a new fixture folder can be
    // written.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool updating_snapshots() {
    const char* v = std::getenv("VESK_UPDATE_SNAPSHOTS");
    // Any non-empty value other than "0" turns updating on; unset, empty or "0" leaves it off.
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

void check_snapshot(const std::filesystem::path& expected_path, const std::string& actual) {
    if (updating_snapshots()) {
        // In update mode a file whose content is already equal is left untouched, and the test
        // never fails here.
        if (!std::filesystem::exists(expected_path) || read_file(expected_path) != actual) {
            write_file(expected_path, actual);
        }
        return;
    }
    if (!std::filesystem::exists(expected_path)) {
        ADD_FAILURE() << "missing snapshot " << expected_path
                      << " (run with VESK_UPDATE_SNAPSHOTS=1 to create it)\nactual:\n"
                      << actual;
        return;
    }
    std::string expected = read_file(expected_path);
    EXPECT_EQ(expected, actual) << "snapshot " << expected_path
                                << " differs (VESK_UPDATE_SNAPSHOTS=1 rewrites it)";
}

std::vector<std::filesystem::path> files_with_extension(const std::filesystem::path& dir,
                                                        const std::string& extension) {
    std::vector<std::filesystem::path> out;
    if (!std::filesystem::exists(dir)) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().extension() == extension) out.push_back(entry.path());
    }
    // Directory iteration order is unspecified, so sorting gives a stable fixture order and
    // therefore a stable test order.
    std::sort(out.begin(), out.end());
    return out;
}

std::string fixture_test_name(const std::filesystem::path& path, const std::filesystem::path& base) {
    std::string name = std::filesystem::relative(path, base).replace_extension("").string();
    for (char& c : name) {
        // The cast to unsigned char keeps isalnum defined for negative char values; e.g.
        // "sub/a-b.vesk" relative to base becomes "sub/a-b" and then "sub_a_b".
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

std::filesystem::path test_data_dir() { return VESK_TEST_DATA; }
std::filesystem::path source_dir() { return VESK_SOURCE_DIR; }

}  // namespace vesk::testing
