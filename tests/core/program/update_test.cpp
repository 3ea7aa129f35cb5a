// Updating a program after edits must give exactly what resolving it again
// from scratch gives. Generated multi-module projects (cyclic imports by
// element list and by alias, types imported across three modules, imported
// connections, duplicate and missing modules, structs extending another
// module's structs, imported type aliases, unique annotations used across
// files) take series of random edits;
// after each one the updated program and a fresh resolve of the same trees
// are rendered in full, with what type questions answer and every solved
// expression type, and compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/ast_ext.h"
#include "core/program.h"
#include "core/resolve.h"
#include "core/types/context.h"
#include "core/types/convert.h"
#include "core/types/subtype.h"
#include "core/validate.h"
#include "support/hang_guard.h"
#include "syntax/dump.h"
#include "syntax/parse.h"

namespace vesk::core {
namespace {

std::string range_text(syntax::TextRange r) { return std::to_string(r.start) + ".." + std::to_string(r.end); }

std::string decl_text(const DeclTable& table, DeclId id) {
    const Decl& d = table[id];
    return d.path.display() + " (" + std::string(decl_kind_name(d.kind)) + ")";
}

// A type's display and, for a struct, newtype, variant or enum, the path of
// the declaration it stands for.
std::string describe_type(const types::TypeTable& table, const types::TypeContext& context, types::TypeId t) {
    std::string out = table.display(t);
    if (auto d = table.decl(t)) out += " @" + context.decl(*d).path.display();
    return out;
}

// What the type questions answer about the file's own declarations: each
// alias's type, each struct's ancestor chain and, for every field name
// along it, the type the lookup finds. Parents and field types may lie in
// other files, so this reads them through the updated program.
std::string render_types(const types::ProgramView& view, FileIndex index) {
    const ProgramFile& file = view.files()[index];
    const types::TypeContext context(view, index);
    types::TypeTable table;
    std::string out;
    for (const syntax::SyntaxNode& child : file.root.children()) {
        if (auto alias = ast::TypeAliasDecl::cast(child)) {
            const auto ty = alias->ty();
            out += "alias " + std::string(name_text(alias->name()).value_or("?")) + " = " +
                   (ty ? describe_type(table, context, types::infer_type_node(table, ty->syntax(), context)) : "-") +
                   "\n";
            continue;
        }
        if (!ast::StructDecl::cast(child)) continue;
        const auto id = context.decls().by_ptr(NodePtr::of(child));
        if (!id) continue;
        out += "struct " + context.decl(*id).path.display() + " chain";
        std::vector<std::string> names;
        for (DeclId ancestor : types::struct_ancestor_chain(*id, context)) {
            out += " " + context.decl(ancestor).path.display();
            const auto node = context.decl_node(ancestor);
            const auto decl = node ? ast::StructDecl::cast(*node) : std::nullopt;
            if (!decl) continue;
            for (ast::StructField field : decl->struct_fields()) {
                if (auto name = struct_field_name(field)) names.emplace_back(*name);
            }
        }
        out += "\n";
        for (const std::string& name : names) {
            const auto ty = types::find_struct_field(*id, name, context);
            out += "  field " + name + ": " +
                   (ty ? describe_type(table, context, types::infer_type_node(table, *ty, context)) : "-") + "\n";
        }
    }
    return out;
}

// Every expression the solver typed, in source order.
std::string render_solved(const types::ProgramView& view, FileIndex index) {
    const ProgramFile& file = view.files()[index];
    const types::TypeContext context(view, index);
    const types::SolvedTypes& solved = file.resolution.types;
    std::map<std::string, std::string> lines;
    for (const syntax::SyntaxNode& node : file.root.descendants()) {
        const std::optional<types::TypeId> t = solved.get(node.index());
        if (!t) continue;
        const syntax::TextRange range = node.text_range();
        char key[32];
        std::snprintf(key, sizeof key, "%010u..%010u", range.start, range.end);
        lines[key + std::string(syntax::kind_name(node.kind()))] = describe_type(solved.table, context, *t);
    }
    std::string out;
    for (const auto& [where, type] : lines) out += "solved " + where + " : " + type + "\n";
    return out;
}

// Everything a file's result holds that anything downstream reads:
// diagnostics (with the validators'), what type questions answer, the
// solved expression types, every
// site's outcome, the declaration table, the foreign maps and the
// connection endpoints. Foreign nodes must lie in the tree their home file
// holds now, not in an older one.
std::string render_file(const Program& program, const ProgramFile& file) {
    std::string out = "== " + file.key + (file.module ? " module " + file.module->text : std::string()) + "\n";
    const types::ProgramView view(program.files);
    const auto index = static_cast<FileIndex>(&file - program.files.data());
    for (const SemanticDiagnostic& d : semantic_diagnostics(view, index)) {
        out += format_diagnostic(d) + "\n";
    }
    out += render_types(view, index);
    out += render_solved(view, index);
    const Resolution& r = file.resolution;
    std::map<std::string, std::string> sites;
    for (const auto& [site, outcome] : r.resolutions.iter()) {
        char key[32];
        std::snprintf(key, sizeof key, "%010u..%010u", site.range.start, site.range.end);
        sites[key + std::string(syntax::kind_name(site.kind))] =
            outcome.is_resolved() ? decl_text(r.index.decls, outcome.target) : std::string("unresolved");
    }
    for (const auto& [site, target] : sites) out += "site " + site + " -> " + target + "\n";
    for (const Decl& d : r.index.decls.decls()) out += "decl " + decl_text(r.index.decls, d.id) + "\n";
    std::map<uint32_t, std::string> foreign;
    for (const auto& [id, home] : r.index.foreign_files) {
        std::string line = "foreign #" + std::to_string(id.value) + " from " + program.files.at(home).key;
        if (auto node = r.index.foreign_nodes.find(id); node != r.index.foreign_nodes.end()) {
            line += " at " + range_text(node->second.text_range());
            if (&node->second.tree() != program.files[home].tree.get()) line += " IN A STALE TREE";
        }
        foreign[id.value] = line + "\n";
    }
    for (const auto& [id, line] : foreign) out += line;
    std::map<std::string, std::string> type_refs;
    for (const auto& [ref, id] : r.index.foreign_type_refs) {
        type_refs[std::to_string(ref.home) + "@" + range_text(ref.ptr.range)] = decl_text(r.index.decls, id);
    }
    for (const auto& [ref, target] : type_refs) out += "typeref " + ref + " -> " + target + "\n";
    std::map<uint32_t, std::string> endpoints;
    for (const auto& [id, pair] : r.index.connection_endpoints) {
        endpoints[id.value] = decl_text(r.index.decls, pair.first) + ", " + decl_text(r.index.decls, pair.second);
    }
    for (const auto& [id, line] : endpoints) out += "endpoints #" + std::to_string(id) + " " + line + "\n";
    return out;
}

// A generated project: each file is a list of slots, each slot showing one
// of its variants. Variant 0 of every slot is the clean text.
class Project {
public:
    enum class Shape { Ring, Chain, Family };

    Project(int files, unsigned seed, Shape shape = Shape::Ring) : rng_(seed) {
        for (int k = 0; k < files; ++k) {
            switch (shape) {
                case Shape::Ring:
                    slots_.push_back(slots_of(k, files));
                    break;
                case Shape::Chain:
                    slots_.push_back(chain_slots_of(k));
                    break;
                case Shape::Family:
                    slots_.push_back(family_slots_of(k, files));
                    break;
            }
        }
        chosen_.assign(files, std::vector<size_t>(slots_.front().size(), 0));
        touches_.assign(files, 0);
    }

    size_t size() const { return slots_.size(); }

    std::string text(size_t file) const {
        std::string out;
        for (size_t s = 0; s < slots_[file].size(); ++s) out += slots_[file][s][chosen_[file][s]] + "\n";
        return out + "// " + std::to_string(touches_[file]) + "\n";
    }

    // Picks a file and one of its slots and shows a random variant (the same
    // one again is a comment-only change). Answers the file.
    size_t edit() {
        const size_t file = pick(slots_.size());
        const size_t slot = pick(slots_[file].size());
        chosen_[file][slot] = pick(slots_[file][slot].size());
        ++touches_[file];
        return file;
    }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    // File k imports the two modules before it (cyclically), so types reach
    // it from three modules away through the imported structs.
    static std::vector<std::vector<std::string>> slots_of(int k, int files) {
        const std::string K = std::to_string(k);
        const std::string a = std::to_string((k + files - 1) % files);
        const std::string b = std::to_string((k + files - 2) % files);
        return {
            {"module t.m" + K, "module t.m" + a, "module t.x" + K, ""},
            {"import t.m" + a + " (Rec" + a + ", Kind" + a + ", Link" + a + ")",
             "import t.m" + a + " (Rec" + a + ", Nope)", "", "import t.m" + K + " (Rec" + K + ")",
             "import t.gone (Rec" + a + ")", "import t.m" + a + " (Kind" + a + ")",
             "import t.m" + a + " (Later" + a + ")"},
            {"import t.m" + b + " as a" + b, "", "import t.m" + a + " as a" + b},
            {"enum Kind" + K + " uint8 {\n    A = 1;\n    B = 2;\n}", "enum KindX" + K + " uint8 {\n    A = 1;\n}",
             "enum Kind" + K + " uint8 {\n    A = 1;\n    A = 2;\n}"},
            {"struct Rec" + K + " {\n    f: Kind" + K + ";\n    g: Rec" + a + ";\n    h: a" + b + ".Rec" + b +
                 ";\n    k: Kind" + a + ";\n}",
             "struct Rec" + K + " {\n    f: Missing;\n}",
             "struct Rec" + K + " {\n    g: Rec" + a + "[];\n    m: Optional<a" + b + ".Kind" + b + ">;\n}",
             "struct Rec" + K + " {\n    f: Kind" + K + ";", "struct RecY" + K + " {\n    g: Rec" + a + ";\n}"},
            {"", "struct Later" + K + " {}"},
            {"component Ca" + K + ";\ncomponent Cb" + K + ";", "component Ca" + K + ";"},
            {"connection Link" + K + " from Ca" + K + " to Cb" + K + ";",
             "connection Link" + K + " from Ca" + K + " to Link" + a + ";", ""},
            {"local protocol P" + K + " in Ca" + K + " {\n    send 1 on Link" + a + ";\n}",
             "local protocol P" + K + " in Ca" + K + " {\n    send 1 on Link" + K + ";\n}", ""},
        };
    }

    // File k imports only modules k+1 and k+2 (the last ones missing), and its
    // types name the next module's, so imported types reach every file from
    // all the way down the chain, and an edit reaches only the files before it.
    // Each file declares a unique annotation and uses its own and those of
    // the two modules below: a use in file k and one in file k+1 or k+2 that
    // does not import k share a package, so an edit of file k can move a
    // report into a file the update does not resolve again.
    static std::vector<std::vector<std::string>> chain_slots_of(int k) {
        const std::string K = std::to_string(k);
        const std::string N = std::to_string(k + 1);
        const std::string N2 = std::to_string(k + 2);
        return {
            {"module t.m" + K},
            {"import t.m" + N + " as n", "import t.m" + N + " (T" + N + ", E" + N + ", S" + N + ")", ""},
            {"import t.m" + N2 + " as nn", ""},
            {"annotation Tag" + K + "(v: uint16) | Struct Unique |", "annotation Tag" + K + "(v: uint16) | Struct |",
             "annotation Tag" + K + "(v: uint16, w: uint16) | Unique Struct |", ""},
            {"@n.Tag" + N + "(1) struct U" + K + " {}", "@n.Tag" + N + "(0x1) struct U" + K + " {}",
             "@n.Tag" + N + "(2) struct U" + K + " {}", ""},
            {"@nn.Tag" + N2 + "(1) struct V" + K + " {}", "@nn.Tag" + N2 + "(2) struct V" + K + " {}", ""},
            {"@Tag" + K + "(1) struct W" + K + " {}", "@Tag" + K + "(2) struct W" + K + " {}",
             "@Tag" + K + "(1) struct W" + K + " {}\n@Tag" + K + "(0b1) struct X" + K + " {}", ""},
            {"type T" + K + " = n.T" + N + ";", "type T" + K + " = T" + N + "[];", "type T" + K + " = int32;",
             "type T" + K + " = Optional<n.E" + N + ">;", "type T" + K + " = n.Nope;"},
            {"enum E" + K + " uint8 {\n    A = 1;\n}", "enum E" + K + " uint8 {\n    A = 1;\n    B = 2;\n}", ""},
            {"struct S" + K + " {\n    t: T" + K + ";\n    e: n.E" + N + ";\n}",
             "struct S" + K + " {\n    s: n.S" + N + ";\n    u: S" + N + ";\n}", ""},
        };
    }

    // File k's structs extend the next module's (cyclically, so edits can
    // close `extends` loops across files), and its type alias is imported
    // by the file before it. Constants, struct literals and typed lets use
    // both, so an edit of a parent's fields or of an alias's type changes
    // what the importing files' types say.
    static std::vector<std::vector<std::string>> family_slots_of(int k, int files) {
        const std::string K = std::to_string(k);
        const std::string a = std::to_string((k + 1) % files);
        return {
            {"module t.m" + K},
            {"import t.m" + a + " (Base" + a + ", Alias" + a + ", Child" + a + ")", "import t.m" + a + " (Base" + a + ")",
             "import t.m" + a + " (Alias" + a + ", Nope)", ""},
            {"import t.m" + a + " as p", ""},
            {"type Alias" + K + " = int32;", "type Alias" + K + " = string;", "type Alias" + K + " = Optional<int32>;",
             "type Alias" + K + " = Base" + K + ";", "type Alias" + K + " = Alias" + a + ";",
             "type Alias" + K + " = p.Alias" + a + "[];", ""},
            {"struct Base" + K + " {\n    p: int32;\n    q: Alias" + K + ";\n}",
             "struct Base" + K + " {\n    p: string;\n}", "struct Base" + K + " extends Child" + a + " {\n    p: int32;\n}",
             "struct Base" + K + " extends p.Base" + a + " {\n    r: bit;\n}",
             "abstract struct Base" + K + " {\n    p: int32;\n    q: Alias" + a + ";\n}", ""},
            {"struct Child" + K + " extends Base" + a + " {\n    c: bit;\n}",
             "struct Child" + K + " extends p.Base" + a + " {\n    c: Alias" + a + ";\n}",
             "struct Child" + K + " extends Base" + K + " {\n    c: bit;\n}", "struct Child" + K + " {\n    c: bit;\n}",
             "struct Child" + K + " extends Missing {\n    c: bit;\n}"},
            {"const V" + K + ": Alias" + a + " = 1;", "const V" + K + ": Alias" + a + " = \"s\";",
             "const V" + K + ": p.Alias" + a + " = None;", "const V" + K + ": Alias" + K + " = 2;", ""},
            {"const W" + K + ": Child" + K + " = Child" + K + " { c = true; p = 1; };",
             "const W" + K + ": Base" + a + " = Child" + K + " { c = false; p = 2; q = 3; };",
             "const W" + K + ": Child" + K + " = Child" + K + " { p = \"x\"; };",
             "const W" + K + ": p.Base" + a + " = p.Base" + a + " { p = 1; q = 1; };", ""},
            {"function f" + K + "(x: Alias" + a + ") -> Base" + a + " {\n    let y: Alias" + a +
                 " = x;\n    let z: Child" + K + " = Child" + K + " { c = true; p = 1; };\n    z;\n}",
             "function f" + K + "(n: int32) -> Alias" + a + " = n;", ""},
            // The widths solved here come from the next file's parameter
            // and alias types.
            {"function g" + K + "(k: bit) -> Alias" + a + " {\n    let v = 5;\n    let w = p.f" + a + "(v);\n    v;\n}",
             "function g" + K + "(b: bit) -> Alias" + K + " {\n    let v = 5;\n    let w = f" + K +
                 "(v);\n    if b then v else 7;\n}",
             ""},
        };
    }

    std::mt19937 rng_;
    std::vector<std::vector<std::vector<std::string>>> slots_;
    std::vector<std::vector<size_t>> chosen_;
    std::vector<int> touches_;
};

struct Trees {
    std::vector<std::shared_ptr<const syntax::SyntaxTree>> trees;

    std::vector<ProgramInput> inputs() const {
        std::vector<ProgramInput> out;
        for (size_t i = 0; i < trees.size(); ++i) out.push_back({"f" + std::to_string(i), trees[i]->root(), trees[i]});
        return out;
    }
};

struct Tally {
    int updates = 0;
    int fallbacks = 0;
    size_t reused = 0;
    size_t diagnostics_changed = 0;  // moved files whose diagnostics an update changed
};

// Runs `rounds` rounds of one or two edits over a project of `files` files
// and checks the updated program against a fresh resolve after each round.
// Parses one generated text. The family shape writes only well-formed
// variants (its point is what the types say), so a syntax error there is a
// mistake in the generator.
std::shared_ptr<const syntax::SyntaxTree> parse_generated(const std::string& text, Project::Shape shape) {
    syntax::Parse parse = syntax::parse(text);
    if (shape == Project::Shape::Family) {
        EXPECT_TRUE(parse.diagnostics.empty()) << text << syntax::dump_diagnostics(parse.diagnostics);
    }
    return parse.tree;
}

Tally run_series(int files, unsigned seed, int rounds, Project::Shape shape = Project::Shape::Ring) {
    Project project(files, seed, shape);
    Trees trees;
    for (size_t i = 0; i < project.size(); ++i) trees.trees.push_back(parse_generated(project.text(i), shape));
    Program current = Program::resolve(trees.inputs(), 2, true);
    Tally tally;
    std::mt19937 rng(seed * 7 + 1);
    for (int round = 0; round < rounds; ++round) {
        const int edits = 1 + static_cast<int>(rng() % 2);
        for (int e = 0; e < edits; ++e) {
            const size_t file = project.edit();
            trees.trees[file] = parse_generated(project.text(file), shape);  // unchanged files keep their tree
        }
        const Program expected = Program::resolve(trees.inputs(), 1);
        std::vector<ProgramInput> inputs = trees.inputs();
        std::vector<Diagnostics> before;
        for (const ProgramFile& file : current.files) before.push_back(file.resolution.diagnostics);
        auto updated = Program::update(current, inputs, 2);
        if (updated) {
            ++tally.updates;
            tally.reused += files - updated->recomputed.size();
            tally.diagnostics_changed += updated->diagnostics_changed.size();
            // A moved file's diagnostics are what the caller had, unless the
            // update says they changed: callers reuse what they made of them.
            std::vector<char> named(files, 0);
            for (const FileIndex f : updated->recomputed) named[f] = 1;
            for (const FileIndex f : updated->diagnostics_changed) {
                EXPECT_FALSE(named[f]) << "seed " << seed << ", round " << round << ", file " << f;
                EXPECT_NE(updated->program.files[f].resolution.diagnostics, before[f]) << "file " << f;
                named[f] = 1;
            }
            for (int f = 0; f < files; ++f) {
                if (named[f]) continue;
                EXPECT_EQ(updated->program.files[f].resolution.diagnostics, before[f])
                    << "seed " << seed << ", round " << round << ", file " << f << " changed unannounced";
            }
            current = std::move(updated->program);
        } else {
            ++tally.fallbacks;
            current = Program::resolve(std::move(inputs), 2, true);
        }
        EXPECT_EQ(current.kept.named_types.size(), current.files.size());
        for (size_t i = 0; i < expected.files.size(); ++i) {
            const std::string got = render_file(current, current.files[i]);
            const std::string want = render_file(expected, expected.files[i]);
            EXPECT_EQ(got, want) << "seed " << seed << ", round " << round << ", file " << i << ":\n"
                                 << project.text(i);
            if (got != want) return tally;
        }
    }
    return tally;
}

TEST(ProgramUpdate, EqualsFreshResolveAfterRandomEdits) {
    Tally total;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        for (const int files : {3, 12}) {
            const Tally t = run_series(files, seed, 60);
            total.updates += t.updates;
            total.fallbacks += t.fallbacks;
            total.reused += t.reused;
        }
    }
    // The series must exercise both roads, and updates must reuse files.
    EXPECT_GT(total.updates, 0);
    EXPECT_GT(total.fallbacks, 0);
    EXPECT_GT(total.reused, 0u);
}

// Chains carry imported types across many hops; an edit must reach every
// file up the chain and no file below it, and unique-annotation reports must
// follow an edit into files below it.
TEST(ProgramUpdate, EqualsFreshResolveAfterRandomEditsInChains) {
    Tally total;
    for (unsigned seed = 1; seed <= 5; ++seed) {
        for (const int files : {5, 16}) {
            const Tally t = run_series(files, seed, 50, Project::Shape::Chain);
            total.updates += t.updates;
            total.reused += t.reused;
            total.diagnostics_changed += t.diagnostics_changed;
        }
    }
    EXPECT_GT(total.updates, 0);
    EXPECT_GT(total.reused, 0u);
    // Unique-annotation reports moved into files the updates did not redo.
    EXPECT_GT(total.diagnostics_changed, 0u);
}

// Structs whose parents are declared in the next file and aliases imported
// from it: edits change parents' fields, `extends` clauses (closing loops
// across files) and aliases' types, and the files that use them must see
// the change exactly as a fresh resolve does.
TEST(ProgramUpdate, EqualsFreshResolveAfterRandomEditsOfParentsAndAliases) {
    Tally total;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        for (const int files : {2, 3, 7}) {
            const Tally t = run_series(files, seed, 50, Project::Shape::Family);
            total.updates += t.updates;
            total.reused += t.reused;
        }
    }
    EXPECT_GT(total.updates, 0);
    EXPECT_GT(total.reused, 0u);
}

using testing::HangGuard;

// A long chain where each module names the next one's type: every file
// learns every type below it, and an edit of the last file reaches them all.
// Both a resolve and the update after the edit must stay fast (they once
// took a pass over all files per hop: minutes here under the sanitizers).
// The update's equality with a fresh resolve is the differential tests'
// job; here the head must see the new tree of the last file.
TEST(ProgramUpdate, LongTypeChainResolvesAndUpdates) {
    constexpr int kFiles = 600;
    const HangGuard guard(120);
    auto text = [&](int k, const std::string& last_type) {
        const std::string K = std::to_string(k);
        if (k + 1 == kFiles) return "module c.m" + K + "\ntype T" + K + " = " + last_type + ";\n";
        const std::string N = std::to_string(k + 1);
        return "module c.m" + K + "\nimport c.m" + N + " as n\ntype T" + K + " = n.T" + N + ";\n";
    };
    Trees trees;
    for (int k = 0; k < kFiles; ++k) trees.trees.push_back(syntax::parse(text(k, "int32")).tree);
    Program previous = Program::resolve(trees.inputs(), 2, true);
    const ModelIndex& head = previous.files.front().resolution.index;
    EXPECT_EQ(head.foreign_files.size(), static_cast<size_t>(kFiles - 1));
    EXPECT_EQ(head.foreign_type_refs.size(), static_cast<size_t>(kFiles - 2));
    for (const int k : {1, 2, kFiles / 2, kFiles - 1}) {
        auto id = head.decls.by_path(SemanticPath::decl("c.m" + std::to_string(k), "T" + std::to_string(k)));
        ASSERT_TRUE(id) << k;
        EXPECT_EQ(head.foreign_files.at(*id), static_cast<FileIndex>(k)) << k;
    }

    trees.trees.back() = syntax::parse(text(kFiles - 1, "string")).tree;
    std::vector<ProgramInput> inputs = trees.inputs();
    auto updated = Program::update(previous, inputs, 2);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->recomputed.size(), static_cast<size_t>(kFiles));
    const ModelIndex& new_head = updated->program.files.front().resolution.index;
    auto last = new_head.decls.by_path(SemanticPath::decl("c.m" + std::to_string(kFiles - 1), "T" + std::to_string(kFiles - 1)));
    ASSERT_TRUE(last);
    ASSERT_TRUE(new_head.foreign_nodes.contains(*last));
    EXPECT_EQ(&new_head.foreign_nodes.at(*last).tree(), trees.trees.back().get());
}

// The cases an update must refuse, leaving its arguments as they were.
TEST(ProgramUpdate, RefusesWhatItCannotBound) {
    auto tree_of = [](const std::string& text) { return syntax::parse(text).tree; };
    Trees trees{{tree_of("module a\nstruct A {}\n"), tree_of("module b\nimport a (A)\nstruct B { a: A; }\n")}};
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<const syntax::SyntaxTree>> trees;
        std::vector<std::string> keys;
        bool keep = true;
    };
    const auto renamed = tree_of("module c\nstruct A {}\n");
    const std::vector<Case> cases{
        {"module name changed", {renamed, trees.trees[1]}, {"f0", "f1"}},
        {"module removed", {tree_of("struct A {}\n"), trees.trees[1]}, {"f0", "f1"}},
        {"file added", {trees.trees[0], trees.trees[1], renamed}, {"f0", "f1", "f2"}},
        {"keys differ", {trees.trees[0], trees.trees[1]}, {"f0", "g1"}},
        {"previous not kept", {trees.trees[0], trees.trees[1]}, {"f0", "f1"}, false},
    };
    for (const Case& c : cases) {
        Program previous = Program::resolve(trees.inputs(), 1, c.keep);
        std::vector<ProgramInput> inputs;
        for (size_t i = 0; i < c.trees.size(); ++i) inputs.push_back({c.keys[i], c.trees[i]->root(), c.trees[i]});
        EXPECT_FALSE(Program::update(previous, inputs, 1)) << c.name;
        EXPECT_EQ(previous.files.size(), 2u) << c.name;
        EXPECT_EQ(inputs.size(), c.trees.size()) << c.name;
        EXPECT_TRUE(inputs.front().tree != nullptr) << c.name;
    }
}

// An edit inside one file of a chain redoes that file, its importers (even
// one that took nothing from it) and the files holding declarations from
// those; an untouched file stays reused.
TEST(ProgramUpdate, RedoesOnlyWhatCanChange) {
    auto tree_of = [](const std::string& text) { return syntax::parse(text).tree; };
    Trees trees{{tree_of("module a\nstruct A { n: uint8; }\n"), tree_of("module b\nimport a (A)\nstruct B { a: A; }\n"),
                 tree_of("module c\nimport b (B)\nstruct C { b: B; }\n"), tree_of("module d\nstruct D {}\n"),
                 tree_of("module e\nimport a (Later)\n")}};
    Program previous = Program::resolve(trees.inputs(), 1, true);
    trees.trees[0] = tree_of("module a\nstruct A { n: Nope; }\nstruct Later {}\n");
    std::vector<ProgramInput> inputs = trees.inputs();
    auto updated = Program::update(previous, inputs, 1);
    ASSERT_TRUE(updated);
    // c pulled A in through B, so it is redone too; d imports nothing.
    EXPECT_EQ(updated->recomputed, (std::vector<FileIndex>{0, 1, 2, 4}));
    EXPECT_EQ(updated->program.files[3].root, trees.trees[3]->root());
    EXPECT_TRUE(updated->program.files[4].resolution.diagnostics.empty());
}

}  // namespace
}  // namespace vesk::core
