// The checked-in generated.h / generated.cpp must be what tools/gen_ast.py
// makes of src/syntax/ast/nodes.ast.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/snapshot.h"

namespace vesk::syntax::testing {
namespace {

TEST(GeneratedAst, IsUpToDateWithItsDescription) {
    std::string command = "python3 \"" + (vesk::testing::source_dir() / "tools" / "gen_ast.py").string() + "\" --check";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the generated typed tree is stale: run python3 tools/gen_ast.py";
}

}  // namespace
}  // namespace vesk::syntax::testing
