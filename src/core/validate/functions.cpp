/*
 * Validates function and transform declarations, call expressions and references to contextual
 * parameters, and appends every finding to `ctx.out`. The declaration checks read only written
 * syntax: parameter names go through `FirstSeen`, transform parameter and return types through
 * `classify_message_type`, and contextual parameter types are compared by their written text.
 * `validate_call_expr` splits a call once into `CallParts` and resolves its target. It then checks
 * arity and argument types against `callee_param_types`, runs the `giving` checks (required, then
 * target, then count and types), and ends with the built-in argument rules. Any check whose types
 * infer as unknown, or whose argument list was cut short by a syntax error, stays silent.
 */
#include "core/validate/functions.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/ast_ext.h"
#include "core/types/assign.h"
#include "core/types/convert.h"
#include "core/validate/functions_builtins.h"

namespace vesk::core::validate {

namespace {

using Ctx = ValidationContext;
using types::TypeId;

// Names seen so far, first wins. The usual handful of parameters is scanned
// in place; a long list moves to a hash set so the check stays linear.
class FirstSeen {
public:
    // True when `name` was not seen before.
    bool insert(std::string_view name) {
        // While the set is empty, nothing has spilled yet, so the first `count_` entries of
        // `small_` hold every name seen so far.
        if (set_.empty()) {
            for (size_t i = 0; i < count_; ++i) {
                if (small_[i] == name) return false;
            }
            // A name that fits in the array is stored there and needs no hashing.
            if (count_ < small_.size()) {
                small_[count_++] = name;
                return true;
            }
            // The 17th distinct name moves all 16 stored names into the set once. The new name is
            // then inserted below, and from then on `set_` is never empty, so `small_` is no
            // longer read.
            set_.insert(small_.begin(), small_.end());
        }
        return set_.insert(name).second;
    }

private:
    // The views do not own their text, so the names handed to `insert` must outlive this object.
    std::array<std::string_view, 16> small_{};
    size_t count_ = 0;
    std::unordered_set<std::string_view> set_;
};

// Gives messages an empty name rather than none when the name is missing.
std::string_view text_or_empty(const std::optional<std::string_view>& text) { return text ? *text : std::string_view{}; }

// The nearest enclosing transform; the walk ends at the top-level
// declaration, so it costs at most the node's depth.
std::optional<ast::TransformDecl> enclosing_transform(const SyntaxNode& node) {
    // The transform cast is tried before the top-level stop, so a transform that is itself the
    // top-level declaration is still found.
    for (std::optional<SyntaxNode> up = node.parent(); up; up = up->parent()) {
        if (auto transform = ast::TransformDecl::cast(*up)) return transform;
        if (is_top_level_decl(up->kind()) || up->kind() == SyntaxKind::Root) return std::nullopt;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- declarations

void check_function_unique_params(const Ctx& ctx, const ast::FunctionDecl& function) {
    // Only repeats are reported, once each: for `(a, b, a, a)` the second and third `a` each get a
    // diagnostic, while the first `a` and `b` get none.
    FirstSeen seen;
    for (ast::FunctionParam param : function.function_params()) {
        const auto name = param.name();
        // A parameter without a name already has its syntax error.
        const auto text = name_text(name);
        if (!text || seen.insert(*text)) continue;
        report(ctx.out, MessageId::DuplicateParamName, name_span(name, param.syntax()),
               {{"prefix", ""}, {"name", *text}});
    }
}

// Only ordinary parameters count here, so contextual parameters alone do not satisfy the minimum.
void check_transform_min_params(const Ctx& ctx, const ast::TransformDecl& transform) {
    if (!transform.transform_params().empty()) return;
    const auto name = transform.name();
    report(ctx.out, MessageId::TransformWithoutParams, name_span(name, transform.syntax()),
           {{"name", text_or_empty(name_text(name))}});
}

// Parameters and contextual parameters share one namespace: `x` and `?x`
// in one transform collide.
void check_transform_unique_params(const Ctx& ctx, const ast::TransformDecl& transform) {
    // One `FirstSeen` serves both loops and stores bare names. Ordinary parameters are inserted
    // first, so for `x` and `?x` the diagnostic lands on the contextual one and carries the `?`
    // prefix.
    FirstSeen seen;
    const auto check = [&](const SyntaxNode& param, const std::optional<ast::Name>& name, std::string_view prefix) {
        const auto text = name_text(name);
        if (!text || seen.insert(*text)) return;
        report(ctx.out, MessageId::DuplicateParamName, name_span(name, param), {{"prefix", prefix}, {"name", *text}});
    };
    for (ast::TransformParam param : transform.transform_params()) check(param.syntax(), param.name(), "");
    for (ast::ContextParam param : transform.context_params()) check(param.syntax(), param.name(), "?");
}

void check_transform_param_types(const Ctx& ctx, const ast::TransformDecl& transform) {
    // A parameter with no written type is skipped; its absence is not this check's concern.
    for (ast::TransformParam param : transform.transform_params()) {
        const auto type = param.ty();
        if (!type) continue;
        // Only a definite NotMessage is reported; Undecided stays silent because its cause is
        // reported where the type is written.
        if (classify_message_type(type->syntax(), ctx.infer.context()) != MessageTypeAnswer::NotMessage) continue;
        report(ctx.out, MessageId::TransformParamNotMessage, meaningful_range(type->syntax()),
               {{"name", text_or_empty(name_text(param.name()))}});
    }
}

void check_transform_return_type(const Ctx& ctx, const ast::TransformDecl& transform) {
    // A transform without a written return type is not checked.
    const auto type = transform.ty();
    if (!type) return;
    if (classify_message_type(type->syntax(), ctx.infer.context()) != MessageTypeAnswer::NotMessage) return;
    report(ctx.out, MessageId::TransformReturnNotMessage, meaningful_range(type->syntax()), {});
}

// Implicit passing matches contextual parameters by their written type, so
// two of one type would make it ambiguous.
void check_transform_context_distinct_types(const Ctx& ctx, const ast::TransformDecl& transform) {
    const auto params = transform.context_params();
    auto it = params.begin();
    // Advancing `it` twice is a cheap size test on a list that offers only iteration.
    if (it == params.end() || ++it == params.end()) return;  // fewer than two
    // Keyed by the written type text, and mapped to the name of the first parameter with that
    // text.
    std::unordered_map<std::string, std::string_view> first_of_type;
    for (ast::ContextParam param : params) {
        const auto type = param.ty();
        if (!type) continue;
        const std::string_view name = text_or_empty(name_text(param.name()));
        // `try_emplace` keeps the first entry, so each later parameter with the same type text is
        // reported and names that first one as `earlier`.
        auto [earlier, fresh] = first_of_type.try_emplace(exact_type_name(type), name);
        if (fresh) continue;
        report(ctx.out, MessageId::ContextParamDuplicateType, meaningful_range(param.syntax()),
               {{"name", name}, {"type", earlier->first}, {"earlier", earlier->second}});
    }
}

// ---------------------------------------------------------------- calls

struct CallParts {
    // The whole call, used as the span when there is no callee and as the start of the walk to the
    // enclosing transform.
    SyntaxNode call;
    std::optional<SyntaxNode> callee;
    std::optional<ast::CallArgList> args;
    std::optional<ast::GivingArgList> giving;
    // Both lists end with their `)`. A list cut short by a syntax error has
    // lost arguments the parser already reported; counting it would report
    // the same fault again.
    bool complete = true;
};

// Looks for an RParen token among the list's elements; a list without one is treated as cut short.
bool closed(const SyntaxNode& list) {
    for (const syntax::SyntaxElement& element : list.children_with_tokens()) {
        if (element.is_token() && element.as_token()->kind() == SyntaxKind::RParen) return true;
    }
    return false;
}

// The callee and argument lists are read in one pass over the call's children.
CallParts call_parts(const ast::CallExpr& call) {
    // `complete` keeps its default here and is recomputed after the scan.
    CallParts parts{call.syntax(), std::nullopt, std::nullopt, std::nullopt};
    for (const SyntaxNode& child : call.syntax().children()) {
        const SyntaxKind k = child.kind();
        // The first child that can be an expression is taken as the callee. Only the first list of
        // each kind is kept.
        if (!parts.callee && ast::Expr::can_cast(k)) parts.callee = child;
        else if (k == SyntaxKind::CallArgList && !parts.args) parts.args = ast::CallArgList::cast(child);
        else if (k == SyntaxKind::GivingArgList && !parts.giving) parts.giving = ast::GivingArgList::cast(child);
    }
    // A list that is absent counts as complete; only a present list without its `)` makes the call
    // incomplete.
    parts.complete = (!parts.args || closed(parts.args->syntax())) && (!parts.giving || closed(parts.giving->syntax()));
    return parts;
}

// Found only when reporting: the first token of a receiver chain
// (`a.f(1).g(2)...`) lies at the bottom of the chain.
TextRange callee_span(const CallParts& call) { return meaningful_range(call.callee ? *call.callee : call.call); }

// An absent list counts as zero, so a call with an empty `giving()` list and a call with no
// `giving` clause both give 0 here.
template <typename List>
size_t arg_count(const std::optional<List>& list) {
    size_t n = 0;
    if (list) {
        for (ast::Expr arg : list->args()) {
            (void)arg;
            ++n;
        }
    }
    return n;
}

// One written type per parameter; absent where a parameter has none.
using ParamTypes = std::vector<std::optional<SyntaxNode>>;

// Built-ins are excluded; their arguments follow the rule table in functions_builtins.cpp instead.
bool is_user_callable(DeclKind kind) {
    return kind == DeclKind::Function || kind == DeclKind::Transform || kind == DeclKind::VariantConstructor;
}

// The assignability steps: same name and shape, struct subtyping between
// declared types, otherwise compatibility. Unknown on either side says nothing.
void check_arg_type(const Ctx& ctx, const SyntaxNode& arg, const SyntaxNode& param_type, MessageId message,
                    size_t position) {
    // The argument is inferred first, so the parameter type is inferred only when the argument's
    // type is known.
    types::Inference& infer = ctx.infer;
    const TypeId a = infer.infer_expr(arg);
    if (infer.table().is_unknown(a)) return;
    const TypeId p = infer.infer_type_node(param_type);
    if (infer.table().is_unknown(p)) return;
    if (types::is_assignable_to(infer.table(), a, p, infer.context())) return;
    const std::string pos = std::to_string(position);
    report(ctx.out, message, meaningful_range(arg),
           {{"position", pos}, {"arg", infer.display(a)}, {"param", infer.display(p)}});
}

// Pairs arguments with parameter types in order, up to the shorter list.
template <typename List>
void check_args_against(const Ctx& ctx, const std::optional<List>& list, const ParamTypes& param_types,
                        MessageId message) {
    if (!list) return;
    size_t i = 0;
    // Extra arguments past the last parameter are left to the count check, which reports them.
    for (ast::Expr arg : list->args()) {
        if (i >= param_types.size()) return;
        const std::optional<SyntaxNode>& type = param_types[i++];
        // `i` is already incremented, so positions are 1-based. A parameter without a type still
        // uses up its slot.
        if (type) check_arg_type(ctx, arg.syntax(), *type, message, i);
    }
}

// The count includes untyped parameters: a function `f(a: T, b)` expects 2 arguments.
void check_function_call_arg_count(const Ctx& ctx, const CallParts& call, const ParamTypes& param_types) {
    if (!call.complete) return;
    const size_t count = arg_count(call.args);
    if (count == param_types.size()) return;
    report(ctx.out, MessageId::CallArgCount, callee_span(call),
           {{"expected", std::to_string(param_types.size())}, {"actual", std::to_string(count)}});
}

void check_function_call_arg_types(const Ctx& ctx, const CallParts& call, const ParamTypes& param_types) {
    check_args_against(ctx, call.args, param_types, MessageId::CallArgTypeMismatch);
}

// Types compared as written ("o.Order" reads "o"), as implicit passing does.
std::unordered_set<std::string> written_context_types(const ast::TransformDecl& transform) {
    // Parameters without a written type add nothing to the set.
    std::unordered_set<std::string> texts;
    for (ast::ContextParam param : transform.context_params()) {
        if (auto type = param.ty()) texts.insert(exact_type_name(type));
    }
    return texts;
}

void check_giving_required(const Ctx& ctx, const CallParts& call, const std::optional<CallTarget>& target,
                           size_t giving_count) {
    // Runs only for a transform called with no `giving` arguments whose argument lists are
    // complete.
    if (giving_count > 0 || !call.complete || !target || target->kind != DeclKind::Transform) return;
    const auto callee_params = transform_context_params(target->id, ctx.infer.context());
    // A callee with no contextual parameters needs nothing passed, so there is nothing to check.
    if (!callee_params || callee_params->empty()) return;
    const auto caller = enclosing_transform(call.call);
    const std::unordered_set<std::string> caller_types =
        caller ? written_context_types(*caller) : std::unordered_set<std::string>{};
    // Also taken inside a transform whose contextual parameters all lack written types, because
    // the set is then empty as well.
    if (caller_types.empty()) {
        report(ctx.out, MessageId::GivingRequiredOutsideTransform, callee_span(call),
               {{"name", ctx.infer.context().decl(target->id).name}});
        return;
    }
    // Each typed contextual parameter of the callee must have a caller parameter with the same
    // written type; untyped ones are skipped.
    for (const ast::ContextParam& param : *callee_params) {
        const auto type = param.ty();
        if (!type) continue;
        const std::string text = exact_type_name(type);
        if (caller_types.contains(text)) continue;
        report(ctx.out, MessageId::ImplicitGivingFailed, callee_span(call), {{"type", text}});
        return;  // the first missing type says enough
    }
}

void check_giving_target(const Ctx& ctx, const CallParts& call, const std::optional<CallTarget>& target,
                         size_t giving_count) {
    // Only calls that pass `giving` arguments are checked, so this check and
    // `check_giving_required` never both report on one call.
    if (giving_count == 0) return;
    const bool named_callee = call.callee && (call.callee->kind() == SyntaxKind::RefExpr ||
                                              call.callee->kind() == SyntaxKind::MemberAccessExpr);
    if (named_callee && target) {
        // Any other resolved kind apart from Transform, such as a variant constructor, passes
        // silently here.
        if (target->kind == DeclKind::Function) {
            report(ctx.out, MessageId::GivingOnFunctionCall, callee_span(call), {});
            return;
        }
        if (target->kind != DeclKind::Transform) return;
        const auto params = transform_context_params(target->id, ctx.infer.context());
        // A target whose node is not a TransformDecl yields no list and gets no report; only an
        // empty list does.
        if (params && params->empty()) {
            report(ctx.out, MessageId::GivingOnPlainTransform, callee_span(call),
                   {{"name", ctx.infer.context().decl(target->id).name}});
        }
        return;
    }
    // A plain name without a target is unresolved and reported already.
    if (call.callee && call.callee->kind() == SyntaxKind::RefExpr) return;
    // So is a member or contextual parameter that could not be typed.
    if (call.callee && ctx.infer.table().is_unknown(ctx.infer.infer_expr(*call.callee))) return;
    // Reached for a member access with a known type but no target, or for a callee that is not a
    // name at all.
    report(ctx.out, MessageId::GivingOnNonTransform, callee_span(call), {});
}

// The contextual parameters a `giving` clause is checked against. A
// transform without any got its one diagnostic from the target check; a
// count against the empty list would repeat it.
std::optional<std::vector<ast::ContextParam>> giving_params(const Ctx& ctx, const std::optional<CallTarget>& target,
                                                            size_t giving_count) {
    // An empty `giving` clause also yields none, so neither the count check nor the type check
    // runs for it.
    if (giving_count == 0 || !target || target->kind != DeclKind::Transform) return std::nullopt;
    auto params = transform_context_params(target->id, ctx.infer.context());
    if (!params || params->empty()) return std::nullopt;
    return params;
}

void check_giving_arg_count(const Ctx& ctx, const CallParts& call, const std::vector<ast::ContextParam>& params,
                            size_t giving_count) {
    // For a transform with two contextual parameters and `giving(a)`, the report reads expected 2,
    // actual 1.
    if (!call.complete || giving_count == params.size()) return;
    report(ctx.out, MessageId::GivingArgCount, callee_span(call),
           {{"expected", std::to_string(params.size())}, {"actual", std::to_string(giving_count)}});
}

void check_giving_arg_types(const Ctx& ctx, const CallParts& call, const std::vector<ast::ContextParam>& params) {
    // Builds one slot per contextual parameter, so `check_args_against` pairs `giving` arguments
    // by position.
    ParamTypes types;
    types.reserve(params.size());
    for (const ast::ContextParam& param : params) {
        const auto type = param.ty();
        types.push_back(type ? std::optional<SyntaxNode>(type->syntax()) : std::nullopt);
    }
    check_args_against(ctx, call.giving, types, MessageId::GivingArgTypeMismatch);
}

// ---------------------------------------------------------------- message types

// One step of the message-type question for a named type.
enum class NamedStep : uint8_t { Message, NotMessage, Undecided, Alias };

// `alias` is written only on the Alias step; on every other step its value is left as it was.
NamedStep named_type_step(const SyntaxNode& named, const types::TypeContext& context, DeclId& alias) {
    const std::optional<DeclId> id = types::resolve_named_type(named, context);
    // No report here, because an unresolved name is reported where it is written.
    if (!id) return NamedStep::Undecided;  // unresolved: reported where written
    const Decl& decl = context.decl(*id);
    switch (decl.kind) {
        case DeclKind::Struct: {
            const auto node = context.decl_node(*id);
            // A struct whose declaring node cannot be found or cast counts as NotMessage, as does
            // one without `message` or with `abstract`.
            const auto s = node ? ast::StructDecl::cast(*node) : std::nullopt;
            return s && s->message_token() && !s->abstract_token() ? NamedStep::Message : NamedStep::NotMessage;
        }
        case DeclKind::Variant: {
            const auto node = context.decl_node(*id);
            const auto v = node ? ast::VariantDecl::cast(*node) : std::nullopt;
            return v && v->message_token() ? NamedStep::Message : NamedStep::NotMessage;
        }
        case DeclKind::TypeAlias:
            // The alias is passed through `context.canonical`, and the resulting id is handed back
            // for the caller to expand.
            alias = context.canonical(*id);
            return NamedStep::Alias;
        case DeclKind::Enum:
        case DeclKind::Newtype:
            return NamedStep::NotMessage;
        // Not a type at all: the type reference check reports it.
        case DeclKind::Annotation:
        case DeclKind::Const:
        case DeclKind::EnumMember:
        case DeclKind::Function:
        case DeclKind::Transform:
        case DeclKind::Contract:
        case DeclKind::VariantConstructor:
        case DeclKind::Component:
        case DeclKind::Connection:
        case DeclKind::System:
        case DeclKind::GlobalProtocol:
        case DeclKind::LocalProtocol:
        case DeclKind::Module:
        case DeclKind::Builtin:
        case DeclKind::Local:
            return NamedStep::Undecided;
    }
    // Reached only for a kind value outside the listed enumerators.
    return NamedStep::Undecided;
}

}  // namespace

// A tuple is a message when every element is, and an alias is what it
// names, so the answer is the conjunction over the leaves reached through
// tuples and aliases. Walked with an explicit stack; each alias is expanded
// once (a second meeting adds nothing new, and a cycle, reported by the
// alias checks, then adds nothing either).
MessageTypeAnswer classify_message_type(const SyntaxNode& type, const types::TypeContext& context) {
    // The result is NotMessage when any leaf is NotMessage, otherwise Undecided when any leaf is
    // undecided, otherwise Message. For example, `(A, B)` with `A` a message struct and `B`
    // unresolved gives Undecided.
    std::vector<SyntaxNode> pending{type};
    std::vector<DeclId> expanded;
    bool undecided = false;
    while (!pending.empty()) {
        const SyntaxNode node = pending.back();
        pending.pop_back();
        // An empty tuple pushes nothing; when no other leaf is pending, the walk then ends with
        // Message.
        if (auto tuple = ast::TupleType::cast(node)) {
            for (ast::Type element : tuple->tys()) pending.push_back(element.syntax());
            continue;
        }
        // Any other type form, such as an array or an optional, makes the whole answer NotMessage
        // at once, whatever the other leaves hold.
        if (node.kind() != SyntaxKind::NamedType) return MessageTypeAnswer::NotMessage;
        // Read only after the Alias case has set it.
        DeclId alias;
        switch (named_type_step(node, context, alias)) {
            case NamedStep::Message:
                continue;
            case NamedStep::NotMessage:
                return MessageTypeAnswer::NotMessage;
            case NamedStep::Undecided:
                undecided = true;
                continue;
            case NamedStep::Alias:
                break;
        }
        // A linear search is used here, since the list holds only the aliases met in one written
        // type.
        if (std::find(expanded.begin(), expanded.end(), alias) != expanded.end()) continue;
        expanded.push_back(alias);
        const auto alias_node = context.decl_node(alias);
        const auto decl = alias_node ? ast::TypeAliasDecl::cast(*alias_node) : std::nullopt;
        const auto aliased = decl ? decl->ty() : std::nullopt;
        // An alias whose node or aliased type is missing makes the answer Undecided, not
        // NotMessage.
        if (!aliased) {
            undecided = true;  // an alias without its type has its syntax error
            continue;
        }
        pending.push_back(aliased->syntax());
    }
    return undecided ? MessageTypeAnswer::Undecided : MessageTypeAnswer::Message;
}

bool is_message_type(const SyntaxNode& type, const types::TypeContext& context) {
    // Undecided counts as not a message here.
    return classify_message_type(type, context) == MessageTypeAnswer::Message;
}

std::optional<CallTarget> call_target(const SyntaxNode& call, types::Inference& infer) {
    const auto typed = ast::CallExpr::cast(call);
    const auto callee = typed ? typed->expr() : std::nullopt;
    if (!callee) return std::nullopt;
    const SyntaxKind kind = callee->syntax().kind();
    // Callees of any other form, such as a call result or a parenthesised expression, have no
    // target.
    if (kind != SyntaxKind::RefExpr && kind != SyntaxKind::MemberAccessExpr) return std::nullopt;
    const std::optional<DeclId> id = infer.resolve_expr_target(callee->syntax());
    if (!id) return std::nullopt;
    return CallTarget{*id, infer.context().decl(*id).kind};
}

std::optional<std::vector<std::optional<SyntaxNode>>> callee_param_types(CallTarget target,
                                                                         const types::TypeContext& context) {
    // Returns none for built-ins and every other kind that is not user-callable.
    if (!is_user_callable(target.kind)) return std::nullopt;
    const auto node = context.decl_node(target.id);
    if (!node) return std::nullopt;
    std::vector<std::optional<SyntaxNode>> types;
    const auto add = [&](const std::optional<ast::Type>& type) {
        types.push_back(type ? std::optional<SyntaxNode>(type->syntax()) : std::nullopt);
    };
    if (target.kind == DeclKind::Function) {
        const auto function = ast::FunctionDecl::cast(*node);
        if (!function) return std::nullopt;
        for (ast::FunctionParam param : function->function_params()) add(param.ty());
    } else if (target.kind == DeclKind::Transform) {
        const auto transform = ast::TransformDecl::cast(*node);
        if (!transform) return std::nullopt;
        for (ast::TransformParam param : transform->transform_params()) add(param.ty());
    } else {
        const auto constructor = ast::VariantConstructor::cast(*node);
        if (!constructor) return std::nullopt;
        // A variant constructor's parameters are its positional types, each one always written.
        for (ast::Type type : constructor->tys()) add(type);
    }
    return types;
}

std::optional<std::vector<ast::ContextParam>> transform_context_params(DeclId id, const types::TypeContext& context) {
    const auto node = context.decl_node(id);
    const auto transform = node ? ast::TransformDecl::cast(*node) : std::nullopt;
    if (!transform) return std::nullopt;
    std::vector<ast::ContextParam> params;
    // Copied into a vector so callers can take its size and index it.
    for (ast::ContextParam param : transform->context_params()) params.push_back(param);
    return params;
}

void validate_function_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    // A node that does not cast is skipped without a report.
    const auto function = ast::FunctionDecl::cast(node);
    if (!function) return;
    check_function_unique_params(ctx, *function);
}

void validate_transform_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const auto transform = ast::TransformDecl::cast(node);
    if (!transform) return;
    // Each check reports on its own; an earlier finding does not stop the later ones.
    check_transform_min_params(ctx, *transform);
    check_transform_unique_params(ctx, *transform);
    check_transform_param_types(ctx, *transform);
    check_transform_return_type(ctx, *transform);
    check_transform_context_distinct_types(ctx, *transform);
}

void validate_call_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const auto typed = ast::CallExpr::cast(node);
    if (!typed) return;
    const CallParts call = call_parts(*typed);
    const std::optional<CallTarget> target = call_target(node, ctx.infer);
    // Counted once and shared by the four `giving` checks below.
    const size_t giving_count = arg_count(call.giving);
    // Only user-callable targets whose parameter types can be read get the count and type checks.
    if (target && is_user_callable(target->kind)) {
        if (const auto param_types = callee_param_types(*target, ctx.infer.context())) {
            check_function_call_arg_count(ctx, call, *param_types);
            check_function_call_arg_types(ctx, call, *param_types);
        }
    }
    // `check_giving_required` runs only when `giving_count` is 0 and `check_giving_target` only
    // when it is above 0, so at most one of the two reports.
    check_giving_required(ctx, call, target, giving_count);
    check_giving_target(ctx, call, target, giving_count);
    if (const auto params = giving_params(ctx, target, giving_count)) {
        check_giving_arg_count(ctx, call, *params, giving_count);
        check_giving_arg_types(ctx, call, *params);
    }
    // Skipped for incomplete calls, so a list cut short gets no built-in count error on top of its
    // syntax error.
    if (call.complete) check_builtin_function_call_args(ctx, call.call, call.callee);
}

void validate_context_param_ref(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const auto ref = ast::ContextParamRefExpr::cast(node);
    if (!ref) return;
    const auto ident = ref->ident_token();
    // A reference without its identifier is still reported, with an empty name and the whole node
    // as its range.
    const std::string_view name = ident ? ident->text() : std::string_view{};
    const TextRange range = ident ? ident->text_range() : meaningful_range(node);
    const auto transform = enclosing_transform(node);
    // Outside any transform, the reference gets this one diagnostic and no other.
    if (!transform) {
        report(ctx.out, MessageId::ContextParamRefOutsideTransform, range, {{"name", name}});
        return;
    }
    // Only checks that the transform has contextual parameters at all; the referenced name is not
    // matched against them here.
    if (transform->context_params().empty()) {
        report(ctx.out, MessageId::ContextParamRefWithoutGiven, range, {{"name", name}});
    }
}

}  // namespace vesk::core::validate
