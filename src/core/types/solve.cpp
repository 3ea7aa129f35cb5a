/*
 * Infers a type for each expression in a file's bodies. It builds type terms in a Subst: variables
 * with numeric constraints, concrete table types, arrays, optionals and tuples. Terms are unified
 * or checked one-way while each expression is walked, then read back as concrete types. solve_file
 * hands each constant, function and transform body, enum member value and local protocol
 * expression to Generator::solve_body, which resets per-body state, generates a term, enforces the
 * declared type and stores each recorded node's answer. Where the rules stop (member access,
 * calls, casts, excess depth), the bottom-up Inference answers and its TypeId is lifted into
 * terms. After every body, collect sorts the answers into the Solution, and the inference's table
 * moves into it last.
 */
#include "core/types/solve.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/fatal.h"
#include "core/types/assign.h"
#include "core/types/convert.h"
#include "core/types/subtype.h"
#include "syntax/ast/ast.h"

namespace vesk::core::types {

namespace {

using syntax::SyntaxKind;
using syntax::SyntaxNode;
namespace ast = syntax::ast;

// `prefix` followed by at least one character, all decimal digits.
bool is_sized(std::string_view name, std::string_view prefix) {
    // Rejects the bare prefix and any non-digit tail. For example, "int" alone fails the size
    // test, "int32" passes, and "interval" fails at its first non-digit character.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Counts only children that cast to ast::Expr, so n skips tokens and other node kinds. Gives
// nullopt when fewer than n + 1 expressions exist.
std::optional<SyntaxNode> nth_expr(const SyntaxNode& node, size_t n) {
    auto e = ast::support::nth_child<ast::Expr>(node, n);
    if (!e) return std::nullopt;
    return e->syntax();
}

std::optional<SyntaxNode> first_expr(const SyntaxNode& node) { return nth_expr(node, 0); }

// Unwraps the typed child back to a plain SyntaxNode, as nth_expr does, so callers can pass it
// straight to lift_type_node or annotated_value as an optional.
std::optional<SyntaxNode> type_child(const SyntaxNode& node) {
    auto t = ast::support::child<ast::Type>(node);
    if (!t) return std::nullopt;
    return t->syntax();
}

std::optional<SyntaxNode> let_pattern_child(const SyntaxNode& node) {
    auto p = ast::support::child<ast::LetPattern>(node);
    if (!p) return std::nullopt;
    return p->syntax();
}

// These six operators give a bit result in generate_binary. constrain_left_operand asks Numeric
// only of the four orderings, leaving == and != unconstrained.
bool is_comparison(SyntaxKind k) {
    return k == SyntaxKind::EqEq || k == SyntaxKind::Neq || k == SyntaxKind::Lt || k == SyntaxKind::Gt ||
           k == SyntaxKind::Le || k == SyntaxKind::Ge;
}

// Term, kid and variable indices are uint32_t, so the process stops rather than let a size wrap.
// Refusing UINT32_MAX itself also leaves room for the index + 1 encoding that bindings_ and env_
// store.
uint32_t checked_count(size_t size) {
    if (size >= UINT32_MAX) stop_process("a solved body holds at most 2^32 type variables and terms");
    return static_cast<uint32_t>(size);
}

}  // namespace

// --- constraints

bool satisfied_by(Constraint c, const TypeTable& table, TypeId t) {
    // Beyond Unconstrained, only primitives named int<digits>, uint<digits>, float32 or float64
    // can qualify. For example, uint8 meets Numeric and Integer but not Signed, while float32
    // meets Numeric, Signed and Float.
    if (c == Constraint::Unconstrained) return true;
    if (!table.is(t, TypeKind::Primitive)) return false;
    const std::string_view name = table.text(t);
    const bool signed_int = is_sized(name, "int");
    const bool unsigned_int = is_sized(name, "uint");
    const bool floating = name == "float32" || name == "float64";
    switch (c) {
        case Constraint::Unconstrained:
            return true;
        case Constraint::Numeric:
            return signed_int || unsigned_int || floating;
        case Constraint::Integer:
            return signed_int || unsigned_int;
        case Constraint::Signed:
            return signed_int || floating;
        case Constraint::SignedInteger:
            return signed_int;
        case Constraint::Float:
            return floating;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

// Gives the constraint a type must meet to satisfy both inputs, or nullopt when none can. For
// example, Integer with Signed gives SignedInteger, and Float with Integer has no answer.
std::optional<Constraint> meet(Constraint a, Constraint b) {
    using C = Constraint;
    if (a == C::Unconstrained || a == C::Numeric) return b;
    if (b == C::Unconstrained || b == C::Numeric) return a;
    if (a == b) return a;
    // What is left are two different ones of Integer, Signed, SignedInteger, Float.
    const bool has_float = a == C::Float || b == C::Float;
    const bool has_signed = a == C::Signed || b == C::Signed;
    // Floats count as signed, so Signed narrows to Float. No integer constraint can hold for a
    // float.
    if (has_float) {
        if (has_signed) return C::Float;
        return std::nullopt;  // Float with Integer or SignedInteger
    }
    return C::SignedInteger;  // Integer, Signed and SignedInteger meet there
}

// --- the substitution

Subst::Subst(TypeTable& table, const TypeContext& context) : table_(table), context_(context) { reset(); }

// Per-body state is dropped wholesale, so SolveTy values from an earlier body must not be reused.
// The Unknown node is pushed first and so is node 0; concrete() returns it for every unknown
// TypeId instead of pushing copies.
void Subst::reset() {
    nodes_.clear();
    kids_.clear();
    constraints_.clear();
    var_nodes_.clear();
    bindings_.clear();
    scratch_.clear();
    concrete_memo_.clear();
    unknown_ = push(Node{TermKind::Concrete, table_.unknown().value, 0});
}

// Nodes are append-only: a SolveTy is just an index into nodes_, and it stays valid until reset.
SolveTy Subst::push(Node n) {
    const uint32_t index = checked_count(nodes_.size());
    nodes_.push_back(n);
    return SolveTy{index};
}

// A variable gets its constraint and an empty binding slot. 0 means unbound, and a bound slot
// holds the target node index + 1. var_nodes_ maps the variable back to its own node so bind_in
// can return it as a term. Each call makes a new variable.
SolveTy Subst::fresh(Constraint c) {
    const uint32_t id = checked_count(constraints_.size());
    constraints_.push_back(c);
    bindings_.push_back(0);
    const SolveTy t = push(Node{TermKind::Var, id, 0});
    var_nodes_.push_back(t.index);
    return t;
}

SolveTy Subst::concrete(TypeId t) {
    if (table_.is_unknown(t)) return unknown_;
    return push(Node{TermKind::Concrete, t.value, 0});
}

SolveTy Subst::array(SolveTy element) { return push(Node{TermKind::Array, element.index, 0}); }

SolveTy Subst::optional(SolveTy inner) { return push(Node{TermKind::Optional, inner.index, 0}); }

// The elements are copied into kids_ as one contiguous run, and the node keeps the run's start and
// length. For example, a pair pushed when kids_ holds 5 entries gets first 5 and count 2.
SolveTy Subst::tuple(std::span<const SolveTy> elements) {
    const uint32_t first = checked_count(kids_.size());
    // `elements` may view `scratch_`, never `kids_`.
    kids_.insert(kids_.end(), elements.begin(), elements.end());
    return push(Node{TermKind::Tuple, first, checked_count(elements.size())});
}

// Undoes the + 1 encoding; the caller must pass an id fresh() handed out in this body.
std::optional<SolveTy> Subst::binding(uint32_t var) const {
    if (bindings_[var] == 0) return std::nullopt;
    return SolveTy{bindings_[var] - 1};
}

SolveTy Subst::resolve_shallow(SolveTy t) {
    // Follow the chain, then point every variable on it at the end, so the
    // next walk from any of them takes one step.
    SolveTy end = t;
    while (kind(end) == TermKind::Var && bindings_[var_id(end)] != 0) end = SolveTy{bindings_[var_id(end)] - 1};
    // This second pass compresses the path. For v1 -> v2 -> int32, the first loop finds int32, and
    // this loop rewrites both v1 and v2 to point at it. An unbound variable at the end is returned
    // as it is.
    SolveTy at = t;
    while (kind(at) == TermKind::Var && bindings_[var_id(at)] != 0) {
        const uint32_t var = var_id(at);
        at = SolveTy{bindings_[var] - 1};
        bindings_[var] = end.index + 1;
    }
    return end;
}

// Rebuilds t with every bound variable replaced, as deep as the Walk allows, while unbound
// variables stay. New array, optional and tuple nodes are pushed even when nothing changed.
SolveTy Subst::resolve(SolveTy t) {
    Walk walk;
    return resolve_in(t, 0, walk);
}

SolveTy Subst::resolve_in(SolveTy t, uint32_t depth, Walk& walk) {
    t = resolve_shallow(t);
    // A refused step turns the whole remaining sub-term into Unknown rather than giving a partial
    // answer.
    if (!walk.step(depth)) return unknown_;
    switch (kind(t)) {
        case TermKind::Var:
        case TermKind::Concrete:
            return t;
        case TermKind::Array:
            return array(resolve_in(inner(t), depth + 1, walk));
        case TermKind::Optional:
            return optional(resolve_in(inner(t), depth + 1, walk));
        case TermKind::Tuple: {
            // Nested tuples share scratch_, so each level gathers its elements above its own mark
            // and trims back to it afterwards.
            const size_t mark = scratch_.size();
            for (size_t i = 0; i < tuple_size(t); ++i) {
                const SolveTy e = resolve_in(tuple_element(t, i), depth + 1, walk);
                scratch_.push_back(e);
            }
            // `tuple` copies into `kids_`, so the answers may stay where they are.
            const SolveTy out = tuple(std::span<const SolveTy>(scratch_.data() + mark, scratch_.size() - mark));
            scratch_.resize(mark);
            return out;
        }
    }
    return t;
}

bool Subst::occurs(uint32_t var, SolveTy t) {
    Walk walk;
    return occurs_in(var, t, 0, walk);
}

bool Subst::occurs_in(uint32_t var, SolveTy t, uint32_t depth, Walk& walk) {
    // A walk too long to finish answers as if the variable occurred: the
    // binding is refused, which only leaves a type undecided.
    if (!walk.step(depth)) return true;
    // Resolving first lets the check see through a bound variable into the structure it stands
    // for.
    t = resolve_shallow(t);
    switch (kind(t)) {
        case TermKind::Var:
            return var_id(t) == var;
        case TermKind::Concrete:
            return false;
        case TermKind::Array:
        case TermKind::Optional:
            return occurs_in(var, inner(t), depth + 1, walk);
        case TermKind::Tuple:
            for (size_t i = 0; i < tuple_size(t); ++i) {
                if (occurs_in(var, tuple_element(t, i), depth + 1, walk)) return true;
            }
            return false;
    }
    return false;
}

SolveResult Subst::bind(uint32_t var, SolveTy t) {
    Walk walk;
    return bind_in(var, t, walk);
}

SolveResult Subst::bind_in(uint32_t var, SolveTy t, Walk& walk) {
    // The variable's own node is what callers get back when no binding is made.
    const SolveTy self{var_nodes_[var]};
    // Binding a variable to itself would make resolve_shallow loop forever, so it is a no-op. A
    // longer chain leading back to var is caught by occurs_in, which resolves t before comparing.
    if (kind(t) == TermKind::Var && var_id(t) == var) return SolveResult{self, std::nullopt};
    // Binding x to array(x), for example, would make an infinite term; the variable stays unbound
    // instead.
    if (occurs_in(var, t, 0, walk)) return SolveResult{self, SolveError::Occurs};
    // No constraint check is made here: unify_in and enforce_in check the variable's constraint
    // before they call.
    bindings_[var] = t.index + 1;
    return SolveResult{t, std::nullopt};
}

SolveResult Subst::unify(SolveTy a, SolveTy b) {
    Walk walk;
    return unify_in(a, b, 0, walk);
}

SolveResult Subst::unify_in(SolveTy a, SolveTy b, uint32_t depth, Walk& walk) {
    // Every error result carries a, so callers still hold some term after a failure.
    const SolveResult mismatch{a, SolveError::Mismatch};
    if (!walk.step(depth)) return mismatch;
    a = resolve_shallow(a);
    b = resolve_shallow(b);
    const TermKind ka = kind(a);
    const TermKind kb = kind(b);
    // Two distinct variables are both bound to a fresh variable with the meet of their
    // constraints. For example, an Integer literal unified with a Signed variable (from unary
    // minus) leaves both pointing at a SignedInteger variable.
    if (ka == TermKind::Var && kb == TermKind::Var) {
        const uint32_t x = var_id(a);
        const uint32_t y = var_id(b);
        if (x == y) return SolveResult{a, std::nullopt};
        const std::optional<Constraint> both = meet(constraints_[x], constraints_[y]);
        // On a conflict neither variable is bound.
        if (!both) return SolveResult{a, SolveError::ConstraintConflict};
        const SolveTy z = fresh(*both);
        bindings_[x] = z.index + 1;
        bindings_[y] = z.index + 1;
        return SolveResult{z, std::nullopt};
    }
    if (ka == TermKind::Var || kb == TermKind::Var) {
        const SolveTy v = ka == TermKind::Var ? a : b;
        const SolveTy other = ka == TermKind::Var ? b : a;
        const uint32_t x = var_id(v);
        if (kind(other) == TermKind::Concrete) {
            const TypeId c = type(other);
            // Unknown never binds. The variable stays open for a more telling term later, and the
            // unification still succeeds.
            if (table_.is_unknown(c)) return SolveResult{v, std::nullopt};
            if (!satisfied_by(constraints_[x], table_, c)) return SolveResult{v, SolveError::ConstraintViolation};
            bindings_[x] = other.index + 1;
            return SolveResult{other, std::nullopt};
        }
        // Only primitives satisfy a constraint other than Unconstrained. A constrained variable
        // against an array, optional or tuple therefore fails outright.
        if (constraints_[x] != Constraint::Unconstrained) return mismatch;
        return bind_in(x, other, walk);
    }
    // Two concrete types go to join with the context, and its result becomes a new concrete term.
    // When join gives nothing, the result is a mismatch.
    if (ka == TermKind::Concrete && kb == TermKind::Concrete) {
        const std::optional<TypeId> joined = join(table_, type(a), type(b), context_);
        if (!joined) return mismatch;
        return SolveResult{concrete(*joined), std::nullopt};
    }
    if (ka != kb) return mismatch;  // a concrete type and a structure, or two structures
    switch (ka) {
        case TermKind::Array:
        case TermKind::Optional: {
            const SolveResult in = unify_in(inner(a), inner(b), depth + 1, walk);
            if (!in.ok()) return in;
            // A new array or optional node is pushed around the unified inner term.
            return SolveResult{ka == TermKind::Array ? array(in.ty) : optional(in.ty), std::nullopt};
        }
        case TermKind::Tuple: {
            const size_t n = tuple_size(a);
            if (n != tuple_size(b)) return mismatch;
            const size_t mark = scratch_.size();
            for (size_t i = 0; i < n; ++i) {
                const SolveResult e = unify_in(tuple_element(a, i), tuple_element(b, i), depth + 1, walk);
                // The first failing element's error is returned and the gathered results dropped.
                // Bindings made while unifying earlier elements stay in place.
                if (!e.ok()) {
                    scratch_.resize(mark);
                    return e;
                }
                scratch_.push_back(e.ty);
            }
            const SolveTy out = tuple(std::span<const SolveTy>(scratch_.data() + mark, scratch_.size() - mark));
            scratch_.resize(mark);
            return SolveResult{out, std::nullopt};
        }
        case TermKind::Var:
        case TermKind::Concrete:
            break;
    }
    return mismatch;
}

// Unlike unify, this check is one-way: actual must fit expected, and only variables on the actual
// side are bound.
std::optional<SolveError> Subst::enforce_expectation(SolveTy actual, SolveTy expected) {
    Walk walk;
    return enforce_in(actual, expected, 0, walk);
}

std::optional<SolveError> Subst::enforce_concrete(TypeId actual, TypeId expected) {
    // An identical name and shape passes at once. Two named types with declarations pass only if
    // struct_subtyping answers Subtype; everything else is left to descriptors_compatible.
    if (same_name_and_shape(table_, actual, expected)) return std::nullopt;
    const std::optional<DeclId> da = table_.decl(actual);
    const std::optional<DeclId> de = table_.decl(expected);
    if (table_.is(actual, TypeKind::Named) && table_.is(expected, TypeKind::Named) && da && de) {
        if (struct_subtyping(*da, *de, context_) == SubtypeAnswer::Subtype) return std::nullopt;
        return SolveError::Mismatch;
    }
    if (descriptors_compatible(table_, actual, expected, context_)) return std::nullopt;
    return SolveError::Mismatch;
}

std::optional<SolveError> Subst::enforce_in(SolveTy actual, SolveTy expected, uint32_t depth, Walk& walk) {
    if (!walk.step(depth)) return SolveError::Mismatch;
    actual = resolve_shallow(actual);
    expected = resolve_shallow(expected);
    const TermKind ka = kind(actual);
    const TermKind ke = kind(expected);
    // An expected side that is still a variable cannot be checked one-way, so it counts as a
    // mismatch and nothing is bound.
    if (ke == TermKind::Var) return SolveError::Mismatch;
    if (ke == TermKind::Concrete) {
        const TypeId e = type(expected);
        if (ka == TermKind::Var) {
            // An Unknown expectation accepts the variable without binding it.
            if (table_.is_unknown(e)) return std::nullopt;
            const uint32_t x = var_id(actual);
            if (!satisfied_by(constraints_[x], table_, e)) return SolveError::ConstraintViolation;
            // The variable takes the expected type itself. For example, an Integer literal checked
            // against int8 becomes int8.
            return bind_in(x, expected, walk).error;
        }
        if (ka == TermKind::Concrete) return enforce_concrete(type(actual), e);
        return SolveError::Mismatch;
    }
    if (ka == TermKind::Var) {
        const uint32_t x = var_id(actual);
        // Only an unconstrained variable may stand for an expected array, optional or tuple.
        if (constraints_[x] != Constraint::Unconstrained) return SolveError::Mismatch;
        return bind_in(x, expected, walk).error;
    }
    if (ka != ke) return SolveError::Mismatch;
    switch (ke) {
        case TermKind::Array:
        case TermKind::Optional:
            // Inner terms are checked in the same direction. An array of a subtype therefore
            // passes where an array of its supertype is expected, if enforce_concrete accepts the
            // elements.
            return enforce_in(inner(actual), inner(expected), depth + 1, walk);
        case TermKind::Tuple: {
            const size_t n = tuple_size(actual);
            if (n != tuple_size(expected)) return SolveError::Mismatch;
            for (size_t i = 0; i < n; ++i) {
                // Elements are checked left to right, and the first failure is returned.
                if (auto error = enforce_in(tuple_element(actual, i), tuple_element(expected, i), depth + 1, walk)) {
                    return error;
                }
            }
            return std::nullopt;
        }
        case TermKind::Var:
        case TermKind::Concrete:
            break;
    }
    return SolveError::Mismatch;
}

bool Subst::equal(SolveTy a, SolveTy b) const {
    Walk walk;
    return equal_in(a, b, 0, walk);
}

bool Subst::equal_in(SolveTy a, SolveTy b, uint32_t depth, Walk& walk) const {
    // The same node is equal at once. Otherwise the comparison is structural and resolves no
    // bindings (the method is const), so a variable bound to int32 does not equal a concrete int32
    // term.
    if (a == b) return true;
    if (!walk.step(depth)) return false;
    const TermKind k = kind(a);
    if (k != kind(b)) return false;
    switch (k) {
        case TermKind::Var:
            return var_id(a) == var_id(b);
        case TermKind::Concrete:
            return type(a) == type(b);
        case TermKind::Array:
        case TermKind::Optional:
            return equal_in(inner(a), inner(b), depth + 1, walk);
        case TermKind::Tuple:
            if (tuple_size(a) != tuple_size(b)) return false;
            for (size_t i = 0; i < tuple_size(a); ++i) {
                if (!equal_in(tuple_element(a, i), tuple_element(b, i), depth + 1, walk)) return false;
            }
            return true;
    }
    return false;
}

std::optional<TypeId> Subst::to_concrete(SolveTy t) {
    // The memo grows to cover nodes pushed since the last call. In each slot, 0 means not yet
    // computed, 1 means no concrete answer, and v + 2 means TypeId v.
    if (concrete_memo_.size() < nodes_.size()) concrete_memo_.resize(nodes_.size(), 0);
    return to_concrete_in(t, 0);
}

std::optional<TypeId> Subst::to_concrete_in(SolveTy t, uint32_t depth) {
    // Terms share parts; the answer per term is remembered, so the work is
    // linear in the number of terms however they nest.
    if (depth > kMaxTermDepth) return std::nullopt;
    t = resolve_shallow(t);
    if (t.index < concrete_memo_.size() && concrete_memo_[t.index] != 0) {
        const uint32_t m = concrete_memo_[t.index];
        if (m == 1) return std::nullopt;
        return TypeId{m - 2};
    }
    std::optional<TypeId> out;
    switch (kind(t)) {
        case TermKind::Var:
            // An unbound variable has no concrete type, even if it carries a constraint such as
            // Integer.
            break;
        case TermKind::Concrete:
            if (!table_.is_unknown(type(t))) out = type(t);
            break;
        case TermKind::Array:
        case TermKind::Optional: {
            const std::optional<TypeId> in = to_concrete_in(inner(t), depth + 1);
            if (in) out = kind(t) == TermKind::Array ? table_.array(*in) : table_.optional(*in);
            break;
        }
        case TermKind::Tuple: {
            std::vector<TypeId> elements;
            elements.reserve(tuple_size(t));
            bool complete = true;
            // Stops at the first undecided element, since a tuple with any undecided element has
            // no concrete type.
            for (size_t i = 0; i < tuple_size(t) && complete; ++i) {
                const std::optional<TypeId> e = to_concrete_in(tuple_element(t, i), depth + 1);
                if (e) elements.push_back(*e);
                else complete = false;
            }
            if (complete) out = table_.tuple(elements);
            break;
        }
    }
    // A type too deep for the table comes back Unknown: that is no answer either.
    if (out && table_.is_unknown(*out)) out.reset();
    // The answer is stored under the resolved node's index, not under the bound variable's. The
    // variable resolves to that node again next time.
    if (t.index < concrete_memo_.size()) concrete_memo_[t.index] = out ? out->value + 2 : 1;
    return out;
}

// --- generation

Generator::Generator(Inference& inference)
    : inference_(inference), subst_(inference.table(), inference.context()) {
    // One slot per declaration: 0 means no local term in this body, and otherwise the slot holds
    // term index + 1.
    env_.assign(inference.context().decls().size(), 0);
}

void Generator::reset_body() {
    subst_.reset();
    // Only slots set during the last body are cleared, through touched_, rather than the whole
    // env_.
    for (uint32_t id : touched_) env_[id] = 0;
    touched_.clear();
    records_.clear();
    params_.clear();
    pattern_stack_.clear();
    spine_.clear();
}

void Generator::set_local(DeclId id, SolveTy t) {
    // Grows env_ for ids beyond the declaration count at construction.
    if (id.value >= env_.size()) env_.resize(id.value + 1u, 0);
    // Only the first binding of an id is logged, so touched_ holds each id once however often it
    // is rebound.
    if (env_[id.value] == 0) touched_.push_back(id.value);
    env_[id.value] = t.index + 1;
}

std::optional<SolveTy> Generator::local(DeclId id) const {
    if (id.value >= env_.size() || env_[id.value] == 0) return std::nullopt;
    return SolveTy{env_[id.value] - 1};
}

// An absent body is skipped without resetting anything. A present one starts from an empty
// substitution and empty locals.
void Generator::solve_body(const std::optional<SyntaxNode>& body, const std::optional<SyntaxNode>& expected) {
    if (!body) return;
    reset_body();
    const SolveTy t = generate(*body);
    // The declared type is enforced after the whole body is generated, so it narrows the result
    // term and, through shared variables, the recorded sub-terms.
    if (expected) enforce(t, lift_type_node(expected));
    // Each record is read back only now, after all unification. For example, a literal recorded
    // early as an Integer variable reports the int8 that a later expectation bound it to.
    for (const auto& [node, term] : records_) {
        // A node with no concrete answer here keeps whatever an earlier body stored for it, since
        // solved_ is not cleared between bodies.
        if (const std::optional<TypeId> solved = subst_.to_concrete(term)) {
            // A node recorded twice keeps its last concrete answer.
            if (node >= solved_.size()) solved_.resize(node + 1u, 0u);
            if (solved_[node] == 0) solved_nodes_.push_back(node);
            solved_[node] = solved->value + 1u;
        }
    }
}

void Generator::collect(Solution& solution) {
    // Only the nodes solved are visited (the slots span the whole tree).
    std::sort(solved_nodes_.begin(), solved_nodes_.end());
    solution.types.clear();
    solution.types.reserve(solved_nodes_.size());
    for (const uint32_t node : solved_nodes_) solution.types.push_back(SolvedTypes::Entry{node, TypeId{solved_[node] - 1}});
}

SolveTy Generator::unify(SolveTy a, SolveTy b) {
    // Failures are not reported. The caller gets a fresh unconstrained variable in place of a
    // result, and many callers ignore the return value entirely.
    const SolveResult r = subst_.unify(a, b);
    if (r.ok()) return r.ty;
    return subst_.fresh(Constraint::Unconstrained);
}

// The error is dropped, but any binding made before the failure stands.
void Generator::enforce(SolveTy actual, SolveTy expected) { (void)subst_.enforce_expectation(actual, expected); }

SolveTy Generator::element_of(SolveTy t) {
    // An array's element or an optional's value. Anything else, including a still-unbound
    // variable, gives a fresh unconstrained variable not linked to t.
    const SolveTy r = subst_.resolve_shallow(t);
    const TermKind k = subst_.kind(r);
    if (k == TermKind::Array || k == TermKind::Optional) return subst_.inner(r);
    return subst_.fresh(Constraint::Unconstrained);
}

bool Generator::is_bit(SolveTy t) {
    const SolveTy r = subst_.resolve_shallow(t);
    // True only once t has resolved to a concrete bit type; an unbound variable is not bit.
    return subst_.kind(r) == TermKind::Concrete && is_bit_descriptor(subst_.table(), subst_.type(r));
}

SolveTy Generator::lift_descriptor(TypeId t) {
    // Types share parts (an alias of a tuple of aliases ...); lifting unfolds
    // them, so the unfolding is capped like every other walk.
    uint32_t budget = kMaxTermSteps;
    return lift_in(t, budget);
}

SolveTy Generator::lift_in(TypeId t, uint32_t& budget) {
    TypeTable& table = subst_.table();
    // Running out of budget lifts the rest as Unknown. The budget is shared by the whole type, not
    // kept per branch.
    if (budget == 0) return subst_.concrete(table.unknown());
    --budget;
    switch (table.kind(t)) {
        case TypeKind::Primitive:
            // Literal types become fresh constrained variables. Each lifted occurrence can then
            // settle to its own sized type; for example, an integer-literal type lifts to an
            // Integer variable.
            if (t == table.integer_literal()) return subst_.fresh(Constraint::Integer);
            if (t == table.float_literal()) return subst_.fresh(Constraint::Float);
            return subst_.concrete(t);
        case TypeKind::Array:
            return subst_.array(lift_in(table.inner(t), budget));
        case TypeKind::Optional:
            return subst_.optional(lift_in(table.inner(t), budget));
        case TypeKind::Tuple: {
            // Lifting adds nothing to the table, so its view of the
            // elements stays valid; the terms wait on a scratch stack.
            const size_t mark = params_.size();
            for (TypeId e : table.elements(t)) {
                const SolveTy term = lift_in(e, budget);
                params_.push_back(term);
            }
            const SolveTy out = subst_.tuple(std::span<const SolveTy>(params_.data() + mark, params_.size() - mark));
            params_.resize(mark);
            return out;
        }
        case TypeKind::Named:
        case TypeKind::Enum:
        case TypeKind::Namespace:
        case TypeKind::Unknown:
            return subst_.concrete(t);
    }
    return subst_.concrete(t);
}

SolveTy Generator::lift_type_node(const std::optional<SyntaxNode>& type) {
    // A missing type node lifts to Unknown, which enforce accepts for anything.
    if (!type) return subst_.concrete(subst_.table().unknown());
    return lift_descriptor(inference_.infer_type_node(*type));
}

SolveTy Generator::lifted_inference(const SyntaxNode& expr) {
    // A rise in the inference's cut count across infer_expr means the bottom-up rules were cut
    // short. prime runs at most once per Generator, guarded by primed_, before the question is
    // asked again.
    const uint64_t cuts = inference_.cuts();
    TypeId t = inference_.infer_expr(expr);
    if (inference_.cuts() != cuts && !primed_) {
        // The bottom-up rules met their depth bound (a long member chain,
        // say). Typing the file children first lets the same question finish.
        inference_.prime();
        primed_ = true;
        t = inference_.infer_expr(expr);
    }
    return lift_descriptor(t);
}

SolveTy Generator::annotated_value(SolveTy value, const std::optional<SyntaxNode>& type) {
    // The declared type wins: value is enforced against it, and the declared term is returned.
    // Later uses therefore see, for example, int16 rather than the literal's Integer variable.
    if (!type) return value;
    const SolveTy declared = lift_type_node(type);
    enforce(value, declared);
    return declared;
}

SolveTy Generator::generate(const SyntaxNode& expr) { return generate_at(expr, 0); }

SolveTy Generator::gen_or_unknown(const std::optional<SyntaxNode>& expr) { return gen_or_unknown_at(expr, 0); }

SolveTy Generator::gen_or_unknown_at(const std::optional<SyntaxNode>& expr, uint32_t depth) {
    // A missing child is Unknown and is not recorded.
    if (!expr) return subst_.concrete(subst_.table().unknown());
    return generate_at(*expr, depth);
}

// A visitor with one operator() per expression kind, each returning that expression's term. depth
// is the level its children are generated at, one more than the expression's own.
struct Generator::Rules {
    Generator& g;
    uint32_t depth;  // of the children

    Subst& s() { return g.subst_; }
    TypeTable& table() { return g.subst_.table(); }
    SolveTy unknown() { return s().concrete(table().unknown()); }
    SolveTy sub(const std::optional<SyntaxNode>& e) { return g.gen_or_unknown_at(e, depth); }

    SolveTy operator()(ast::BitLiteral) { return s().concrete(table().bit()); }
    SolveTy operator()(ast::StringLiteral) { return s().concrete(table().string()); }
    SolveTy operator()(ast::IntegerLiteral) { return s().fresh(Constraint::Integer); }
    SolveTy operator()(ast::FloatLiteral) { return s().fresh(Constraint::Float); }
    // A name bound by a pattern earlier in this body returns its shared term, so all its uses
    // constrain one variable. Any other declaration's value type is lifted afresh at each use.
    SolveTy operator()(ast::RefExpr e) {
        auto id = g.inference_.context().target(NodePtr::of(e.syntax()));
        if (!id) return unknown();
        if (auto bound = g.local(*id)) return *bound;
        return g.lift_descriptor(g.inference_.decl_value_type(*id));
    }
    SolveTy operator()(ast::ContextParamRefExpr e) { return g.lifted_inference(e.syntax()); }
    SolveTy operator()(ast::ParenExpr e) {
        auto elements = e.tuple_elements();
        // With no tuple elements this is a plain parenthesised expression, and its inner term
        // passes through.
        if (elements.begin() == elements.end()) return sub(first_expr(e.syntax()));
        const size_t mark = g.params_.size();
        // The first expression and each element's expression are gathered on params_ above mark.
        // Elements without an expression are left out of the tuple.
        if (auto head = first_expr(e.syntax())) g.params_.push_back(sub(head));
        for (ast::TupleElement element : elements) {
            if (auto x = first_expr(element.syntax())) {
                const SolveTy t = sub(x);
                g.params_.push_back(t);
            }
        }
        const SolveTy out = s().tuple(std::span<const SolveTy>(g.params_.data() + mark, g.params_.size() - mark));
        g.params_.resize(mark);
        return out;
    }
    SolveTy operator()(ast::BinaryExpr e) { return g.generate_binary(e.syntax(), depth); }
    SolveTy operator()(ast::UnaryExpr e) {
        const SolveTy operand = sub(first_expr(e.syntax()));
        auto op = e.op_token();
        if (!op) return unknown();
        // Negation asks Signed of its operand. An Integer literal operand thus meets it at
        // SignedInteger, and the operand's own term is the result.
        if (op->kind() == SyntaxKind::Minus) {
            g.unify(operand, s().fresh(Constraint::Signed));
            return operand;
        }
        if (op->kind() == SyntaxKind::Bang || op->kind() == SyntaxKind::Tilde) {
            // A bit operand stays bit for ! and ~, while any other operand must be an Integer.
            if (!g.is_bit(operand)) g.unify(operand, s().fresh(Constraint::Integer));
            return operand;
        }
        return unknown();
    }
    SolveTy operator()(ast::TypeAscriptionExpr e) {
        const SolveTy inner = sub(first_expr(e.syntax()));
        return g.annotated_value(inner, type_child(e.syntax()));
    }
    SolveTy operator()(ast::MemberAccessExpr e) { return g.lifted_inference(e.syntax()); }
    SolveTy operator()(ast::ArrayAccessExpr e) { return g.lifted_inference(e.syntax()); }
    SolveTy operator()(ast::CallExpr e) { return g.generate_call(e.syntax(), depth); }
    SolveTy operator()(ast::StructLitExpr e) { return g.generate_struct_literal(e.syntax(), depth); }
    SolveTy operator()(ast::IfExpr e) {
        // The condition is generated only so that its nodes are recorded.
        sub(nth_expr(e.syntax(), 0));
        const SolveTy then_term = sub(nth_expr(e.syntax(), 1));
        const SolveTy else_term = sub(nth_expr(e.syntax(), 2));
        // The result is the unified branch term, or a fresh variable when the branches clash.
        return g.unify(then_term, else_term);
    }
    SolveTy operator()(ast::MatchExpr e) {
        sub(first_expr(e.syntax()));
        std::optional<SolveTy> answer;
        for (ast::MatchArm arm : e.match_arms()) {
            auto body = first_expr(arm.syntax());
            if (!body) continue;
            const SolveTy t = sub(body);
            answer = answer ? g.unify(*answer, t) : t;
        }
        // With no arm bodies at all, the bottom-up answer stands in.
        if (!answer) return g.lifted_inference(e.syntax());
        return *answer;
    }
    SolveTy operator()(ast::SomeExpr e) { return s().optional(sub(first_expr(e.syntax()))); }
    // The value is a fresh variable, so the None can unify with any Some it meets.
    SolveTy operator()(ast::NoneExpr) { return s().optional(s().fresh(Constraint::Unconstrained)); }
    SolveTy operator()(ast::TryExpr e) { return s().optional(sub(first_expr(e.syntax()))); }
    SolveTy operator()(ast::ValueCastExpr e) { return g.lifted_inference(e.syntax()); }
    SolveTy operator()(ast::FoldExpr e) { return g.generate_fold(e.syntax(), depth); }
    SolveTy operator()(ast::MapExpr e) {
        const OperationParts parts = operation_parts(e.syntax());
        const SolveTy source = sub(parts.source);
        if (auto pattern = let_pattern_child(e.syntax())) g.bind_pattern(*pattern, g.element_of(source));
        const SolveTy body = sub(parts.body);
        // Checked after the body is generated, so bindings made meanwhile count. An optional
        // source maps to an optional, and anything else to an array.
        if (s().kind(s().resolve_shallow(source)) == TermKind::Optional) return s().optional(body);
        return s().array(body);
    }
    SolveTy operator()(ast::FilterExpr e) {
        const OperationParts parts = operation_parts(e.syntax());
        const SolveTy source = sub(parts.source);
        if (auto pattern = let_pattern_child(e.syntax())) g.bind_pattern(*pattern, g.element_of(source));
        sub(parts.body);
        // A source that is not a collection is reported by the filter's own
        // check; answering it here would add a mismatch at every use.
        if (s().kind(s().resolve_shallow(source)) == TermKind::Concrete) return g.lifted_inference(e.syntax());
        return source;
    }
    SolveTy operator()(ast::FlatmapExpr e) {
        const OperationParts parts = operation_parts(e.syntax());
        const SolveTy source = sub(parts.source);
        if (auto pattern = let_pattern_child(e.syntax())) g.bind_pattern(*pattern, g.element_of(source));
        const SolveTy body = sub(parts.body);
        // Likewise a body that is not a collection: the bottom-up answer wraps it.
        if (s().kind(s().resolve_shallow(body)) == TermKind::Concrete) return g.lifted_inference(e.syntax());
        return body;
    }
    SolveTy operator()(ast::ArrayComprehensionExpr e) { return g.generate_comprehension(e.syntax(), depth); }
    SolveTy operator()(ast::ArrayLitExpr e) {
        std::optional<SolveTy> element;
        for (ast::Expr x : e.exprs()) {
            const SolveTy t = sub(x.syntax());
            // Elements are unified left to right. Each result is carried on, so all elements end
            // up sharing one term when they agree.
            element = element ? g.unify(*element, t) : t;
        }
        // An empty literal is an array of a fresh variable, left for context to decide.
        return s().array(element ? *element : s().fresh(Constraint::Unconstrained));
    }
    SolveTy operator()(ast::BlockExpr e) { return g.generate_block(e.syntax(), depth); }
};

SolveTy Generator::generate_at(const SyntaxNode& expr, uint32_t depth) {
    auto typed = ast::Expr::cast(expr);
    // Non-expression nodes give Unknown and are not recorded.
    if (!typed) return subst_.concrete(subst_.table().unknown());
    SolveTy t;
    if (depth >= kMaxGenerateDepth) {
        // Deeper than the parser nests brackets (operator chains are walked
        // with a loop): the bottom-up type stands for the rest.
        ++cuts_;
        t = lifted_inference(expr);
    } else {
        t = typed->visit(Rules{*this, depth + 1});
    }
    // Recorded after its children, so records_ lists each child before its parent.
    records_.emplace_back(expr.index(), t);
    return t;
}

// The operator's constraint on the left operand.
void Generator::constrain_left_operand(SyntaxKind op, bool right_shift, SolveTy left) {
    // right_shift comes from the inference's is_right_shift rather than from op. Both shifts ask
    // an Integer of the left operand.
    if (right_shift || op == SyntaxKind::LtLt) {
        unify(left, fresh(Constraint::Integer));
    } else if (op == SyntaxKind::Amp || op == SyntaxKind::AmpAmp || op == SyntaxKind::Caret ||
               op == SyntaxKind::Pipe || op == SyntaxKind::PipePipe) {
        // Bitwise and logical operators keep a bit operand as bit; any other operand must be an
        // Integer.
        if (!is_bit(left)) unify(left, fresh(Constraint::Integer));
    } else if (is_comparison(op) && op != SyntaxKind::EqEq && op != SyntaxKind::Neq) {
        // Only the orderings <, >, <= and >= ask for Numeric.
        unify(left, fresh(Constraint::Numeric));
    } else if (op == SyntaxKind::Plus || op == SyntaxKind::Minus || op == SyntaxKind::Star ||
               op == SyntaxKind::Slash || op == SyntaxKind::Percent) {
        unify(left, fresh(Constraint::Numeric));
    }
    // `==`, `!=` and `++` constrain nothing.
}

Generator::BinaryLink Generator::binary_link(const SyntaxNode& binary) {
    // The operands are the expressions before and after the operator token
    // (a missing one counts as Unknown): with the left one missing, the
    // first expression child is the right one.
    BinaryLink link{binary, std::nullopt, std::nullopt, std::nullopt, false};
    auto typed = ast::BinaryExpr::cast(binary);
    const std::optional<syntax::SyntaxToken> op = typed->op_token();
    // With no operator token, the first two expression children are taken in order.
    if (!op) {
        link.lhs = nth_expr(binary, 0);
        link.rhs = nth_expr(binary, 1);
        return link;
    }
    link.op = op->kind();
    link.right_shift = inference_.is_right_shift(binary);
    // An expression ending at or before the operator's start lies on its left. For "a - b" with
    // the operator at offset 2, a ends at 1 and becomes lhs, while b becomes rhs.
    const uint32_t at = op->text_range().start;
    for (ast::Expr e : ast::support::children<ast::Expr>(binary)) {
        const SyntaxNode node = e.syntax();
        if (node.text_range().end <= at) {
            if (!link.lhs) link.lhs = node;
        } else if (!link.rhs) {
            link.rhs = node;
        }
    }
    return link;
}

SolveTy Generator::generate_binary(const SyntaxNode& binary, uint32_t depth) {
    // `a + b + c ...` is a left-deep tree as deep as the chain is long: the
    // left spine is walked with a loop, innermost operation first, and each
    // right operand is generated as usual. Records come out in the order
    // recursion would give them; the outermost one is recorded by the caller.
    const size_t mark = spine_.size();
    spine_.push_back(binary_link(binary));
    // Descends while the left operand is itself a binary expression, adding one link per level.
    while (spine_.back().lhs && spine_.back().lhs->kind() == SyntaxKind::BinaryExpr) {
        spine_.push_back(binary_link(*spine_.back().lhs));
    }
    const std::optional<SyntaxNode> innermost = spine_.back().lhs;  // a copy: the spine may move
    SolveTy left = gen_or_unknown_at(innermost, depth);
    // Walks back up from the innermost link to the outermost. For (a + b) - c, the spine is [-, +]
    // and left starts as a. At i = 1, b is generated and the result is recorded for a + b; at i =
    // 0, c is generated and the result goes back to generate_at, which records the outer node.
    for (size_t i = spine_.size(); i-- > mark;) {
        const BinaryLink link = spine_[i];  // a copy: generating the right operand may grow the spine
        if (link.op) constrain_left_operand(*link.op, link.right_shift, left);
        const SolveTy right = gen_or_unknown_at(link.rhs, depth);
        // The unify result is ignored: left's term, now tied to right, is the result, so both
        // operands share it.
        unify(left, right);
        // Comparisons yield bit. A right shift is never treated as a comparison here, whatever its
        // token kind.
        const SolveTy result = !link.right_shift && link.op && is_comparison(*link.op)
                                   ? subst_.concrete(subst_.table().bit())
                                   : left;
        if (i > mark) records_.emplace_back(link.node.index(), result);
        left = result;
    }
    spine_.resize(mark);
    return left;
}

SolveTy Generator::generate_call(const SyntaxNode& call, uint32_t depth) {
    auto typed = ast::CallExpr::cast(call);
    const size_t mark = params_.size();
    // Parameter types of a resolved function or transform are lifted onto params_ in declaration
    // order; any other callee gives no parameters.
    if (auto callee = first_expr(call)) {
        if (auto id = inference_.resolve_expr_target(*callee)) {
            const DeclKind k = inference_.context().decl(*id).kind;
            if (k == DeclKind::Function || k == DeclKind::Transform) {
                if (auto node = inference_.declaring_node(*id)) {
                    const SyntaxKind param_kind =
                        k == DeclKind::Function ? SyntaxKind::FunctionParam : SyntaxKind::TransformParam;
                    for (const SyntaxNode& child : node->children()) {
                        if (child.kind() != param_kind) continue;
                        const SolveTy p = lift_type_node(type_child(child));
                        params_.push_back(p);
                    }
                }
            }
        }
    }
    const size_t count = params_.size() - mark;
    if (auto list = typed->call_arg_list()) {
        size_t i = 0;
        for (ast::Expr arg : list->args()) {
            const SolveTy t = generate_at(arg.syntax(), depth);
            // Each argument is enforced against the parameter at its position. Surplus arguments
            // are still generated, so their nodes are recorded.
            if (i < count) enforce(t, params_[mark + i]);
            ++i;
        }
    }
    params_.resize(mark);
    // The call's own type comes from bottom-up inference, not from the parameters.
    return lifted_inference(call);
}

SolveTy Generator::generate_struct_literal(const SyntaxNode& literal, uint32_t depth) {
    auto typed = ast::StructLitExpr::cast(literal);
    std::optional<DeclId> id;
    if (auto name = first_expr(literal)) id = inference_.resolve_expr_target(*name);
    auto update = typed->struct_update_body();
    // The update source is generated only so that its nodes are recorded.
    if (update) gen_or_unknown_at(first_expr(update->syntax()), depth);
    auto visit_binding = [&](const ast::StructFieldBinding& binding) {
        auto value = first_expr(binding.syntax());
        if (!value) return;
        const SolveTy t = generate_at(*value, depth);
        auto field = binding.ident_token();
        // Values are generated even when the struct or field cannot be resolved; only the check
        // against the field type is skipped.
        if (!id || !field) return;
        // A field is matched by its name text, and an unknown name is checked against nothing.
        if (const std::optional<TypeId> field_type = inference_.struct_field_type(*id, field->text())) {
            enforce(t, lift_descriptor(*field_type));
        }
    };
    for (ast::StructFieldBinding binding : typed->struct_field_bindings()) visit_binding(binding);
    // Bindings inside the update body are checked against the same struct's fields.
    if (update) {
        for (ast::StructFieldBinding binding : update->struct_field_bindings()) visit_binding(binding);
    }
    // The literal's own type is the bottom-up one.
    return lifted_inference(literal);
}

SolveTy Generator::generate_block(const SyntaxNode& block, uint32_t depth) {
    auto typed = ast::BlockExpr::cast(block);
    for (ast::Stmt stmt : typed->stmts()) {
        const SyntaxNode node = stmt.syntax();
        // Statements are handled in order, so a let's names are bound before later statements
        // refer to them.
        if (node.kind() == SyntaxKind::LetStatement) {
            const SolveTy value = gen_or_unknown_at(first_expr(node), depth);
            const SolveTy bound = annotated_value(value, type_child(node));
            // The pattern receives the declared term when there is an annotation, so later uses
            // see the annotated type.
            if (auto pattern = let_pattern_child(node)) bind_pattern(*pattern, bound);
        } else if (node.kind() == SyntaxKind::AssertStatement) {
            gen_or_unknown_at(first_expr(node), depth);
        }
        // An if statement holds statements only; nothing of it is a value.
    }
    // The block's value is its trailing expression, or Unknown when there is none.
    return gen_or_unknown_at(first_expr(block), depth);
}

SolveTy Generator::generate_comprehension(const SyntaxNode& comprehension, uint32_t depth) {
    for (const SyntaxNode& clause : comprehension.children()) {
        const SyntaxKind k = clause.kind();
        // For and zip clauses bind the pattern to the source's element term.
        if (k == SyntaxKind::ForClause || k == SyntaxKind::ZipClause) {
            const SolveTy source = gen_or_unknown_at(first_expr(clause), depth);
            if (auto pattern = let_pattern_child(clause)) bind_pattern(*pattern, element_of(source));
        } else if (k == SyntaxKind::FilterClause) {
            gen_or_unknown_at(first_expr(clause), depth);
        } else if (k == SyntaxKind::LetClause) {
            const SolveTy value = gen_or_unknown_at(first_expr(clause), depth);
            if (auto pattern = let_pattern_child(clause)) bind_pattern(*pattern, value);
        } else if (k == SyntaxKind::ScanClause) {
            const SolveTy init = gen_or_unknown_at(nth_expr(clause, 0), depth);
            const SolveTy acc = annotated_value(init, type_child(clause));
            if (auto pattern = let_pattern_child(clause)) bind_pattern(*pattern, acc);
            const SolveTy step = gen_or_unknown_at(nth_expr(clause, 1), depth);
            unify(step, acc);
        }
        // The produced expression comes after the clauses.
    }
    // Clauses come before the produced expression, so the produced element sees every clause
    // binding.
    return subst_.array(gen_or_unknown_at(first_expr(comprehension), depth));
}

SolveTy Generator::generate_fold(const SyntaxNode& fold, uint32_t depth) {
    auto typed = ast::FoldExpr::cast(fold);
    // Without an accumulator the fold's result is Unknown.
    SolveTy acc = subst_.concrete(subst_.table().unknown());
    if (auto accumulator = typed->fold_accumulator()) {
        const SolveTy init = gen_or_unknown_at(first_expr(accumulator->syntax()), depth);
        acc = annotated_value(init, type_child(accumulator->syntax()));
        if (auto pattern = let_pattern_child(accumulator->syntax())) bind_pattern(*pattern, acc);
    }
    const OperationParts parts = operation_parts(fold);
    const SolveTy source = gen_or_unknown_at(parts.source, depth);
    if (auto pattern = let_pattern_child(fold)) bind_pattern(*pattern, element_of(source));
    const SolveTy body = gen_or_unknown_at(parts.body, depth);
    // The body must unify with the accumulator. The accumulator term is returned whether or not
    // they agree.
    unify(acc, body);
    return acc;
}

void Generator::bind_pattern(const SyntaxNode& pattern, SolveTy t) {
    // Tuple patterns nest without bound: an explicit stack.
    const size_t mark = pattern_stack_.size();
    pattern_stack_.emplace_back(pattern, t);
    // Work is popped LIFO until this call's entries are gone, leaving deeper callers' entries
    // untouched.
    while (pattern_stack_.size() > mark) {
        const auto [node, term] = pattern_stack_.back();
        pattern_stack_.pop_back();
        const SyntaxKind k = node.kind();
        // The declaration is found by its node pointer and receives the term for the rest of the
        // body.
        if (k == SyntaxKind::IdentBinding) {
            if (auto id = inference_.context().decls().by_ptr(NodePtr::of(node))) set_local(*id, term);
        } else if (k == SyntaxKind::TuplePattern) {
            // A tuple pattern destructures only a term already resolved to a tuple of the same
            // arity. Against an unbound variable or another count, its names get no local term
            // here.
            const SolveTy r = subst_.resolve_shallow(term);
            if (subst_.kind(r) != TermKind::Tuple) continue;
            size_t count = 0;
            for (ast::LetPattern sub : ast::support::children<ast::LetPattern>(node)) {
                (void)sub;
                ++count;
            }
            if (count != subst_.tuple_size(r)) continue;
            size_t i = 0;
            for (ast::LetPattern sub : ast::support::children<ast::LetPattern>(node)) {
                // Sub-patterns are paired with elements by position; popping them in reverse
                // changes nothing, since each binds independently.
                pattern_stack_.emplace_back(sub.syntax(), subst_.tuple_element(r, i++));
            }
        } else if (k == SyntaxKind::TypedBinding) {
            auto type = type_child(node);
            // The declared type, when present, is enforced against the incoming term and replaces
            // it for the inner pattern.
            const SolveTy declared = type ? lift_type_node(type) : term;
            enforce(term, declared);
            if (auto inner = let_pattern_child(node)) pattern_stack_.emplace_back(*inner, declared);
        }
        // A discard binds nothing.
    }
}

// --- files

void solve_local_stmt(const SyntaxNode& statement, Generator& generator) {
    // Protocol blocks nest; an explicit stack keeps the walk flat. The
    // generator lends it, so a protocol's statements share one allocation.
    std::vector<SyntaxNode>& stack = generator.statement_stack();
    // Entries below base belong to enclosing callers and are never popped here.
    const size_t base = stack.size();
    stack.push_back(statement);
    auto push_statements = [&](const SyntaxNode& owner) {
        const size_t mark = stack.size();
        for (ast::LocalStmt s : ast::support::children<ast::LocalStmt>(owner)) stack.push_back(s.syntax());
        // Children are reversed after pushing, so popping visits them in source order.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    };
    // The expression of a send or receive form; `send any` and a discarded
    // receive have none.
    auto form_expr = [](const SyntaxNode& owner) -> std::optional<SyntaxNode> {
        std::optional<SyntaxNode> form;
        if (auto send = ast::support::child<ast::SendWhat>(owner)) form = send->syntax();
        else if (auto recv = ast::support::child<ast::RecvWhat>(owner)) form = recv->syntax();
        // A missing form, a send-any and a discarded receive all give no expression, which
        // solve_body skips.
        if (!form || form->kind() == SyntaxKind::SendAny || form->kind() == SyntaxKind::RecvDiscard) {
            return std::nullopt;
        }
        return first_expr(*form);
    };
    // Arms in order: each arm's own expression, then its statements.
    auto push_arms = [&](const SyntaxNode& block, SyntaxKind arm_kind) {
        const size_t mark = stack.size();
        for (const SyntaxNode& arm : block.children()) {
            if (arm.kind() == arm_kind) stack.push_back(arm);
        }
        // Reversed so that arms are popped, and solved, in source order.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    };
    while (stack.size() > base) {
        const SyntaxNode node = stack.back();
        stack.pop_back();
        const SyntaxKind k = node.kind();
        // A protocol let or var statement uses its annotation as the expected type, while a set
        // statement has none.
        if (k == SyntaxKind::ProtocolLetStatement || k == SyntaxKind::VarStatement) {
            generator.solve_body(first_expr(node), type_child(node));
        } else if (k == SyntaxKind::SetStatement) {
            generator.solve_body(first_expr(node), std::nullopt);
        } else if (k == SyntaxKind::SendStatement || k == SyntaxKind::RecvStatement) {
            generator.solve_body(form_expr(node), std::nullopt);
        } else if (k == SyntaxKind::BranchBlock) {
            push_arms(node, SyntaxKind::BranchArm);
        } else if (k == SyntaxKind::ListenBlock) {
            push_arms(node, SyntaxKind::ListenArm);
        } else if (k == SyntaxKind::BranchArm || k == SyntaxKind::ListenArm || k == SyntaxKind::LoopBlock) {
            // A guard, a receive form, a loop invariant; then the statements.
            const std::optional<SyntaxNode> own =
                k == SyntaxKind::ListenArm ? form_expr(node) : first_expr(node);
            generator.solve_body(own, std::nullopt);
            // An arm's own expression is solved before its nested statements are pushed.
            push_statements(node);
        }
        // Break, do and state annotations hold no expression.
    }
}

Solution solve_file(Inference& inference) {
    Solution solution;
    {
        // The generator lives only in this scope, so it is gone before its referenced table is
        // moved out below.
        Generator generator(inference);
        auto root = ast::Root::cast(inference.context().root());
        if (root) {
            for (ast::Decl decl : root->decls()) {
                const SyntaxNode node = decl.syntax();
                const SyntaxKind k = node.kind();
                // Constants, functions and transforms enforce their annotated type on the body.
                if (k == SyntaxKind::ConstDecl || k == SyntaxKind::FunctionDecl || k == SyntaxKind::TransformDecl) {
                    generator.solve_body(first_expr(node), type_child(node));
                } else if (k == SyntaxKind::EnumDecl) {
                    // An enum without a backing type has no width to give its values.
                    const auto e = ast::EnumDecl::cast(node);
                    auto backing = e->primitive_type();
                    if (!backing) continue;
                    for (ast::EnumMember member : e->enum_members()) {
                        // Each member value is solved against the backing type, so an integer
                        // literal there settles to that width.
                        if (auto value = member.value()) generator.solve_body(value->syntax(), backing->syntax());
                    }
                } else if (k == SyntaxKind::LocalProtocolDecl) {
                    for (ast::LocalStmt s : ast::support::children<ast::LocalStmt>(node)) {
                        // Each local protocol statement is walked with the same generator and its
                        // statement stack.
                        solve_local_stmt(s.syntax(), generator);
                    }
                }
                // Other declarations have no body.
            }
        }
        // Collecting happens inside the scope while the generator's answers still exist.
        generator.collect(solution);
    }
    // The table goes last because solved TypeIds, including those made while reading back, index
    // into it.
    solution.table = std::move(inference.table());
    return solution;
}

}  // namespace vesk::core::types
