/*
 * Checks the argument count and argument types of calls to built-in functions. `kBuiltinArgs`
 * gives each built-in name its allowed count range, the wording of that count, and an `ArgRule`,
 * and a static_assert requires a row for every name in `kBuiltinNames`.
 * `check_builtin_function_call_args` first works out which built-in the callee names. It then
 * counts every argument while keeping only the first three, and reports a wrong count. Otherwise a
 * `BuiltinChecks` runs the row's rule over the kept arguments. Every rule lets unknown types and
 * unresolved literals pass, and `serialize_rejection` is also exposed for use outside this file.
 */
#include "core/validate/functions_builtins.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ast_ext.h"
#include "core/builtins.h"
#include "core/types/assign.h"
#include "core/validate/functions.h"

namespace vesk::core::validate {

namespace {

using Ctx = ValidationContext;
using types::TypeId;
using types::TypeKind;

// Selects which member of `BuiltinChecks` checks the argument types; `None` skips both the count
// and the types.
enum class ArgRule : uint8_t {
    None,       // no count, no types
    Zip,        // every argument an array
    Float,      // the one argument float64
    FloatEach,  // every argument float64
    Abs,        // numeric
    Array,      // the one argument an array
    Range,      // integer bounds and step
    GetOrElse,  // an Optional and a default of its inner type
    Serialize,  // a byte-sized number
    Substring,  // a string and two integer indices
};

struct BuiltinArgs {
    std::string_view name;
    // `min` and `max` are an inclusive range for the argument count.
    uint8_t min;
    uint8_t max;
    // Used only in the wrong-count message; the rows with rule None never reach that message.
    std::string_view expects;  // the count as a wrong-count message words it
    ArgRule rule;
};

// `try` and `contract` have rows only to satisfy the static_assert below. Their counts are never
// consulted, because rule None returns before the count check.
constexpr std::array<BuiltinArgs, 23> kBuiltinArgs = {{
    {"zip", 2, 2, "2 arguments", ArgRule::Zip},
    {"sin", 1, 1, "1 argument", ArgRule::Float},
    {"cos", 1, 1, "1 argument", ArgRule::Float},
    {"tan", 1, 1, "1 argument", ArgRule::Float},
    {"asin", 1, 1, "1 argument", ArgRule::Float},
    {"acos", 1, 1, "1 argument", ArgRule::Float},
    {"atan", 1, 1, "1 argument", ArgRule::Float},
    {"sqrt", 1, 1, "1 argument", ArgRule::Float},
    {"ceil", 1, 1, "1 argument", ArgRule::Float},
    {"floor", 1, 1, "1 argument", ArgRule::Float},
    {"float64to32", 1, 1, "1 argument", ArgRule::Float},
    {"pow", 2, 2, "2 arguments", ArgRule::FloatEach},
    {"atan2", 2, 2, "2 arguments", ArgRule::FloatEach},
    {"abs", 1, 1, "1 argument", ArgRule::Abs},
    {"length", 1, 1, "1 argument", ArgRule::Array},
    {"last", 1, 1, "1 argument", ArgRule::Array},
    {"enumerate", 1, 1, "1 argument", ArgRule::Array},
    {"range", 1, 3, "1 to 3 arguments", ArgRule::Range},
    {"getOrElse", 2, 2, "2 arguments", ArgRule::GetOrElse},
    {"serialize", 1, 1, "1 argument", ArgRule::Serialize},
    {"substring", 3, 3, "3 arguments", ArgRule::Substring},
    {"try", 0, 0, "", ArgRule::None},
    {"contract", 0, 0, "", ArgRule::None},
}};

// A linear scan over 23 rows; being constexpr lets the static_assert call it at compile time.
constexpr const BuiltinArgs* find_builtin_args(std::string_view name) {
    for (const BuiltinArgs& row : kBuiltinArgs) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Every built-in name has its row: a name added to the list without rules
// fails the build rather than passing unchecked.
static_assert([] {
    for (std::string_view name : kBuiltinNames) {
        if (find_builtin_args(name) == nullptr) return false;
    }
    return true;
}());

// Every row's `max` is at most 3, so once the count has passed the range check, each index a rule
// reads was stored.
constexpr size_t kMaxRuleArgs = 3;  // no rule looks past the third argument

// The arguments of one built-in call, the first few kept.
struct BuiltinCall {
    std::string_view name;
    // Only the first `min(count, 3)` entries hold arguments; the rest stay default-constructed.
    std::array<SyntaxNode, kMaxRuleArgs> args{};
    // Counts every argument, including those past the third, so the count check sees the true
    // number.
    size_t count = 0;
};

class BuiltinChecks {
public:
    // Holds references only; the one use, in `check_builtin_function_call_args`, builds a
    // temporary that lives for a single `apply` call.
    BuiltinChecks(const Ctx& ctx, const BuiltinCall& call) : ctx_(ctx), call_(call) {}

    void apply(ArgRule rule);

private:
    types::TypeTable& table() { return ctx_.infer.table(); }
    // Infers the type again on each call.
    TypeId type_at(size_t i) { return ctx_.infer.infer_expr(call_.args[i]); }
    bool unknown(TypeId t) const { return ctx_.infer.table().is_unknown(t); }
    bool literal(TypeId t) { return types::is_unresolved_literal(table(), t); }
    bool is(TypeId t, TypeKind kind) { return table().is(t, kind); }
    std::string show(TypeId t) const { return ctx_.infer.display(t); }

    // Reported at argument `index` when the call has it.
    void arg_error(size_t index, MessageId id, std::initializer_list<MessageArg> args) {
        // Ignores indices outside the kept arguments rather than reading an empty slot.
        if (index >= call_.count || index >= kMaxRuleArgs) return;
        report(ctx_.out, id, meaningful_range(call_.args[index]), args);
    }
    void arg_error_text(size_t index, std::string message) {
        if (index >= call_.count || index >= kMaxRuleArgs) return;
        // Pushes a message already rendered by `serialize_rejection`, under the BuiltinCallArgs
        // kind.
        push(ctx_.out, SemanticErrorKind::BuiltinCallArgs, meaningful_range(call_.args[index]), std::move(message));
    }

    bool float_accepted(TypeId t) {
        // Only the primitive named "float64" is accepted; "float32" is rejected.
        return unknown(t) || literal(t) || (is(t, TypeKind::Primitive) && table().text(t) == "float64");
    }
    bool array_or_unknown(TypeId t) { return unknown(t) || is(t, TypeKind::Array); }

    void check_zip();
    void check_float();
    void check_float_each();
    void check_abs();
    void check_array();
    void check_range();
    void check_get_or_else();
    void check_serialize();
    void check_substring();

    const Ctx& ctx_;
    const BuiltinCall& call_;
};

void BuiltinChecks::apply(ArgRule rule) {
    switch (rule) {
        case ArgRule::None: return;
        case ArgRule::Zip: return check_zip();
        case ArgRule::Float: return check_float();
        case ArgRule::FloatEach: return check_float_each();
        case ArgRule::Abs: return check_abs();
        case ArgRule::Array: return check_array();
        case ArgRule::Range: return check_range();
        case ArgRule::GetOrElse: return check_get_or_else();
        case ArgRule::Serialize: return check_serialize();
        case ArgRule::Substring: return check_substring();
    }
}

void BuiltinChecks::check_zip() {
    // Runs over every argument, which after the count check is exactly two; positions in messages
    // are 1-based.
    for (size_t i = 0; i < call_.count; ++i) {
        const TypeId t = type_at(i);
        if (array_or_unknown(t)) continue;
        const std::string position = std::to_string(i + 1);
        arg_error(i, MessageId::ZipArgNotArray, {{"position", position}, {"type", show(t)}});
    }
}

// Reads index 0 without a count test, because the range check guarantees exactly one argument.
void BuiltinChecks::check_float() {
    const TypeId t = type_at(0);
    if (float_accepted(t)) return;
    arg_error(0, MessageId::BuiltinArgNotFloat64, {{"builtin", call_.name}, {"type", show(t)}});
}

void BuiltinChecks::check_float_each() {
    for (size_t i = 0; i < call_.count; ++i) {
        const TypeId t = type_at(i);
        if (float_accepted(t)) continue;
        const std::string position = std::to_string(i + 1);
        arg_error(i, MessageId::BuiltinArgAtNotFloat64,
                  {{"builtin", call_.name}, {"position", position}, {"type", show(t)}});
    }
}

void BuiltinChecks::check_abs() {
    const TypeId t = type_at(0);
    // Any type that `is_numeric_descriptor` accepts passes, so this is looser than the
    // float64-only rules.
    if (unknown(t) || literal(t) || types::is_numeric_descriptor(table(), t)) return;
    arg_error(0, MessageId::AbsArgNotNumeric, {{"type", show(t)}});
}

void BuiltinChecks::check_array() {
    const TypeId t = type_at(0);
    if (array_or_unknown(t)) return;
    arg_error(0, MessageId::BuiltinArgNotArray, {{"builtin", call_.name}, {"type", show(t)}});
}

void BuiltinChecks::check_range() {
    for (size_t i = 0; i < call_.count; ++i) {
        const TypeId t = type_at(i);
        if (unknown(t) || literal(t)) continue;
        if (is(t, TypeKind::Primitive)) {
            const std::string_view name = table().text(t);
            // A textual prefix test: primitives such as "int32" or "uint8" pass, and any other
            // primitive name fails.
            if (name.starts_with("int") || name.starts_with("uint")) continue;
        }
        const std::string position = std::to_string(i + 1);
        arg_error(i, MessageId::RangeArgNotInteger, {{"type", show(t)}, {"position", position}});
    }
}

void BuiltinChecks::check_get_or_else() {
    const TypeId optional = type_at(0);
    // An unknown first argument also skips the check of the default.
    if (unknown(optional)) return;
    if (!is(optional, TypeKind::Optional)) {
        arg_error(0, MessageId::GetOrElseNotOptional, {{"type", show(optional)}});
        return;
    }
    const TypeId inner = table().inner(optional);
    const TypeId fallback = type_at(1);
    // Either side being unknown makes the compatibility question unanswerable, so it is skipped.
    if (unknown(inner) || unknown(fallback)) return;
    // The default is tested for compatibility with the inner type, not the other way round.
    if (types::descriptors_compatible(table(), fallback, inner, ctx_.infer.context())) return;
    arg_error(1, MessageId::GetOrElseDefaultMismatch, {{"default", show(fallback)}, {"inner", show(inner)}});
}

void BuiltinChecks::check_serialize() {
    const TypeId t = type_at(0);
    // Literals are skipped because their final type is not settled yet.
    if (unknown(t) || literal(t)) return;
    if (auto rejection = serialize_rejection(table(), t)) arg_error_text(0, std::move(*rejection));
}

void BuiltinChecks::check_substring() {
    const TypeId text = type_at(0);
    // The string test compares the displayed type text. A wrong first argument does not stop the
    // index checks that follow.
    if (!unknown(text) && !literal(text) && show(text) != "string") {
        arg_error(0, MessageId::SubstringFirstNotString, {{"type", show(text)}});
    }
    for (size_t i = 1; i < call_.count; ++i) {
        const TypeId t = type_at(i);
        if (unknown(t) || literal(t) || types::is_integer_descriptor(table(), t)) continue;
        const std::string position = std::to_string(i + 1);
        arg_error(i, MessageId::SubstringIndexNotInteger, {{"position", position}, {"type", show(t)}});
    }
}

// `zip` is a keyword that may be called by name, so it has no resolution;
// every other built-in is the target of a plain reference.
std::optional<std::string_view> called_builtin(const Ctx& ctx, const SyntaxNode& callee) {
    // Only a plain reference can name a built-in; member accesses and other callees return none.
    const auto ref = ast::RefExpr::cast(callee);
    if (!ref) return std::nullopt;
    if (const auto path = ref->path()) {
        for (const syntax::SyntaxElement& element : path->syntax().children_with_tokens()) {
            // `zip` is found by its keyword token in the path, since it has no recorded
            // resolution.
            if (element.is_token() && element.as_token()->kind() == SyntaxKind::ZipKw) return "zip";
        }
    }
    const types::TypeContext& context = ctx.infer.context();
    const std::optional<DeclId> id = context.target(NodePtr::of(callee));
    if (!id) return std::nullopt;
    const Decl& decl = context.decl(*id);
    // A reference resolved to a user declaration is not a built-in, even if its name matches one.
    if (decl.kind != DeclKind::Builtin) return std::nullopt;
    return decl.name;
}

// The width after "int"/"uint": an optional "+", then decimal digits that
// fit 32 bits; none when the rest is anything else.
std::optional<uint32_t> integer_width(std::string_view rest) {
    // `from_chars` does not accept a leading '+', so it is stripped by hand first.
    if (rest.starts_with('+')) rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    uint32_t width = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), width);
    // Overflow past 32 bits sets an error, and trailing text leaves `end` short of the end, so
    // "8x" and "99999999999" both give none while "32" gives 32.
    if (error != std::errc{} || end != rest.data() + rest.size()) return std::nullopt;
    return width;
}

}  // namespace

std::optional<std::string> serialize_rejection(const types::TypeTable& table, TypeId t) {
    const auto unsupported = [&] {
        const std::string shown = table.display(t);
        return render_message(MessageId::SerializeUnsupportedType, {{"type", shown}});
    };
    // Any type that is not a primitive is unsupported.
    if (!table.is(t, TypeKind::Primitive)) return unsupported();
    const std::string_view name = table.text(t);
    if (name == "float32" || name == "float64") return std::nullopt;
    std::string_view rest;
    // With "int12" the rest is "12", a width of 12, and 12 % 8 = 4, so the not-whole-bytes message
    // is returned; "uint16" gives 16 and is accepted.
    if (name.starts_with("uint")) rest = name.substr(4);
    else if (name.starts_with("int")) rest = name.substr(3);
    else return unsupported();
    const std::optional<uint32_t> width = integer_width(rest);
    // A rest that does not read as a width, such as the empty rest of a bare "int", produces no
    // rejection here.
    if (!width || *width % 8 == 0) return std::nullopt;
    const std::string bits = std::to_string(*width);
    return render_message(MessageId::SerializeNotWholeBytes, {{"type", name}, {"width", bits}});
}

void check_builtin_function_call_args(const Ctx& ctx, const SyntaxNode& call,
                                      const std::optional<SyntaxNode>& callee) {
    // A call without a callee expression is skipped.
    if (!callee) return;
    const std::optional<std::string_view> name = called_builtin(ctx, *callee);
    if (!name) return;
    const BuiltinArgs* rules = find_builtin_args(*name);
    // Rule None returns before the count check, so `try` and `contract` calls are not checked at
    // all.
    if (rules == nullptr || rules->rule == ArgRule::None) return;

    BuiltinCall args{*name};
    const auto typed = ast::CallExpr::cast(call);
    // Reads the call's argument list directly; the `giving` list plays no part in built-in checks.
    if (const auto list = typed ? typed->call_arg_list() : std::nullopt) {
        for (ast::Expr arg : list->args()) {
            if (args.count < kMaxRuleArgs) args.args[args.count] = arg.syntax();
            ++args.count;
        }
    }
    // The count is checked before any type, so a rule only ever sees a count inside the row's
    // range.
    if (args.count < rules->min || args.count > rules->max) {
        const std::string actual = std::to_string(args.count);
        // Reported at the callee, because there may be no argument to point at.
        report(ctx.out, MessageId::BuiltinArgCount, meaningful_range(*callee),
               {{"builtin", *name}, {"expected", rules->expects}, {"actual", actual}});
        return;
    }
    BuiltinChecks(ctx, args).apply(rules->rule);
}

}  // namespace vesk::core::validate
