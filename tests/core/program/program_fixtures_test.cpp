// Multi-file fixtures: each folder under tests/data/core/ is one program. Its
// .vesk files (keys are their relative paths, inputs in path order) are
// resolved together and compared with two snapshots beside them:
//   expected.txt     every file's semantic diagnostics
//   resolutions.txt  what every reference site resolved to, and what each
//                    file took over from other files
// Files whose name starts with "err_" may hold syntax errors; any other
// fixture file must parse cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/ast_ext.h"
#include "core/program.h"
#include "core/resolve.h"
#include "core/validate.h"
#include "support/program/program_fixture.h"
#include "support/snapshot.h"

namespace vesk::core {
namespace {

namespace fs = std::filesystem;
using testing::check_snapshot;
using testing::test_data_dir;

fs::path fixtures_dir() { return test_data_dir() / "core"; }

using testing::LoadedProgram;

LoadedProgram load(const fs::path& dir, unsigned threads = 1) {
    return testing::load_program_dir(dir, testing::SyntaxErrors::OnlyInErrFiles, threads);
}

std::string range_text(syntax::TextRange r) { return std::to_string(r.start) + ".." + std::to_string(r.end); }

std::string decl_text(const DeclTable& table, DeclId id) {
    const Decl& d = table[id];
    return d.path.display() + " (" + std::string(decl_kind_name(d.kind)) + ")";
}

std::string render_diagnostics(const Program& program) {
    return render_semantic_diagnostics(program, testing::ShowCoveredText::No);
}

void render_sites(std::string& out, const ProgramFile& file) {
    const Resolution& r = file.resolution;
    for (auto event : file.root.preorder()) {
        if (event.kind != syntax::WalkEventKind::Enter) continue;
        auto site = reference_site(event.item);
        if (!site) continue;
        out += range_text(site->range) + " `" + site->text + "` -> ";
        auto outcome = r.resolutions.get(site->ptr);
        if (!outcome) out += "(not looked up)";
        else if (!outcome->is_resolved()) out += "unresolved";
        else out += decl_text(r.index.decls, outcome->target);
        out += "\n";
    }
}

void render_foreign(std::string& out, const Program& program, const ProgramFile& file) {
    const ModelIndex& index = file.resolution.index;
    std::vector<DeclId> foreign;
    for (const auto& [id, home] : index.foreign_files) foreign.push_back(id);
    std::sort(foreign.begin(), foreign.end());
    for (DeclId id : foreign) {
        out += "foreign " + std::string(index.decls[id].name) + " = " + decl_text(index.decls, id) + " from " +
               program.files[index.foreign_files.at(id)].key;
        if (!index.foreign_nodes.contains(id)) out += " (no node)";
        out += "\n";
    }
    std::map<std::string, std::string> type_refs;  // sorted for a stable listing
    for (const auto& [ref, id] : index.foreign_type_refs) {
        const std::string& home = program.files[ref.home].key;
        char key[64];
        std::snprintf(key, sizeof key, "%010u..%010u", ref.ptr.range.start, ref.ptr.range.end);
        type_refs[home + "@" + key] =
            "typeref " + home + "@" + range_text(ref.ptr.range) + " -> " + decl_text(index.decls, id) + "\n";
    }
    for (const auto& [key, line] : type_refs) out += line;
    std::map<uint32_t, std::string> endpoints;
    for (const auto& [id, pair] : index.connection_endpoints) {
        endpoints[id.value] = "endpoints #" + std::to_string(id.value) + " " + std::string(index.decls[id].name) + " -> " +
                              index.decls[pair.first].path.display() + ", " + index.decls[pair.second].path.display() +
                              "\n";
    }
    for (const auto& [id, line] : endpoints) out += line;
}

std::string render_resolutions(const Program& program) {
    std::string out;
    for (const ProgramFile& file : program.files) {
        out += "== " + file.key + "\n";
        render_sites(out, file);
        render_foreign(out, program, file);
    }
    return out;
}

class ProgramFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(ProgramFixture, MatchesExpected) {
    const fs::path& dir = GetParam();
    LoadedProgram loaded = load(dir);
    check_snapshot(dir / "expected.txt", render_diagnostics(loaded.program));
    check_snapshot(dir / "resolutions.txt", render_resolutions(loaded.program));
}

// The per-file steps may run on two threads; whichever thread resolves which
// file, the program must come out the same. Every fixture file at once (with
// their clashing modules) is one program large enough to use the helper.
TEST(ProgramThreads, TwoThreadsResolveLikeOne) {
    const LoadedProgram one = load(fixtures_dir(), 1);
    ASSERT_GE(one.program.files.size(), 8u);
    for (int run = 0; run < 3; ++run) {
        const LoadedProgram two = load(fixtures_dir(), 2);
        EXPECT_EQ(render_resolutions(two.program), render_resolutions(one.program));
        EXPECT_EQ(render_diagnostics(two.program), render_diagnostics(one.program));
    }
}

// Indexing and resolution keep the declaring node of every declaration they
// intern with a pointer; the kept node must be the very node the pointer
// names, since every later question about the declaration reads it instead
// of searching the tree.
void expect_kept_nodes_match_pointers(const Program& program, const std::string& label) {
    for (const ProgramFile& file : program.files) {
        const ModelIndex& index = file.resolution.index;
        for (const Decl& decl : index.decls.decls()) {
            const std::string where = label + ": " + file.key + " " + decl.path.display();
            if (!decl.ptr) {
                EXPECT_FALSE(index.kept_decl_node(decl.id, file.root)) << where;
                continue;
            }
            const std::optional<syntax::SyntaxNode> kept = index.kept_decl_node(decl.id, file.root);
            ASSERT_TRUE(kept.has_value()) << where;
            EXPECT_EQ(kept, decl.ptr->to_node(file.root)) << where;
            EXPECT_EQ(decl_node_cached(decl.id, file.resolution, file.root), kept) << where;
        }
    }
}

TEST(KeptDeclNodes, AreTheNodesTheirPointersName) {
    expect_kept_nodes_match_pointers(load(fixtures_dir()).program, "core fixtures");
    const fs::path examples = testing::source_dir() / "examples";
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (!entry.is_directory()) continue;
        expect_kept_nodes_match_pointers(
            testing::load_program_dir(entry.path(), testing::SyntaxErrors::Allowed).program,
            entry.path().filename().string());
    }
    // Locals of every shape: the statement and collection validator cases.
    for (const char* area : {"statements", "collections", "protocols"}) {
        for (const fs::path& dir : testing::fixture_dirs(test_data_dir() / "validate" / area)) {
            expect_kept_nodes_match_pointers(testing::load_program_dir(dir, testing::SyntaxErrors::Allowed).program,
                                             dir.filename().string());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Data, ProgramFixture, ::testing::ValuesIn(testing::fixture_dirs(fixtures_dir())),
                         testing::fixture_dir_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ProgramFixture);

}  // namespace
}  // namespace vesk::core
