#pragma once
// Literal widths and unannotated bindings, fixed by unification.
//
// Bottom-up inference cannot tell which width `5` takes, nor what a `let`
// holding a literal is: that depends on later uses. For every body of a
// file (constant initialisers, enum member values, function and transform
// bodies, local protocol statements) the generator builds a term per
// expression, with variables for the undecided parts, unifies the terms with
// the types the program declares, and records each expression whose term
// came out fully concrete. The solver never reports: a failed unification
// gives a fresh variable so generation goes on, a failed expectation leaves
// its variable unbound, and an unbound variable keeps its expression out of
// the solution (inference then applies its own rules to it).
//
// Representation: a body's terms live in one arena (`SolveTy` is an index),
// variables are dense indices with one constraint byte each, and bindings are
// a vector by variable id. Resolving a variable compresses the chain of
// variable-to-variable bindings it walked, so long chains of `a + b + ...`
// stay linear. Every walk over terms is bounded in depth and in steps: a
// term deeper than a type can be, or a walk that would take more steps than
// any real type has parts, fails like a mismatch instead of exhausting the
// stack or the clock.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/node_ptr.h"
#include "core/types/context.h"
#include "core/types/descriptor.h"
#include "core/types/infer.h"
#include "syntax/syntax_tree.h"

namespace vesk::core::types {

enum class Constraint : uint8_t {
    Unconstrained = 0,
    Numeric = 1,
    Integer = 2,
    Signed = 3,
    SignedInteger = 4,
    Float = 5,
};

// Whether a type meets the constraint: only primitives meet any but
// Unconstrained; the bare `int` / `uint` and the literal types meet none.
bool satisfied_by(Constraint c, const TypeTable& table, TypeId t);
// The constraint both may take; none when they conflict.
std::optional<Constraint> meet(Constraint a, Constraint b);

enum class TermKind : uint8_t { Var, Concrete, Array, Optional, Tuple };

// A term of one body: an index into its substitution's arena.
struct SolveTy {
    uint32_t index = 0;
    friend bool operator==(SolveTy, SolveTy) = default;
};

enum class SolveError : uint8_t { Mismatch, ConstraintViolation, ConstraintConflict, Occurs };

// A term, or why there is none.
struct SolveResult {
    SolveTy ty;
    std::optional<SolveError> error;
    bool ok() const { return !error; }
};

// Walks over terms stop past this depth (no type is deeper) ...
inline constexpr uint32_t kMaxTermDepth = kMaxTypeDepth;
// ... or after this many steps of one operation (a body can build terms that
// share parts, whose unfolding grows exponentially).
inline constexpr uint32_t kMaxTermSteps = 1u << 16;

class Subst {
public:
    Subst(TypeTable& table, const TypeContext& context);

    // Forgets every term and variable, keeping the memory for the next body.
    void reset();

    // --- building terms
    SolveTy fresh(Constraint c);
    SolveTy concrete(TypeId t);
    SolveTy array(SolveTy element);
    SolveTy optional(SolveTy inner);
    SolveTy tuple(std::span<const SolveTy> elements);

    TermKind kind(SolveTy t) const { return nodes_[t.index].kind; }
    uint32_t var_id(SolveTy t) const { return nodes_[t.index].a; }        // Var
    TypeId type(SolveTy t) const { return TypeId{nodes_[t.index].a}; }  // Concrete
    SolveTy inner(SolveTy t) const { return SolveTy{nodes_[t.index].a}; }  // Array, Optional
    size_t tuple_size(SolveTy t) const { return nodes_[t.index].b; }
    SolveTy tuple_element(SolveTy t, size_t i) const { return kids_[nodes_[t.index].a + i]; }
    Constraint constraint(uint32_t var) const { return constraints_[var]; }
    size_t var_count() const { return constraints_.size(); }
    std::optional<SolveTy> binding(uint32_t var) const;

    // --- the operations
    // A bound variable followed to what it stands for; structure untouched.
    SolveTy resolve_shallow(SolveTy t);
    // Every bound variable replaced, component by component.
    SolveTy resolve(SolveTy t);
    bool occurs(uint32_t var, SolveTy t);
    SolveResult bind(uint32_t var, SolveTy t);
    SolveResult unify(SolveTy a, SolveTy b);
    // The directed form: may a value of `actual` stand where `expected` is wanted.
    std::optional<SolveError> enforce_expectation(SolveTy actual, SolveTy expected);
    // Same variant and equal ids, descriptors or components (no resolving).
    bool equal(SolveTy a, SolveTy b) const;

    // The type the term stands for under the current bindings; none while
    // any part is an unbound variable or Unknown. Remembers its answers per
    // term until `reset`, so call it only once the bindings are final.
    std::optional<TypeId> to_concrete(SolveTy t);

    TypeTable& table() { return table_; }

private:
    struct Node {
        TermKind kind;
        uint32_t a;  // Var: id; Concrete: type id; Array/Optional: inner term; Tuple: first kid
        uint32_t b;  // Tuple: element count
    };
    struct Walk {
        uint32_t steps = 0;
        bool step(uint32_t depth) { return ++steps <= kMaxTermSteps && depth <= kMaxTermDepth; }
    };
    SolveTy push(Node n);
    SolveTy resolve_in(SolveTy t, uint32_t depth, Walk& walk);
    bool occurs_in(uint32_t var, SolveTy t, uint32_t depth, Walk& walk);
    SolveResult bind_in(uint32_t var, SolveTy t, Walk& walk);
    SolveResult unify_in(SolveTy a, SolveTy b, uint32_t depth, Walk& walk);
    std::optional<SolveError> enforce_in(SolveTy actual, SolveTy expected, uint32_t depth, Walk& walk);
    bool equal_in(SolveTy a, SolveTy b, uint32_t depth, Walk& walk) const;
    std::optional<TypeId> to_concrete_in(SolveTy t, uint32_t depth);
    std::optional<SolveError> enforce_concrete(TypeId actual, TypeId expected);

    TypeTable& table_;
    const TypeContext& context_;
    std::vector<Node> nodes_;
    std::vector<SolveTy> kids_;              // tuple elements, by Node::a
    std::vector<Constraint> constraints_;    // by variable id
    std::vector<uint32_t> var_nodes_;        // by variable id: its Var term
    std::vector<uint32_t> bindings_;         // by variable id: bound term + 1, 0 when unbound
    std::vector<SolveTy> scratch_;           // tuple answers under construction
    std::vector<uint32_t> concrete_memo_;    // by term: 0 unknown yet, 1 none, type id + 2
    SolveTy unknown_;
};

// One file's solved expression types: node index -> type, with the table
// the types live in.
using Solution = SolvedTypes;

// Generates the terms of one body at a time and records them.
class Generator {
public:
    // `inference` types what generation takes from bottom-up rules; its
    // table is where solved types live. It must not yet see a solution for
    // its file.
    explicit Generator(Inference& inference);

    // Solves one body (absent: nothing) against its expected type node and
    // keeps what came out concrete.
    void solve_body(const std::optional<syntax::SyntaxNode>& body, const std::optional<syntax::SyntaxNode>& expected);
    // Everything the bodies solved so far, as the solution's entries.
    void collect(Solution& solution);

    SolveTy generate(const syntax::SyntaxNode& expr);
    SolveTy gen_or_unknown(const std::optional<syntax::SyntaxNode>& expr);
    SolveTy fresh(Constraint c) { return subst_.fresh(c); }
    SolveTy unify(SolveTy a, SolveTy b);
    void enforce(SolveTy actual, SolveTy expected);
    SolveTy element_of(SolveTy t);
    void bind_pattern(const syntax::SyntaxNode& pattern, SolveTy t);
    SolveTy lift_descriptor(TypeId t);
    bool is_bit(SolveTy t);

    Subst& subst() { return subst_; }
    // Scratch for walking nested protocol statements.
    std::vector<syntax::SyntaxNode>& statement_stack() { return statement_stack_; }
    // Expressions generated past the depth bound (for tests and benchmarks).
    uint64_t cuts() const { return cuts_; }

private:
    struct Rules;
    SolveTy generate_at(const syntax::SyntaxNode& expr, uint32_t depth);
    SolveTy gen_or_unknown_at(const std::optional<syntax::SyntaxNode>& expr, uint32_t depth);
    SolveTy lift_in(TypeId t, uint32_t& budget);
    SolveTy lift_type_node(const std::optional<syntax::SyntaxNode>& type);
    SolveTy lifted_inference(const syntax::SyntaxNode& expr);
    // One operation of a chain: its node, right operand and operator (the
    // left operand matters only for the innermost).
    struct BinaryLink {
        syntax::SyntaxNode node;
        std::optional<syntax::SyntaxNode> lhs, rhs;
        std::optional<syntax::SyntaxKind> op;
        bool right_shift = false;
    };
    BinaryLink binary_link(const syntax::SyntaxNode& binary);
    SolveTy generate_binary(const syntax::SyntaxNode& binary, uint32_t depth);
    void constrain_left_operand(syntax::SyntaxKind op, bool right_shift, SolveTy left);
    SolveTy generate_call(const syntax::SyntaxNode& call, uint32_t depth);
    SolveTy generate_struct_literal(const syntax::SyntaxNode& literal, uint32_t depth);
    SolveTy generate_block(const syntax::SyntaxNode& block, uint32_t depth);
    SolveTy generate_comprehension(const syntax::SyntaxNode& comprehension, uint32_t depth);
    SolveTy generate_fold(const syntax::SyntaxNode& fold, uint32_t depth);
    // A let-like value: the initializer enforced against the written type
    // when there is one (then the written type is the value's term).
    SolveTy annotated_value(SolveTy value, const std::optional<syntax::SyntaxNode>& type);
    void set_local(DeclId id, SolveTy t);
    std::optional<SolveTy> local(DeclId id) const;
    void reset_body();

    Inference& inference_;
    Subst subst_;
    // Local environment: declaration id -> term + 1 (0: none), sized to the
    // file's table once; `touched_` lists what to clear after each body, so
    // a body pays for its own bindings only.
    std::vector<uint32_t> env_;
    std::vector<uint32_t> touched_;
    // Each generated expression (node index) with its term, for this body.
    std::vector<std::pair<uint32_t, SolveTy>> records_;
    // What the bodies solved: node index -> type id + 1 (0: nothing). A
    // later body's answer for a node replaces an earlier one.
    std::vector<uint32_t> solved_;
    std::vector<uint32_t> solved_nodes_;  // the nodes with a slot set, in the order first set
    // Scratch stack: parameter terms of the calls being generated, elements
    // of tuples being built.
    std::vector<SolveTy> params_;
    std::vector<std::pair<syntax::SyntaxNode, SolveTy>> pattern_stack_;
    std::vector<BinaryLink> spine_;  // operator chains being generated
    std::vector<syntax::SyntaxNode> statement_stack_;
    bool primed_ = false;
    uint64_t cuts_ = 0;
};

// Generation recurses along the expression tree to this depth; a deeper
// expression takes its lifted bottom-up type. The parser nests brackets at
// most 256 deep and operator chains are walked with a loop, so only
// pathological mixes reach it.
inline constexpr uint32_t kMaxGenerateDepth = 256;

// Every body of the analysed file, in declaration order. The inference must
// be the file's, built before the file has a solution.
Solution solve_file(Inference& inference);
// The statements of a local protocol, each expression a body of its own.
void solve_local_stmt(const syntax::SyntaxNode& statement, Generator& generator);

}  // namespace vesk::core::types
