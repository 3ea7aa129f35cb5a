#pragma once
// The one program-wide annotation rule: an annotation whose scope list names
// `Unique` may be used with the same argument values at most once per
// package (the module name up to its first dot).
//
// The check runs in two phases. Collecting reads one file (its tree and
// resolution) and gives its uses of unique annotations with their argument
// keys; comparing reads every file's uses and gives one list of
// diagnostics per file. A program keeps each file's uses, so an update
// collects again only the files it resolved again and then compares all of
// them, which walks no unchanged tree.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/decl.h"
#include "core/diagnostic.h"
#include "core/resolve.h"
#include "core/semantic_path.h"
#include "syntax/ast/ast.h"
#include "syntax/syntax_tree.h"
#include "syntax/text_range.h"

namespace vesk::core {

struct ProgramFile;

// One use of a unique annotation in one file.
struct UniqueUse {
    std::vector<std::string> keys;  // one per argument, in order
    std::string annotation;         // the display form of the annotation's semantic path
    syntax::TextRange range;        // of the use

    friend bool operator==(const UniqueUse&, const UniqueUse&) = default;
};
using UniqueUses = std::vector<UniqueUse>;

// The comparable form of one argument's value: "ref:" and the constant's
// path, "ref?:" and the path as written when it did not resolve, or "lit:"
// and the literal in a canonical form (integers in decimal whatever their
// base, floats in their shortest form). A leading `-` is kept. None when
// the value cannot be read (an integer with digits outside its base, a float
// that does not parse, a missing value).
std::optional<std::string> arg_key(const syntax::ast::AnnotationArg& arg, const Resolution& resolution);

// The file's uses of unique annotations, in preorder.
UniqueUses collect_unique_uses(const syntax::SyntaxNode& root, const Resolution& resolution);

// Per file, in file order: a diagnostic at every use whose annotation, keys
// and package an earlier use (in file order, then preorder) already had.
// Files without a module name take no part.
std::vector<Diagnostics> compare_unique_uses(std::span<const UniqueUses> uses,
                                             std::span<const std::optional<ModuleName>> modules,
                                             std::span<const std::string_view> file_keys);

// Both phases over a whole program, in file order.
std::vector<Diagnostics> duplicate_unique_annotation_diagnostics(std::span<const syntax::SyntaxNode> roots,
                                                                 std::span<const Resolution* const> resolutions,
                                                                 std::span<const std::optional<ModuleName>> modules,
                                                                 std::span<const std::string_view> file_keys);

// What a program keeps of the check between updates: per file, its uses and
// the diagnostics the check appended to its resolution diagnostics.
struct UniqueAnnotationState {
    std::vector<UniqueUses> uses;
    std::vector<Diagnostics> appended;
};

// Collects the uses of the files in `todo` (ascending; their resolution
// diagnostics hold none of this check's), compares every file's uses and
// brings each file's resolution diagnostics up to date: its list appended
// and the whole sorted again by start. A file outside `todo` whose list
// changed has its old list taken out first. Answers those files (ascending).
std::vector<FileIndex> check_unique_annotations(std::vector<ProgramFile>& files, UniqueAnnotationState& state,
                                                std::span<const FileIndex> todo, unsigned threads);

}  // namespace vesk::core
