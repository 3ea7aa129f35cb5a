// Identities shared by the semantic core: semantic paths, declaration
// tables, node pointers and the diagnostic kinds.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>
#include <set>

#include "core/decl.h"
#include "core/global_scope.h"
#include "core/diagnostic.h"
#include "core/node_ptr.h"
#include "core/resolution.h"
#include "core/semantic_path.h"
#include "syntax/parse.h"
#include "syntax/syntax_tree.h"

namespace vesk::core {
namespace {

using syntax::SyntaxKind;
using syntax::TextRange;

// --- semantic paths

struct PathPair {
    // Two paths built separately, and whether they must compare equal; name labels failures.
    const char* name;
    SemanticPath a;
    SemanticPath b;
    bool equal;
};

TEST(SemanticPath, EqualityAndHashAgree) {
    // "segment boundaries" shows that paths compare by segment, not by joined text: "ab"+"c"
    // differs from "a"+"bc". "module/segment boundary" shows that a dotted module name differs
    // from a member, even though both display as "m.a.b".
    const std::vector<PathPair> cases = {
        {"same member built twice", SemanticPath::member(ModuleName{"m"}, "A", "B"),
         SemanticPath::member(ModuleName{"m"}, "A", "B"), true},
        {"declaration vs member", SemanticPath::decl("m", "A"), SemanticPath::member(ModuleName{"m"}, "A", "B"), false},
        {"other module", SemanticPath::decl("m", "A"), SemanticPath::decl("n", "A"), false},
        {"segment boundaries", SemanticPath::member(ModuleName{"m"}, "ab", "c"),
         SemanticPath::member(ModuleName{"m"}, "a", "bc"), false},
        {"module/segment boundary", SemanticPath::decl("m.a", "b"), SemanticPath::member(ModuleName{"m"}, "a", "b"),
         false},
        {"locals differing only in offset", SemanticPath::local(ModuleName{"m"}, "f", "x", 10),
         SemanticPath::local(ModuleName{"m"}, "f", "x", 57), false},
        {"same local", SemanticPath::local(ModuleName{"m"}, "f", "x", 10),
         SemanticPath::local(ModuleName{"m"}, "f", "x", 10), true},
        {"local vs declaration with the same segments", SemanticPath::local(ModuleName{"m"}, "f", "f", 0),
         SemanticPath::decl("m", "f"), false},
        {"local with and without enclosing declaration", SemanticPath::local(ModuleName{"m"}, std::nullopt, "x", 3),
         SemanticPath::local(ModuleName{"m"}, "x", "x", 3), false},
    };
    for (const PathPair& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Besides equal paths hashing equal, the test requires different hashes for every unequal
        // pair listed here. That is stronger than a hash contract, so these inputs must not
        // collide.
        if (c.equal) EXPECT_EQ(SemanticPathHash{}(c.a), SemanticPathHash{}(c.b)) << c.name;
        else EXPECT_NE(SemanticPathHash{}(c.a), SemanticPathHash{}(c.b)) << c.name;
    }
}

TEST(SemanticPath, DisplayForms) {
    // Locals display as "module.decl::name@offset". Without an enclosing declaration the form is
    // "module::name@offset", as with offset 0 under "<no-module>".
    const std::vector<std::pair<SemanticPath, std::string>> cases = {
        {SemanticPath::decl("shop.orders", "Order"), "shop.orders.Order"},
        {SemanticPath::member(ModuleName{"shop.orders"}, "Status", "Open"), "shop.orders.Status.Open"},
        {SemanticPath::decl("builtin", "length"), "builtin.length"},
        {SemanticPath::local(ModuleName{"shop.orders"}, "process", "total", 412), "shop.orders.process::total@412"},
        {SemanticPath::local(ModuleName{"<no-module>"}, std::nullopt, "x", 0), "<no-module>::x@0"},
    };
    for (const auto& [path, text] : cases) EXPECT_EQ(path.display(), text);
}

TEST(SemanticPath, CopiesShareTheRecord) {
    const SemanticPath a = SemanticPath::decl("m", "A");
    const SemanticPath b = a;
    EXPECT_TRUE(a.same_record(b));
    // The first segment's characters sit at the same address in both copies, so copying a path
    // shares its record rather than duplicating the text.
    EXPECT_EQ(a.segments()[0].data(), b.segments()[0].data());
}

// --- declaration tables

TEST(DeclTable, InterningIsDenseAndNeverMerges) {
    DeclTable table;
    const SemanticPath path = SemanticPath::decl("m", "Order");
    const NodePtr first_ptr{TextRange{0, 10}, SyntaxKind::StructDecl};
    const NodePtr second_ptr{TextRange{11, 20}, SyntaxKind::StructDecl};
    // Interning the same path twice yields two ids, 0 and 1, instead of reusing the first. by_path
    // answers the later id, while by_ptr keeps each pointer's own id.
    const DeclId first = table.intern(DeclKind::Struct, "Order", path, first_ptr);
    const DeclId second = table.intern(DeclKind::Struct, "Order", path, second_ptr);
    EXPECT_EQ(first.value, 0u);
    EXPECT_EQ(second.value, 1u);
    EXPECT_EQ(table.by_path(path), second);
    EXPECT_EQ(table.by_ptr(first_ptr), first);
    EXPECT_EQ(table.by_ptr(second_ptr), second);
    EXPECT_EQ(table[first].name, "Order");
    EXPECT_EQ(table.size(), 2u);
}

TEST(DeclTable, DeclarationsWithoutPointerLeaveByPtrAlone) {
    DeclTable table;
    const NodePtr ptr{TextRange{0, 3}, SyntaxKind::Name};
    const DeclId local = table.intern(DeclKind::Local, "x", SemanticPath::local(ModuleName{"m"}, "f", "x", 0), ptr);
    // A declaration interned with no pointer is stored and found by path, but it adds nothing to
    // the by_ptr index.
    const DeclId builtin = table.intern(DeclKind::Builtin, "length", SemanticPath::decl("builtin", "length"), std::nullopt);
    EXPECT_EQ(table.by_ptr(ptr), local);
    EXPECT_FALSE(table[builtin].ptr.has_value());
    EXPECT_EQ(table.by_path(SemanticPath::decl("builtin", "length")), builtin);
    EXPECT_FALSE(table.by_path(SemanticPath::decl("builtin", "missing")).has_value());
    // by_ptr keys on both range and syntax kind: range 0..3 as IdentBinding is absent even though
    // 0..3 as Name is present.
    EXPECT_FALSE(table.by_ptr(NodePtr{TextRange{0, 3}, SyntaxKind::IdentBinding}).has_value());
}

TEST(DeclTable, ThePointerOfALaterDeclarationWins) {
    DeclTable table;
    const NodePtr ptr{TextRange{5, 9}, SyntaxKind::Name};
    table.intern(DeclKind::Module, "o", SemanticPath::decl("a", "o"), ptr);
    // Two declarations share one pointer, and by_ptr answers the one interned later.
    const DeclId later = table.intern(DeclKind::Local, "o", SemanticPath::local(ModuleName{"a"}, "f", "o", 5), ptr);
    EXPECT_EQ(table.by_ptr(ptr), later);
}

// The indexes are open-addressing tables that grow by rehashing what they
// hold: after thousands of declarations, each path and pointer that was
// interned twice must still answer its later declaration, and names that
// differ from what the path says must keep their own text.
TEST(DeclTable, IndexesSurviveGrowthAndAnswerTheLaterDeclaration) {
    // Round 0 interns ids 0 to 4999 with names n0 to n4999. Round 1 reuses the same paths and
    // pointers under the name "renamed" and gets ids 5000 to 9999. The expected vectors are
    // overwritten in round 1, so they hold the later ids.
    constexpr uint32_t kCount = 5'000;
    DeclTable table;
    std::vector<DeclId> expected_by_path(kCount), expected_by_ptr(kCount);
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t i = 0; i < kCount; ++i) {
            const NodePtr ptr{TextRange{i, i + 1}, SyntaxKind::Name};
            const std::string name = round == 0 ? "n" + std::to_string(i) : "renamed";
            const DeclId id = table.intern(DeclKind::Const, name, SemanticPath::decl("m", "n" + std::to_string(i)), ptr);
            expected_by_path[i] = id;
            expected_by_ptr[i] = id;
        }
    }
    ASSERT_EQ(table.size(), 2 * kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(table.by_path(SemanticPath::decl("m", "n" + std::to_string(i))), expected_by_path[i]);
        EXPECT_EQ(table.by_ptr(NodePtr{TextRange{i, i + 1}, SyntaxKind::Name}), expected_by_ptr[i]);
        // The stored name is the text passed to intern, not derived from the path. Id i keeps
        // "n<i>", and id 5000 + i reads "renamed" despite the same path.
        EXPECT_EQ(table[DeclId{i}].name, "n" + std::to_string(i));
        EXPECT_EQ(table[DeclId{kCount + i}].name, "renamed");
    }
    // n5000 was never interned, so the lookup must miss even after the indexes grew.
    EXPECT_FALSE(table.by_path(SemanticPath::decl("m", "n" + std::to_string(kCount))).has_value());
}

TEST(GlobalScope, FirstInsertionWinsAcrossGrowth) {
    GlobalScope scope;
    constexpr uint32_t kCount = 3'000;
    // insert returns true for a new key. The empty string is a valid key and is inserted once as
    // well.
    for (uint32_t i = 0; i < kCount; ++i) EXPECT_TRUE(scope.insert("a.b" + std::to_string(i), DeclId{i}));
    EXPECT_TRUE(scope.insert("", DeclId{kCount}));
    // Re-inserting an existing key returns false and keeps the first id, so every later get still
    // answers i, not kCount + i.
    for (uint32_t i = 0; i < kCount; ++i) EXPECT_FALSE(scope.insert("a.b" + std::to_string(i), DeclId{kCount + i}));
    EXPECT_EQ(scope.size(), size_t{kCount} + 1);
    for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(scope.get("a.b" + std::to_string(i)), DeclId{i});
    EXPECT_EQ(scope.get(""), DeclId{kCount});
    // "a.b" is only a prefix of the stored keys such as "a.b0", so lookup matches whole keys.
    EXPECT_FALSE(scope.get("a.b").has_value());
    std::set<std::pair<std::string, uint32_t>> listed;
    for (const auto& [name, id] : scope.iter()) listed.emplace(std::string(name), id.value);
    // iter yields every entry exactly once: 3000 names plus the empty key, with none lost or
    // duplicated by growth.
    EXPECT_EQ(listed.size(), size_t{kCount} + 1);
    EXPECT_TRUE(listed.contains({"a.b17", 17u}));
}

TEST(DeclTableDeathTest, MoreThanTwoToThe32DeclarationsStopTheProcess) {
    // next_decl_id turns a count into an id. The largest uint32 value is still accepted and kept
    // as is.
    EXPECT_EQ(next_decl_id(std::numeric_limits<uint32_t>::max()).value, std::numeric_limits<uint32_t>::max());
    // A count of 2^32 cannot fit in an id and aborts. The caret is escaped because EXPECT_DEATH
    // matches a regular expression.
    EXPECT_DEATH(next_decl_id(size_t{1} << 32), "at most 2\\^32 declarations");
}

TEST(Resolutions, NeverLookedUpDiffersFromUnresolved) {
    Resolutions r;
    const NodePtr a{TextRange{0, 1}, SyntaxKind::RefExpr};
    const NodePtr b{TextRange{2, 3}, SyntaxKind::RefExpr};
    r.record(a, ResolvedRef::unresolved());
    // An explicitly recorded unresolved outcome is a present value, while b, never recorded, gives
    // an empty optional.
    EXPECT_EQ(r.get(a), ResolvedRef::unresolved());
    // target answers only for resolved outcomes, so an unresolved reference has no target.
    EXPECT_FALSE(r.target(a).has_value());
    EXPECT_FALSE(r.get(b).has_value());
    r.record(a, ResolvedRef::resolved(DeclId{7}));
    EXPECT_EQ(r.target(a), DeclId{7});
    // Recording a again replaces its outcome instead of adding an entry, leaving one site.
    EXPECT_EQ(r.iter().size(), 1u);
}

// --- node pointers

// Root > Error > Error > RefExpr > Path > Ident "x", between two spaces: four
// nested nodes share the range of x, two of them of one kind.
struct HandTree {
    std::shared_ptr<const syntax::SyntaxTree> tree;
    // The tree is held by shared pointer so the root node stays valid for as long as the HandTree
    // exists.
    syntax::SyntaxNode root() const { return tree->root(); }
};

HandTree build_nested() {
    syntax::TreeBuilder b;
    b.start_node(SyntaxKind::Root);
    b.token(SyntaxKind::Whitespace, " ");
    b.start_node(SyntaxKind::Error);
    b.start_node(SyntaxKind::Error);
    b.start_node(SyntaxKind::RefExpr);
    b.start_node(SyntaxKind::Path);
    b.token(SyntaxKind::Ident, "x");
    b.finish_node();
    b.finish_node();
    b.finish_node();
    b.finish_node();
    b.token(SyntaxKind::Whitespace, " ");
    b.finish_node();
    // The text " x " gives whitespace 0..1, x at 1..2 and whitespace 2..3. The root spans 0..3,
    // and the two Errors, RefExpr and Path all span 1..2.
    return HandTree{syntax::SyntaxTree::create(b.finish(), " x ")};
}

TEST(NodePtr, ToNodeFindsTheRequestedKindAmongEqualRanges) {
    const HandTree t = build_nested();
    const TextRange x{1, 2};
    struct Case {
        SyntaxKind kind;
        uint32_t depth;  // 1 = child of the root
    };
    // Asking for Error at range 1..2 must return the outer Error, at depth 1, not the inner one at
    // depth 2.
    for (const Case c : {Case{SyntaxKind::Error, 1}, Case{SyntaxKind::RefExpr, 3}, Case{SyntaxKind::Path, 4}}) {
        auto node = NodePtr{x, c.kind}.to_node(t.root());
        ASSERT_TRUE(node.has_value()) << syntax::kind_name(c.kind);
        EXPECT_EQ(node->kind(), c.kind);
        uint32_t depth = 0;
        // Counts ancestors up to and including the root, so a direct child of the root has depth
        // 1.
        for (auto p = node->parent(); p; p = p->parent()) ++depth;
        EXPECT_EQ(depth, c.depth) << syntax::kind_name(c.kind);
    }
}

TEST(NodePtr, ToNodeAnswersAbsentForForeignPointers) {
    const HandTree t = build_nested();
    // The range matches nodes, but none has kind StructDecl.
    EXPECT_FALSE((NodePtr{TextRange{1, 2}, SyntaxKind::StructDecl}.to_node(t.root())));
    EXPECT_FALSE((NodePtr{TextRange{2, 9}, SyntaxKind::Path}.to_node(t.root())));
    // 0..2 spans the leading space and x, which no node covers exactly.
    EXPECT_FALSE((NodePtr{TextRange{0, 2}, SyntaxKind::Path}.to_node(t.root())));
    auto root = NodePtr{TextRange{0, 3}, SyntaxKind::Root}.to_node(t.root());
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, t.root());
}

TEST(NodePtr, RoundTripsThroughTheTree) {
    const HandTree t = build_nested();
    // Each node entered in the preorder walk must map to a pointer and back to an equal node.
    for (auto event : t.root().preorder()) {
        if (event.kind != syntax::WalkEventKind::Enter) continue;
        const NodePtr ptr = NodePtr::of(event.item);
        auto back = ptr.to_node(t.root());
        ASSERT_TRUE(back);
        EXPECT_EQ(NodePtr::of(*back), ptr);
    }
}

// A binding's pointer names a node that wraps its Name with the same range,
// so the covering element is the Name and the binding is found above it.
// Features look bindings up once per reference; a lookup that walked the
// whole file made a file of many locals quadratic. The guard turns such a
// stall into a failure long before it would finish.
TEST(NodePtr, FindsSameRangeWrappersWithoutWalkingTheFile) {
    std::string text = "module m\nfunction f(x: int32) -> int32 {\n";
    // 40000 let bindings in one function body give 40000 IdentBinding nodes to look up.
    for (int i = 0; i < 40000; ++i) text += "    let v" + std::to_string(i) + " = x;\n";
    text += "    x;\n}\n";
    const syntax::Parse parse = syntax::parse(text);
    const syntax::SyntaxNode root = parse.syntax();
    std::vector<syntax::SyntaxNode> bindings;
    for (auto event : root.preorder()) {
        if (event.kind == syntax::WalkEventKind::Enter && event.item.kind() == SyntaxKind::IdentBinding) {
            bindings.push_back(event.item);
        }
    }
    ASSERT_EQ(bindings.size(), 40000u);
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const auto found = NodePtr::of(bindings[i]).to_node(root);
        ASSERT_TRUE(found);
        ASSERT_EQ(*found, bindings[i]);
        // The elapsed time is checked every 1000 lookups against 30 seconds, so a lookup that
        // scans the whole file fails early with a count.
        if (i % 1000 == 0) {
            ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30))
                << "stalled after " << i << " lookups";
        }
    }
}

// --- diagnostics

TEST(SemanticErrorKind, CodesComeFromOneList) {
    struct Case {
        SemanticErrorKind kind;
        uint8_t value;
        const char* code;
    };
    // Spot checks pin selected kinds to fixed numeric values and codes, so reordering the kind
    // list shows up here.
    const std::vector<Case> cases = {
        {SemanticErrorKind::UnresolvedReference, 0, "unresolved-reference"},
        {SemanticErrorKind::DuplicateModule, 5, "duplicate-module"},
        {SemanticErrorKind::DuplicateUniqueAnnotation, 30, "duplicate-unique-annotation"},
        {SemanticErrorKind::ContextParamRefScope, 51, "context-param-ref-scope"},
        {SemanticErrorKind::NonExhaustiveMatch, 72, "non-exhaustive-match"},
        {SemanticErrorKind::ConnectionTargetNotComponent, 74, "connection-target-not-component"},
        {SemanticErrorKind::RecvAssumptionType, 94, "recv-assumption-type"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<uint8_t>(c.kind), c.value) << c.code;
        EXPECT_EQ(code(c.kind), c.code);
        // kind_from_code is the inverse of code for these kinds.
        EXPECT_EQ(kind_from_code(c.code), c.kind);
    }
    std::set<std::string_view> codes;
    for (uint8_t i = 0; i < kSemanticErrorKindCount; ++i) {
        const std::string_view text = code(static_cast<SemanticErrorKind>(i));
        EXPECT_FALSE(text.empty());
        // Every kind must have a non-empty code, and no two kinds may share one, otherwise
        // kind_from_code could not be unique.
        EXPECT_TRUE(codes.insert(text).second) << "duplicate code " << text;
    }
    EXPECT_FALSE(kind_from_code("no-such-code").has_value());
}

TEST(SemanticDiagnostic, PushChoosesTheSeverity) {
    Diagnostics list;
    push(list, SemanticErrorKind::TypeMismatch, TextRange{1, 2}, "m1");
    // push records an Error and push_warning records a Warning, whatever the kind's default
    // severity.
    push_warning(list, SemanticErrorKind::NonExhaustiveMatch, TextRange{3, 4}, "m2");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].severity, SemanticSeverity::Error);
    EXPECT_EQ(list[1].severity, SemanticSeverity::Warning);
    // SemanticDiagnostic::make builds the same value that push appended, with severity Error.
    EXPECT_EQ(SemanticDiagnostic::make(SemanticErrorKind::TypeMismatch, TextRange{1, 2}, "m1"), list[0]);
    EXPECT_EQ(format_diagnostic(list[1]), "3..4 warning non-exhaustive-match: m2");
}

TEST(SemanticDiagnostic, SortingIsStableByStart) {
    Diagnostics list;
    push(list, SemanticErrorKind::TypeMismatch, TextRange{9, 10}, "late");
    push(list, SemanticErrorKind::TypeMismatch, TextRange{2, 8}, "first at 2");
    push(list, SemanticErrorKind::TypeMismatch, TextRange{2, 3}, "second at 2");
    push(list, SemanticErrorKind::TypeMismatch, TextRange{0, 1}, "early");
    // Sorting looks only at start. The two entries starting at 2 keep their insertion order, so
    // 2..8 stays ahead of 2..3 even though it ends later.
    sort_by_start(list);
    std::vector<std::string> messages;
    for (const auto& d : list) messages.push_back(d.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"early", "first at 2", "second at 2", "late"}));
}

}  // namespace
}  // namespace vesk::core
