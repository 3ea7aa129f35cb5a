#pragma once
// Helpers for the tests that check shapes far larger than real code: one
// generated file resolved on its own and all its semantic diagnostics.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/program.h"
#include "syntax/parse.h"

namespace vesk::testing {

// `piece` written `n` times.
std::string repeat(std::string_view piece, std::size_t n);

// One file, its program and its semantic diagnostics; the parse owns the
// tree the program points into.
struct Checked {
    syntax::Parse parse;
    core::Program program;
    core::Diagnostics diagnostics;
};
Checked check_one(std::string text);

// How many of `list` are of `kind`.
std::size_t count_kind(const core::Diagnostics& list, core::SemanticErrorKind kind);

}  // namespace vesk::testing
