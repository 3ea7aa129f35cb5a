// Type relations: compatibility, assignability, joins, struct ancestry and
// inherited field lookup.
//
// Fixtures: each folder under tests/data/types/relations/ is one program
// (its .vesk files in path order, keys their relative paths). `cases.txt`
// beside them lists the questions, asked in the file `main.vesk` (or the
// one a `file KEY` line names), one per line ('#' starts a comment):
//   pair X Y          compatibility, assignability and join, both ways
//   ambiguous X       whether X still needs an annotation
//   chain X           the ancestor chain of struct type X
//   subtype X Y       struct subtyping of X under Y
//   common X Y        the nearest common ancestor of structs X and Y
//   field X name      the type node field `name` of struct X is found at
// An operand is a type alias declared in that file, `integer`, `float`,
// `unknown`, `()`, or built from those: `Optional<X>`, `X[]`, `(X, Y)`.
// Every answer goes into `expected.txt`. Files whose name starts with
// "err_" may hold syntax errors; any other fixture file must parse cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/ast_ext.h"
#include "core/program.h"
#include "core/types/assign.h"
#include "core/types/context.h"
#include "core/types/convert.h"
#include "core/types/descriptor.h"
#include "core/types/subtype.h"
#include "support/hang_guard.h"
#include "support/program/program_fixture.h"
#include "support/snapshot.h"

namespace vesk::core::types {
namespace {

namespace fs = std::filesystem;
using testing::check_snapshot;
using testing::read_file;
using testing::test_data_dir;

fs::path fixtures_dir() { return test_data_dir() / "types" / "relations"; }

using testing::LoadedProgram;

LoadedProgram load_texts(const std::vector<std::pair<std::string, std::string>>& files) {
    return testing::load_program(files);
}

LoadedProgram load_dir(const fs::path& dir) { return testing::load_program_dir(dir); }

std::optional<FileIndex> file_index(const Program& program, const std::string& key) {
    for (FileIndex i = 0; i < program.files.size(); ++i) {
        if (program.files[i].key == key) return i;
    }
    return std::nullopt;
}

// The type node of alias `name` declared at the top of the file.
std::optional<syntax::SyntaxNode> alias_type_node(const syntax::SyntaxNode& root, std::string_view name) {
    for (const syntax::SyntaxNode& child : root.children()) {
        auto alias = syntax::ast::TypeAliasDecl::cast(child);
        if (!alias || name_text(alias->name()) != name) continue;
        if (auto ty = alias->ty()) return ty->syntax();
    }
    return std::nullopt;
}

// Asks the questions of one cases file in one file's context.
class CaseRunner {
public:
    CaseRunner(const Program& program, FileIndex file)
        : program_(program), view_(program.files), context_(view_, file) {}

    std::string run(const std::string& cases) {
        std::istringstream lines(cases);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
            text_ = line;
            pos_ = 0;
            const std::string verb = word();
            if (verb.empty()) continue;
            error_.clear();
            run_line(verb);
            if (!error_.empty()) ADD_FAILURE() << "cases.txt line " << number << ": " << error_ << "\n  " << line;
        }
        return out_;
    }

private:
    void run_line(const std::string& verb) {
        if (verb == "pair") {
            const auto a = operand();
            const auto b = operand();
            if (a && b) pair(*a, *b);
        } else if (verb == "ambiguous") {
            if (const auto a = operand()) {
                out_ += "ambiguous " + a->written + " [" + table_.display(a->type) + "]: " +
                        yes(is_ambiguous_inferred(table_, a->type)) + "\n";
            }
        } else if (verb == "chain") {
            if (const auto a = struct_operand()) {
                out_ += "chain " + a->written + ":";
                for (DeclId id : struct_ancestor_chain(a->decl, context_)) out_ += " " + decl_path(id);
                out_ += "\n";
            }
        } else if (verb == "subtype") {
            const auto a = struct_operand();
            const auto b = struct_operand();
            if (a && b) {
                out_ += "subtype " + a->written + " " + b->written + ": " +
                        subtype_answer(struct_subtyping(a->decl, b->decl, context_)) + "\n";
            }
        } else if (verb == "common") {
            const auto a = struct_operand();
            const auto b = struct_operand();
            if (a && b) {
                const auto common = common_struct_ancestor(a->decl, b->decl, context_);
                out_ += "common " + a->written + " " + b->written + ": " + (common ? decl_path(*common) : "none") +
                        "\n";
            }
        } else if (verb == "field") {
            const auto a = struct_operand();
            const std::string name = word();
            if (a) field(*a, name);
        } else {
            error_ = "unknown question `" + verb + "`";
        }
    }

    struct Operand {
        std::string written;
        TypeId type;
    };
    struct StructOperand {
        std::string written;
        DeclId decl;
    };

    void pair(const Operand& a, const Operand& b) {
        const auto compat = [&](TypeId x, TypeId y) { return yes(descriptors_compatible(table_, x, y, context_)); };
        const auto assign = [&](TypeId x, TypeId y) { return yes(is_assignable_to(table_, x, y, context_)); };
        const auto joined = [&](TypeId x, TypeId y) {
            const std::optional<TypeId> j = join(table_, x, y, context_);
            return j ? describe(*j) : std::string("none");
        };
        out_ += "pair " + a.written + " [" + describe(a.type) + "] ~ " + b.written + " [" + describe(b.type) + "]\n";
        out_ += "  equal " + yes(a.type == b.type) + ", same shape " + yes(same_name_and_shape(table_, a.type, b.type)) +
                "\n";
        out_ += "  compatible " + compat(a.type, b.type) + " / " + compat(b.type, a.type) + "\n";
        out_ += "  assignable " + a.written + " -> " + b.written + " " + assign(a.type, b.type) + ", " + b.written +
                " -> " + a.written + " " + assign(b.type, a.type) + "\n";
        out_ += "  join " + joined(a.type, b.type) + " / " + joined(b.type, a.type) + "\n";
    }

    void field(const StructOperand& s, const std::string& name) {
        out_ += "field " + s.written + "." + name + ": ";
        const std::optional<syntax::SyntaxNode> node = find_struct_field(s.decl, name, context_);
        if (!node) {
            out_ += "none\n";
            return;
        }
        const std::optional<FileIndex> home = view_.file_of(*node);
        const syntax::TextRange r = meaningful_range(*node);
        const std::string written(node->text());
        const size_t begin = written.find_first_not_of(" \t\r\n");
        out_ += "`" + written.substr(begin == std::string::npos ? 0 : begin) + "` in " + (home ? program_.files[*home].key : "?") + "@" +
                std::to_string(r.start) + " = " + describe(infer_type_node(table_, *node, context_)) + "\n";
    }

    // A type's display, and for a Named or Enum type which declaration it
    // stands for (two types of one display can differ there).
    std::string describe(TypeId t) const {
        std::string out = table_.display(t);
        if (table_.is(t, TypeKind::Named) || table_.is(t, TypeKind::Enum)) {
            const auto d = table_.decl(t);
            out += d ? " @" + decl_path(*d) : " @none";
        }
        return out;
    }

    std::string decl_path(DeclId id) const { return context_.decl(id).path.display(); }

    static std::string yes(bool b) { return b ? "yes" : "no"; }

    static std::string subtype_answer(SubtypeAnswer a) {
        switch (a) {
            case SubtypeAnswer::Subtype:
                return "Subtype";
            case SubtypeAnswer::NotSubtype:
                return "NotSubtype";
            case SubtypeAnswer::Undetermined:
                return "Undetermined";
        }
        return "?";
    }

    // --- operands

    void skip_space() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }

    std::string word() {
        skip_space();
        const size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    bool eat(char c) {
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    std::optional<Operand> operand() {
        skip_space();
        const size_t start = pos_;
        const std::optional<TypeId> t = type();
        if (!t) {
            if (error_.empty()) error_ = "expected an operand at column " + std::to_string(start + 1);
            return std::nullopt;
        }
        std::string written = text_.substr(start, pos_ - start);
        while (!written.empty() && std::isspace(static_cast<unsigned char>(written.back()))) written.pop_back();
        return Operand{written, *t};
    }

    std::optional<TypeId> type() {
        std::optional<TypeId> t = base_type();
        while (t && eat('[')) {
            if (!eat(']')) return std::nullopt;
            t = table_.array(*t);
        }
        return t;
    }

    std::optional<TypeId> base_type() {
        if (eat('(')) {
            std::vector<TypeId> elements;
            if (eat(')')) return table_.tuple(elements);
            do {
                const auto e = type();
                if (!e) return std::nullopt;
                elements.push_back(*e);
            } while (eat(','));
            if (!eat(')')) return std::nullopt;
            return table_.tuple(elements);
        }
        const std::string name = word();
        if (name.empty()) return std::nullopt;
        if (name == "Optional") {
            if (!eat('<')) return std::nullopt;
            const auto inner = type();
            if (!inner || !eat('>')) return std::nullopt;
            return table_.optional(*inner);
        }
        if (name == "integer") return table_.integer_literal();
        if (name == "float") return table_.float_literal();
        if (name == "unknown") return table_.unknown();
        const auto node = alias_type_node(context_.root(), name);
        if (!node) {
            error_ = "no type alias `" + name + "` in the file";
            return std::nullopt;
        }
        return infer_type_node(table_, *node, context_);
    }

    std::optional<StructOperand> struct_operand() {
        const auto a = operand();
        if (!a) return std::nullopt;
        const auto d = table_.decl(a->type);
        if (!d) {
            error_ = "`" + a->written + "` is not a declared type";
            return std::nullopt;
        }
        return StructOperand{a->written, *d};
    }

    const Program& program_;
    ProgramView view_;
    TypeContext context_;
    TypeTable table_;
    std::string out_;
    std::string text_;
    size_t pos_ = 0;
    std::string error_;
};

class RelationFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(RelationFixture, MatchesExpected) {
    const fs::path& dir = GetParam();
    const LoadedProgram loaded = load_dir(dir);
    std::string cases = read_file(dir / "cases.txt");
    std::string key = "main.vesk";
    // A first line `file KEY` names the file the questions are asked in.
    if (cases.rfind("file ", 0) == 0) {
        const size_t end = cases.find('\n');
        key = cases.substr(5, end - 5);
        cases.erase(0, end);
    }
    const auto file = file_index(loaded.program, key);
    ASSERT_TRUE(file) << "no file " << key;
    CaseRunner runner(loaded.program, *file);
    check_snapshot(dir / "expected.txt", runner.run(cases));
}

INSTANTIATE_TEST_SUITE_P(Relations, RelationFixture, ::testing::ValuesIn(testing::fixture_dirs(fixtures_dir())),
                         testing::fixture_dir_name);

// --- the table's display form and the primitive classes

TEST(TypeDisplay, Forms) {
    TypeTable t;
    const TypeId int32 = t.primitive("int32");
    const TypeId uint8 = t.primitive("uint8");
    const TypeId point = t.named(DeclId{3}, "Point");
    const TypeId string_opt[2] = {t.string(), t.optional(uint8)};
    const TypeId nested_tuple[2] = {t.tuple(string_opt), t.tuple({})};
    const struct {
        TypeId type;
        const char* display;
    } cases[] = {
        {int32, "int32"},
        {t.array(int32), "int32[]"},
        {t.tuple(string_opt), "(string, Optional<uint8>)"},
        {t.array(t.array(point)), "Point[][]"},
        {t.tuple({}), "()"},
        {t.optional(t.unknown()), "Optional<unknown>"},
        {t.unknown(), "unknown"},
        {t.array(t.unknown()), "unknown[]"},
        {t.integer_literal(), "integer"},
        {t.float_literal(), "float"},
        {t.enum_type(std::nullopt, "Color"), "Color"},
        {t.namespace_type("lib.Color"), "lib.Color"},
        {t.named(std::nullopt, "lib.LIMIT"), "lib.LIMIT"},
        {t.optional(t.array(t.tuple(nested_tuple))), "Optional<((string, Optional<uint8>), ())[]>"},
    };
    for (const auto& c : cases) EXPECT_EQ(t.display(c.type), c.display);
}

TEST(TypeClasses, PrimitiveNames) {
    TypeTable t;
    // bit, integer, float, numeric, unresolved literal
    const struct {
        TypeId type;
        bool bit, integer, floating, numeric, literal;
    } cases[] = {
        {t.bit(), true, false, false, false, false},
        {t.string(), false, false, false, false, false},
        {t.primitive("int8"), false, true, false, true, false},
        {t.primitive("uint64"), false, true, false, true, false},
        {t.integer_literal(), false, true, false, true, true},
        {t.primitive("float32"), false, false, true, true, false},
        {t.primitive("float64"), false, false, true, true, false},
        {t.float_literal(), false, false, true, true, true},
        // Only primitive names belong to a class.
        {t.named(std::nullopt, "int32"), false, false, false, false, false},
        {t.enum_type(std::nullopt, "float"), false, false, false, false, false},
        {t.namespace_type("integer"), false, false, false, false, false},
        {t.array(t.primitive("int32")), false, false, false, false, false},
        {t.optional(t.integer_literal()), false, false, false, false, false},
        {t.unknown(), false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const std::string name = t.display(c.type) + " (kind " + std::to_string(static_cast<int>(t.kind(c.type))) + ")";
        EXPECT_EQ(is_bit_descriptor(t, c.type), c.bit) << name;
        EXPECT_EQ(is_integer_descriptor(t, c.type), c.integer) << name;
        EXPECT_EQ(is_float_descriptor(t, c.type), c.floating) << name;
        EXPECT_EQ(is_numeric_descriptor(t, c.type), c.numeric) << name;
        EXPECT_EQ(is_unresolved_literal(t, c.type), c.literal) << name;
    }
}

TEST(TypeClasses, UnsignedNames) {
    TypeTable t;
    const struct {
        TypeId type;
        bool is_unsigned;
    } cases[] = {
        {t.primitive("uint8"), true},    {t.primitive("uint64"), true},          {t.primitive("uint"), true},
        {t.primitive("int8"), false},    {t.integer_literal(), false},           {t.float_literal(), false},
        {t.bit(), false},                {t.named(std::nullopt, "uint8"), false}, {t.array(t.primitive("uint8")), false},
    };
    for (const auto& c : cases) EXPECT_EQ(t.has_trait(c.type, TypeTable::kUnsignedTrait), c.is_unsigned) << t.display(c.type);
}

TEST(TypeClasses, LiteralMatchesNumeric) {
    TypeTable t;
    const TypeId integer = t.integer_literal();
    const TypeId flt = t.float_literal();
    const struct {
        TypeId literal, other;
        bool matches;
    } cases[] = {
        {integer, t.primitive("int8"), true},      {integer, t.primitive("uint64"), true},
        {integer, integer, true},                  {integer, t.primitive("float32"), false},
        {integer, flt, false},                     {flt, t.primitive("float32"), true},
        {flt, t.primitive("float64"), true},       {flt, flt, true},
        {flt, t.primitive("int32"), false},        {flt, integer, false},
        // Only the two literal types match anything.
        {t.primitive("int32"), t.primitive("int32"), false},
        {t.named(std::nullopt, "integer"), t.primitive("int32"), false},
        {integer, t.named(std::nullopt, "int32"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(literal_matches_numeric(t, c.literal, c.other), c.matches)
            << t.display(c.literal) << " vs " << t.display(c.other);
    }
}

// The table finds a type by its key in one slot array that grows as types
// are added: every key must keep its one id through the growth and in a
// copy, and keys that differ in any part (variant, declaration, name,
// children) must not meet.
TEST(TypeInterning, OneIdPerKeyThroughGrowth) {
    TypeTable t;
    std::vector<TypeId> ids;
    const auto make = [&t](int i) {
        const std::string name = "T" + std::to_string(i);
        const TypeId prim = t.primitive(name);
        const TypeId pair[2] = {prim, t.named(DeclId{static_cast<uint32_t>(i)}, name)};
        return std::vector<TypeId>{
            prim,
            t.named(DeclId{static_cast<uint32_t>(i)}, name),
            t.named(std::nullopt, name),
            t.enum_type(DeclId{static_cast<uint32_t>(i)}, name),
            t.namespace_type(name),
            t.array(prim),
            t.optional(prim),
            t.tuple(pair),
            t.tuple(std::span<const TypeId>(pair, 1)),
        };
    };
    constexpr int kCount = 3000;
    for (int i = 0; i < kCount; ++i) {
        for (TypeId id : make(i)) ids.push_back(id);
    }
    // Every key above is distinct, so every id is new.
    std::vector<TypeId> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    const size_t size = t.size();
    EXPECT_EQ(size, ids.size() + 7);  // Unknown and the six primitives built in

    const TypeTable copy = t;
    TypeTable grown = t;
    for (int i = 0; i < kCount; ++i) {
        const std::vector<TypeId> again = make(i);
        for (size_t k = 0; k < again.size(); ++k) ASSERT_EQ(again[k], ids[i * again.size() + k]) << i << "/" << k;
    }
    EXPECT_EQ(t.size(), size);
    for (TypeId id : ids) {
        EXPECT_EQ(copy.display(id), t.display(id));
        EXPECT_EQ(copy.kind(id), t.kind(id));
    }
    // A copy grows on its own.
    const TypeId fresh = grown.primitive("only_in_the_copy");
    EXPECT_EQ(fresh.value, size);
    EXPECT_EQ(t.size(), size);
    EXPECT_EQ(grown.primitive("T7"), t.primitive("T7"));
    EXPECT_EQ(t.bit(), copy.bit());
    EXPECT_EQ(t.primitive("bit"), t.bit());
    EXPECT_EQ(t.primitive("float"), t.float_literal());
}

// A name or elements read from the table itself may be passed back while
// the table grows (and moves the storage they view).
TEST(TypeInterning, KeysViewingTheTableItself) {
    TypeTable t;
    std::vector<TypeId> named;
    for (int i = 0; i < 500; ++i) named.push_back(t.named(std::nullopt, "Name" + std::to_string(i)));
    for (int i = 0; i < 500; ++i) {
        const TypeId e = t.enum_type(DeclId{7}, t.text(named[i]));
        EXPECT_EQ(t.display(e), "Name" + std::to_string(i));
        EXPECT_EQ(t.enum_type(DeclId{7}, "Name" + std::to_string(i)), e);
    }
    std::vector<TypeId> elements;
    for (int i = 0; i < 300; ++i) elements.push_back(t.primitive("int" + std::to_string(i)));
    const TypeId whole = t.tuple(elements);
    EXPECT_EQ(t.tuple(t.elements(whole)), whole);
    // Each tail is a new tuple built from the elements buffer itself.
    for (size_t skip = 1; skip < 300; skip += 37) {
        const TypeId tail = t.tuple(t.elements(whole).subspan(skip));
        const std::vector<TypeId> expected(elements.begin() + static_cast<std::ptrdiff_t>(skip), elements.end());
        const auto got = t.elements(tail);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin(), expected.end())) << skip;
        EXPECT_EQ(t.tuple(expected), tail);
    }
}

// A context remembers each declaring node and canonical id it worked out;
// the remembered answers (asked again, and through a home context, which
// shares them) must equal the lookups themselves, for the file's own
// declarations and for imported ones.
TEST(DeclLookups, RememberedAnswersEqualTheLookups) {
    const LoadedProgram loaded = load_dir(fixtures_dir() / "cross_file");
    const ProgramView view(loaded.program.files);
    for (FileIndex f = 0; f < loaded.program.files.size(); ++f) {
        const ProgramFile& file = loaded.program.files[f];
        const TypeContext context(view, f);
        const DeclTable& decls = context.decls();
        // A home context rooted at another file of the program.
        const std::optional<TypeContext> other =
            context.home_context(loaded.program.files[(f + 1) % loaded.program.files.size()].root);
        size_t found = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (const Decl& d : decls.decls()) {
                const std::optional<syntax::SyntaxNode> expected = decl_node_cached(d.id, file.resolution, file.root);
                const std::optional<DeclId> by_path = decls.by_path(d.path);
                const DeclId expected_canonical = by_path ? *by_path : d.id;
                const std::string where = file.key + ": " + std::string(d.name);
                for (const TypeContext* ctx : {&context, other ? &*other : &context}) {
                    EXPECT_EQ(ctx->decl_node(d.id), expected) << where;
                    EXPECT_EQ(ctx->canonical(d.id), expected_canonical) << where;
                }
                if (expected) ++found;
            }
        }
        EXPECT_GT(found, 0u) << file.key;
    }
}

// Joining two wide tuples builds a new tuple per position while the
// elements of both are still being walked; the table must not be read
// through views its growth moved.
TEST(Joins, WideTuplesBuildNewElements) {
    const LoadedProgram loaded = load_texts({{"main.vesk", "module wide.tuples\n"}});
    const ProgramView view(loaded.program.files);
    const TypeContext context(view, 0);
    TypeTable table;
    // Position i: (integer, unknown) joined with (unknown, uint<i>) is
    // (integer, uint<i>), a tuple neither side holds.
    const TypeId open[2] = {table.integer_literal(), table.unknown()};
    std::vector<TypeId> left, right;
    for (int i = 0; i < 100; ++i) {
        const TypeId r[2] = {table.unknown(), table.primitive("uint" + std::to_string(i))};
        left.push_back(table.tuple(open));
        right.push_back(table.tuple(r));
    }
    const TypeId a = table.tuple(left);
    const TypeId b = table.tuple(right);
    const std::optional<TypeId> joined = join(table, a, b, context);
    ASSERT_TRUE(joined);
    const auto elements = table.elements(*joined);
    ASSERT_EQ(elements.size(), 100u);
    EXPECT_EQ(table.display(elements[0]), "(integer, uint0)");
    EXPECT_EQ(table.display(elements[99]), "(integer, uint99)");
}

// --- long chains written by a user

using testing::HangGuard;

std::optional<DeclId> decl_named(const TypeContext& context, std::string_view name) {
    for (const Decl& d : context.decls().decls()) {
        if (d.name == name && d.kind != DeclKind::Module) return context.canonical(d.id);
    }
    return std::nullopt;
}

// S0 extends S1 extends ... S<n-1>, the last with a field, open or closed
// into a loop: every walk goes one parent at a time, so the whole chain is
// answered without deep recursion, and a loop ends however long it is
// (short loops and loops just past the first few visited ids included).
TEST(LongChains, ExtendsChainOf10000) {
    const HangGuard guard(120);
    for (const int kLength : {1, 2, 8, 9, 10, 10000})
    for (const bool loop : {false, true}) {
        std::string text = "module long.chain\n";
        for (int k = 0; k < kLength; ++k) {
            text += "struct S" + std::to_string(k);
            if (k + 1 < kLength) text += " extends S" + std::to_string(k + 1);
            else if (loop) text += " extends S0";
            text += k + 1 == kLength ? " { deep: string; }\n" : " {}\n";
        }
        text += "struct Other {}\n";
        const LoadedProgram loaded = load_texts({{"main.vesk", text}});
        const ProgramView view(loaded.program.files);
        const TypeContext context(view, 0);
        const DeclId first = *decl_named(context, "S0");
        const DeclId last = *decl_named(context, "S" + std::to_string(kLength - 1));
        const DeclId other = *decl_named(context, "Other");
        const std::string name = (loop ? "looping, " : "open, ") + std::to_string(kLength);

        const std::vector<DeclId> chain = struct_ancestor_chain(first, context);
        ASSERT_EQ(chain.size(), static_cast<size_t>(kLength)) << name;
        EXPECT_EQ(chain.back(), last) << name;
        EXPECT_EQ(struct_subtyping(first, last, context), SubtypeAnswer::Subtype) << name;
        EXPECT_EQ(struct_subtyping(first, other, context), SubtypeAnswer::NotSubtype) << name;
        // The last struct reaches S0 in a loop, or when it is S0.
        const bool back = loop || kLength == 1;
        EXPECT_EQ(struct_subtyping(last, first, context), back ? SubtypeAnswer::Subtype : SubtypeAnswer::NotSubtype)
            << name;
        EXPECT_EQ(common_struct_ancestor(first, last, context), back ? first : last) << name;
        EXPECT_TRUE(find_struct_field(first, "deep", context)) << name;
        EXPECT_FALSE(find_struct_field(first, "missing", context)) << name;

        TypeTable table;
        const TypeId a = table.named(first, "S0");
        const TypeId b = table.named(last, "S" + std::to_string(kLength - 1));
        const TypeId c = table.named(other, "Other");
        EXPECT_TRUE(is_assignable_to(table, a, b, context)) << name;
        EXPECT_EQ(is_assignable_to(table, b, a, context), back) << name;
        // In the loop S0 is an ancestor of the last struct too, and the nearest.
        EXPECT_EQ(join(table, a, b, context), std::optional<TypeId>(back ? a : b)) << name;
        EXPECT_EQ(join(table, a, c, context), std::nullopt) << name;
    }
}

// T0 = T1, T1 = T2, ... : the conversion stops at the type depth bound and
// answers Unknown (which every relation lets through) instead of following
// 10,000 aliases down the stack; a chain that wraps each step in an
// Optional keeps the levels it reached, Unknown below them. A short chain
// still reaches its type.
TEST(LongChains, AliasChainOf10000) {
    constexpr int kLength = 10000;
    const HangGuard guard(120);
    for (const bool wrapped : {false, true}) {
        std::string text = "module long.alias\n";
        for (int k = 0; k < kLength; ++k) {
            const std::string next = "T" + std::to_string(k + 1);
            text += "type T" + std::to_string(k) + " = ";
            text += k + 1 == kLength ? std::string("int32") : wrapped ? "Optional<" + next + ">" : next;
            text += ";\n";
        }
        text += "type Near = T" + std::to_string(kLength - 2) + ";\n";
        const LoadedProgram loaded = load_texts({{"main.vesk", text}});
        const ProgramView view(loaded.program.files);
        const TypeContext context(view, 0);
        TypeTable table;
        const std::string name = wrapped ? "wrapped" : "plain";
        const TypeId far = infer_type_node(table, *alias_type_node(context.root(), "T0"), context);
        const TypeId near = infer_type_node(table, *alias_type_node(context.root(), "Near"), context);
        EXPECT_EQ(table.display(near), wrapped ? "Optional<int32>" : "int32") << name;
        EXPECT_LE(table.depth(far), kMaxTypeDepth) << name;
        if (!wrapped) {
            EXPECT_EQ(far, table.unknown());
            EXPECT_EQ(join(table, far, near, context), std::optional<TypeId>(near));
        } else {
            EXPECT_TRUE(table.is(far, TypeKind::Optional));
            EXPECT_TRUE(is_ambiguous_inferred(table, far));  // Unknown at the bottom
        }
        EXPECT_TRUE(descriptors_compatible(table, far, far, context)) << name;
        EXPECT_EQ(join(table, far, far, context), std::optional<TypeId>(far)) << name;
        EXPECT_TRUE(is_assignable_to(table, far, far, context)) << name;
    }
}

// The deepest types the table holds: every relation recurses once per
// level and must answer for them.
TEST(LongChains, RelationsAtTheDepthBound) {
    const HangGuard guard(60);
    const LoadedProgram loaded = load_texts({{"main.vesk", "module deep.types\n"}});
    const ProgramView view(loaded.program.files);
    const TypeContext context(view, 0);
    TypeTable table;
    TypeId a = table.integer_literal();
    TypeId b = table.primitive("int32");
    for (uint32_t level = 1; level < kMaxTypeDepth; ++level) {
        const TypeId pa[2] = {a, table.bit()};
        const TypeId pb[2] = {b, table.bit()};
        a = level % 3 == 0 ? table.tuple(pa) : level % 3 == 1 ? table.array(a) : table.optional(a);
        b = level % 3 == 0 ? table.tuple(pb) : level % 3 == 1 ? table.array(b) : table.optional(b);
    }
    ASSERT_EQ(table.depth(a), kMaxTypeDepth);
    EXPECT_TRUE(descriptors_compatible(table, a, b, context));
    EXPECT_TRUE(is_assignable_to(table, a, b, context));
    EXPECT_FALSE(same_name_and_shape(table, a, b));
    EXPECT_TRUE(is_ambiguous_inferred(table, a));
    EXPECT_FALSE(is_ambiguous_inferred(table, b));
    EXPECT_EQ(join(table, a, b, context), std::optional<TypeId>(b));
    EXPECT_EQ(join(table, b, a, context), std::optional<TypeId>(b));
}

}  // namespace
}  // namespace vesk::core::types
