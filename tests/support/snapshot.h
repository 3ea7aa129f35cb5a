#pragma once
// Snapshot fixtures: compare a produced text with the expected file beside an
// input. Run with VESK_UPDATE_SNAPSHOTS=1 to (re)write the expected files,
// then review them in the diff.
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::testing {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
bool updating_snapshots();

// Fails the current test (with a diff-friendly message) when `actual`
// differs from the file at `expected_path`; writes it when updating.
void check_snapshot(const std::filesystem::path& expected_path, const std::string& actual);

// Every file under `dir` (recursively) whose name ends with `extension`, sorted.
std::vector<std::filesystem::path> files_with_extension(const std::filesystem::path& dir,
                                                        const std::string& extension);

// A parameterised test's name for a fixture: `path` relative to `base`,
// without extension, every character that is not a letter or digit made `_`.
std::string fixture_test_name(const std::filesystem::path& path, const std::filesystem::path& base);

std::filesystem::path test_data_dir();  // tests/data
std::filesystem::path source_dir();     // the repository root

}  // namespace vesk::testing
