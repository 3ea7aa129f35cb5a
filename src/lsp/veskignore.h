#pragma once
// Ignore rules of a workspace root (its `.veskignore` file).
#include <cstddef>
#include <filesystem>

namespace vesk::lsp {

// Number of rules in `root/.veskignore`; 0 when the file is missing or
// unreadable. Used for the scan configuration log line.
//
// TODO(workspace): replace with the full rule loader and matcher; this
// counts the lines that would become rules (non-blank, not a comment, not
// made of slashes only) without parsing them.
std::size_t count_veskignore_rules(const std::filesystem::path& root);

}  // namespace vesk::lsp
