// Files and declarations: the module declaration, imports, annotation uses
// and every top-level declaration.
//
// Every declaration rule receives the marker the dispatcher opened before the
// leading annotation uses, so a declaration node always spans its annotations
// (and, through the tree builder, the comments written above them).
#include "syntax/grammar/grammar.h"

namespace vesk::syntax::grammar {

using K = SyntaxKind;
using parser::Marker;
using parser::TokenSet;

namespace {

constexpr TokenSet kTopLevelStart = parser::kDeclarationKeywords | TokenSet{K::At};
constexpr TokenSet kStructModifiers{K::AbstractKw, K::ExtensibleKw, K::MessageKw};
constexpr TokenSet kLiteralTokens{K::Integer, K::Float, K::String, K::TrueKw, K::FalseKw};
constexpr TokenSet kBackingTypes{K::IntType, K::UintType, K::BitKw, K::Float32Kw, K::Float64Kw, K::StringKw};

// Recovery inside a body: skip at least one token, stop where a member of the
// body can start again or at a closing bracket (left for the body's `}`).
template <typename Pred>
void recover_in_body(Parser& p, const char* message, Pred stop) {
    p.recover_run(message, /*stop_after_terminator=*/false, /*stop_at_closer=*/true,
                  [stop](const Parser& q) { return stop(q); });
}

// ---------------------------------------------------------------- shared

// The dotted module name: `a::b.c.d`. Its tokens belong to the enclosing
// node; a trailing `.` that is not followed by a name is left for the caller.
void module_path(Parser& p) {
    p.expect(K::Ident);
    while (p.at(K::ColonColon)) {
        p.bump(K::ColonColon);
        p.expect(K::Ident);
        p.step();
    }
    p.expect(K::Dot);
    p.expect(K::Ident);
    while (p.at(K::Dot) && p.nth(1) == K::Ident) {
        p.bump(K::Dot);
        p.bump(K::Ident);
        p.step();
    }
}

void typed_param(Parser& p, K kind) {
    auto m = p.start();
    name(p);
    p.expect(K::Colon);
    type(p);
    m.complete(p, kind);
}

// `( P, P, ... )` with at least one parameter and an optional trailing comma.
void param_list(Parser& p, K kind) {
    p.expect(K::LParen);
    if (p.at(K::RParen)) {
        p.error("at least one parameter is required");
    } else {
        typed_param(p, kind);
        comma_list_tail(p, [&] { typed_param(p, kind); }, K::RParen);
    }
    p.expect(K::RParen);
}

void context_param(Parser& p) {
    auto m = p.start();
    p.expect(K::Question);
    name(p);
    p.expect(K::Colon);
    type(p);
    m.complete(p, K::ContextParam);
}

// Function and transform bodies: `= expr;` or a block.
void body(Parser& p) {
    if (p.at(K::Eq)) {
        p.bump(K::Eq);
        expr(p);
        p.expect(K::Semicolon);
    } else if (p.at(K::LBrace)) {
        block_expr(p);
    } else {
        p.error("expected `=` body or `{` block");
    }
}

// ---------------------------------------------------------------- annotation uses

void annotation_const_ref(Parser& p) {
    auto m = p.start();
    if (p.at_any(kLiteralTokens)) {
        p.bump_any();
    } else {
        path(p);
    }
    m.complete(p, K::AnnotationConstRef);
}

void annotation_arg(Parser& p) {
    auto m = p.start();
    p.eat(K::Minus);
    if (p.at_any(kLiteralTokens) || p.at(K::Ident)) {
        annotation_const_ref(p);
    } else {
        p.error("expected a literal or constant reference");
    }
    m.complete(p, K::AnnotationArg);
}

void annotation_arg_list(Parser& p) {
    auto m = p.start();
    p.bump(K::LParen);
    if (!p.at(K::RParen)) {
        annotation_arg(p);
        comma_list_tail(p, [&] { annotation_arg(p); });
    }
    p.expect(K::RParen);
    m.complete(p, K::AnnotationArgList);
}

// ---------------------------------------------------------------- file level

void import_element(Parser& p) {
    auto m = p.start();
    p.expect(K::Ident);
    if (p.at(K::FatArrow)) {
        p.bump(K::FatArrow);
        name(p);
    }
    m.complete(p, K::ImportElement);
}

void import_element_list(Parser& p) {
    auto m = p.start();
    p.bump(K::LParen);
    if (p.at(K::RParen)) {
        p.error("an import element list must name at least one declaration");
    } else {
        import_element(p);
        comma_list_tail(p, [&] { import_element(p); }, K::RParen);
    }
    p.expect(K::RParen);
    m.complete(p, K::ImportElementList);
}

void import_alias(Parser& p) {
    auto m = p.start();
    p.bump(K::AsKw);
    name(p);
    m.complete(p, K::ImportAlias);
}

// ---------------------------------------------------------------- structs and newtypes

void struct_modifiers(Parser& p) {
    while (p.at_any(kStructModifiers)) {
        p.bump_any();
        p.step();
    }
}

void struct_field(Parser& p) {
    auto m = p.start();
    annotation_uses(p);
    name(p);
    p.expect(K::Colon);
    type(p);
    p.expect(K::Semicolon);
    m.complete(p, K::StructField);
}

void struct_assertion(Parser& p) {
    auto m = p.start();
    p.bump(K::AssertKw);
    if (p.at(K::Ident) && p.nth(1) == K::Eq) {
        name(p);
        p.bump(K::Eq);
    }
    expr(p);
    p.expect(K::Semicolon);
    m.complete(p, K::StructAssertion);
}

// The assertion section closes a struct or newtype body: once it starts,
// only assertions may follow.
void struct_assertions(Parser& p) {
    while (!p.at(K::RBrace) && !p.at_end()) {
        if (p.at(K::AssertKw)) {
            struct_assertion(p);
        } else {
            recover_in_body(p, "a field cannot follow an `assert`; move it above the assertions",
                            [](const Parser& q) { return q.at(K::AssertKw); });
        }
        p.step();
    }
}

void struct_members(Parser& p) {
    while (!p.at(K::RBrace) && !p.at_end()) {
        if (p.at(K::Ident) || p.at(K::At)) {
            struct_field(p);
        } else if (p.at(K::AssertKw)) {
            struct_assertions(p);
            break;
        } else {
            recover_in_body(p, "expected a struct field or `assert`", [](const Parser& q) {
                return q.at(K::Ident) || q.at(K::AssertKw) || q.at(K::At);
            });
        }
        p.step();
    }
}

void struct_decl(Parser& p, Marker m) {
    struct_modifiers(p);
    p.expect(K::StructKw);
    name(p);
    if (p.at(K::ExtendsKw)) {
        p.bump(K::ExtendsKw);
        // The supertype node spans only the type reference, so diagnostics
        // about the supertype point at its name, not at the keyword.
        auto t = p.start();
        path(p);
        t.complete(p, K::NamedType);
    }
    p.expect(K::LBrace);
    struct_members(p);
    p.expect(K::RBrace);
    m.complete(p, K::StructDecl);
}

void newtype_field(Parser& p) {
    auto m = p.start();
    name(p);
    p.expect(K::Colon);
    type(p);
    p.expect(K::Semicolon);
    m.complete(p, K::NewtypeField);
}

void newtype_decl(Parser& p, Marker m) {
    p.bump(K::NewtypeKw);
    name(p);
    p.expect(K::LBrace);
    newtype_field(p);
    struct_assertions(p);
    p.expect(K::RBrace);
    m.complete(p, K::NewtypeDecl);
}

// ---------------------------------------------------------------- variants and enums

void variant_payload(Parser& p) {
    p.bump(K::LParen);
    if (!p.at(K::RParen)) {
        type(p);
        comma_list_tail(p, [&] { type(p); }, K::RParen);
    }
    p.expect(K::RParen);
}

void variant_constructor(Parser& p) {
    auto m = p.start();
    annotation_uses(p);
    name(p);
    if (p.at(K::LParen)) variant_payload(p);
    p.expect(K::Semicolon);
    m.complete(p, K::VariantConstructor);
}

bool at_variant_or_enum_member(const Parser& p) { return p.at(K::Ident) || p.at(K::At); }

void variant_decl(Parser& p, Marker m) {
    struct_modifiers(p);
    p.expect(K::VariantKw);
    name(p);
    p.expect(K::LBrace);
    if (p.at(K::RBrace)) p.error("a variant must declare at least one constructor");
    while (!p.at(K::RBrace) && !p.at_end()) {
        if (at_variant_or_enum_member(p)) {
            variant_constructor(p);
        } else {
            recover_in_body(p, "expected a variant constructor", at_variant_or_enum_member);
        }
        p.step();
    }
    p.expect(K::RBrace);
    m.complete(p, K::VariantDecl);
}

void backing_type(Parser& p) {
    if (!p.at_any(kBackingTypes)) {
        p.error("expected a primitive backing type");
        return;
    }
    auto m = p.start();
    p.bump_any();
    m.complete(p, K::PrimitiveType);
}

// Member values keep one node kind whatever literal they hold; checking that
// the literal fits the backing type is left to the semantic checks.
void enum_value(Parser& p) {
    if (!p.at_any(kLiteralTokens)) {
        p.error("expected a literal value");
        return;
    }
    auto m = p.start();
    p.bump_any();
    m.complete(p, K::IntegerLiteral);
}

void enum_member(Parser& p) {
    auto m = p.start();
    annotation_uses(p);
    name(p);
    p.expect(K::Eq);
    enum_value(p);
    p.expect(K::Semicolon);
    m.complete(p, K::EnumMember);
}

void enum_decl(Parser& p, Marker m) {
    p.bump(K::EnumKw);
    name(p);
    backing_type(p);
    p.expect(K::LBrace);
    while (!p.at(K::RBrace) && !p.at_end()) {
        if (at_variant_or_enum_member(p)) {
            enum_member(p);
        } else {
            recover_in_body(p, "expected an enum member", at_variant_or_enum_member);
        }
        p.step();
    }
    p.expect(K::RBrace);
    m.complete(p, K::EnumDecl);
}

// ---------------------------------------------------------------- simple declarations

void type_alias_decl(Parser& p, Marker m) {
    p.bump(K::TypeKw);
    name(p);
    p.expect(K::Eq);
    type(p);
    p.expect(K::Semicolon);
    m.complete(p, K::TypeAliasDecl);
}

void const_decl(Parser& p, Marker m) {
    p.bump(K::ConstKw);
    name(p);
    p.expect(K::Colon);
    type(p);
    p.expect(K::Eq);
    expr(p);
    p.expect(K::Semicolon);
    m.complete(p, K::ConstDecl);
}

void component_decl(Parser& p, Marker m) {
    p.bump(K::ComponentKw);
    name(p);
    p.expect(K::Semicolon);
    m.complete(p, K::ComponentDecl);
}

void connection_decl(Parser& p, Marker m) {
    p.bump(K::ConnectionKw);
    name(p);
    p.expect(K::FromKw);
    path(p);
    p.expect(K::ToKw);
    path(p);
    p.expect(K::Semicolon);
    m.complete(p, K::ConnectionDecl);
}

// ---------------------------------------------------------------- annotation declarations

void annotation_param(Parser& p) {
    auto m = p.start();
    name(p);
    p.expect(K::Colon);
    type(p);
    m.complete(p, K::AnnotationParam);
}

// The first parameter is parsed whatever follows `(`: an annotation that
// takes no arguments is written without parentheses.
void annotation_param_list(Parser& p) {
    auto m = p.start();
    p.bump(K::LParen);
    annotation_param(p);
    comma_list_tail(p, [&] { annotation_param(p); });
    p.expect(K::RParen);
    m.complete(p, K::AnnotationParamList);
}

void annotation_scope_list(Parser& p) {
    auto m = p.start();
    p.bump(K::Pipe);
    while (p.at(K::Ident)) {
        name(p);
        p.step();
    }
    p.expect(K::Pipe);
    m.complete(p, K::AnnotationScopeList);
}

void annotation_decl(Parser& p, Marker m) {
    p.bump(K::AnnotationKw);
    name(p);
    if (p.at(K::LParen)) annotation_param_list(p);
    if (p.at(K::Pipe)) annotation_scope_list(p);
    m.complete(p, K::AnnotationDecl);
}

// ---------------------------------------------------------------- functions, transforms, contracts

void function_decl(Parser& p, Marker m) {
    p.bump(K::FunctionKw);
    name(p);
    param_list(p, K::FunctionParam);
    p.expect(K::Arrow);
    type(p);
    body(p);
    m.complete(p, K::FunctionDecl);
}

// Unlike functions, transforms may take no explicit parameters (their input
// can come entirely from the context), and neither list takes a trailing comma.
void transform_params(Parser& p) {
    p.expect(K::LParen);
    if (!p.at(K::RParen)) {
        typed_param(p, K::TransformParam);
        comma_list_tail(p, [&] { typed_param(p, K::TransformParam); });
    }
    p.expect(K::RParen);
}

void given_clause(Parser& p) {
    p.bump(K::GivenKw);
    p.expect(K::LParen);
    context_param(p);
    comma_list_tail(p, [&] { context_param(p); });
    p.expect(K::RParen);
}

void transform_decl(Parser& p, Marker m) {
    p.bump(K::TransformKw);
    name(p);
    transform_params(p);
    p.expect(K::Arrow);
    type(p);
    if (p.at(K::GivenKw)) given_clause(p);
    body(p);
    m.complete(p, K::TransformDecl);
}

void contract_body(Parser& p) {
    auto m = p.start();
    p.expect(K::LBrace);
    bool ends_with_assert = false;
    while (at_statement_start(p)) {
        ends_with_assert = p.at(K::AssertKw);
        statement(p);
        p.step();
    }
    if (!ends_with_assert) p.error("a contract body must end with an `assert` statement");
    p.expect(K::RBrace);
    m.complete(p, K::ContractBody);
}

void contract_decl(Parser& p, Marker m) {
    p.bump(K::ContractKw);
    name(p);
    if (p.at(K::LParen)) param_list(p, K::ContractParam);
    contract_body(p);
    m.complete(p, K::ContractDecl);
}

// ---------------------------------------------------------------- systems and protocol heads

void system_protocol_ref(Parser& p) {
    auto m = p.start();
    path(p);
    p.expect(K::Semicolon);
    m.complete(p, K::SystemProtocolRef);
}

void system_decl(Parser& p, Marker m) {
    p.bump(K::SystemKw);
    name(p);
    p.expect(K::LBrace);
    while (!p.at(K::RBrace) && !p.at_end()) {
        if (p.at(K::Ident)) {
            system_protocol_ref(p);
        } else {
            recover_in_body(p, "expected a protocol reference", [](const Parser& q) { return q.at(K::Ident); });
        }
        p.step();
    }
    p.expect(K::RBrace);
    m.complete(p, K::SystemDecl);
}

void global_protocol_decl(Parser& p, Marker m) {
    p.bump(K::GlobalKw);
    p.expect(K::ProtocolKw);
    name(p);
    p.expect(K::LBrace);
    global_body(p);
    p.expect(K::RBrace);
    m.complete(p, K::GlobalProtocolDecl);
}

void local_protocol_decl(Parser& p, Marker m) {
    p.bump(K::LocalKw);
    p.expect(K::ProtocolKw);
    name(p);
    p.expect(K::InKw);
    path(p);
    p.expect(K::LBrace);
    local_body(p);
    p.expect(K::RBrace);
    m.complete(p, K::LocalProtocolDecl);
}

// ---------------------------------------------------------------- dispatch

using DeclRule = void (*)(Parser&, Marker);

// `message` may open a struct or a variant; the modifiers in front of the
// keyword are skipped here without consuming them (the rule takes them).
DeclRule message_decl_rule(const Parser& p) {
    size_t n = 0;
    while (kStructModifiers.contains(p.nth(n))) ++n;
    return p.nth(n) == K::VariantKw ? variant_decl : struct_decl;
}

DeclRule decl_rule_for(const Parser& p) {
    if (p.at(K::MessageKw)) return message_decl_rule(p);
    if (p.at(K::AbstractKw) || p.at(K::ExtensibleKw) || p.at(K::StructKw)) return struct_decl;
    if (p.at(K::VariantKw)) return variant_decl;
    if (p.at(K::AnnotationKw)) return annotation_decl;
    if (p.at(K::ComponentKw)) return component_decl;
    if (p.at(K::ConnectionKw)) return connection_decl;
    if (p.at(K::ConstKw)) return const_decl;
    if (p.at(K::ContractKw)) return contract_decl;
    if (p.at(K::EnumKw)) return enum_decl;
    if (p.at(K::FunctionKw)) return function_decl;
    if (p.at(K::GlobalKw)) return global_protocol_decl;
    if (p.at(K::LocalKw)) return local_protocol_decl;
    if (p.at(K::NewtypeKw)) return newtype_decl;
    if (p.at(K::SystemKw)) return system_decl;
    if (p.at(K::TransformKw)) return transform_decl;
    if (p.at(K::TypeKw)) return type_alias_decl;
    return nullptr;
}

}  // namespace

bool at_top_level_decl_start(const Parser& p) { return p.at_any(kTopLevelStart); }

void module_decl(Parser& p) {
    auto m = p.start();
    p.bump(K::ModuleKw);
    module_path(p);
    m.complete(p, K::ModuleDecl);
}

void import_decl(Parser& p) {
    auto m = p.start();
    p.bump(K::ImportKw);
    module_path(p);
    if (p.at(K::AsKw)) {
        import_alias(p);
    } else if (p.at(K::LParen)) {
        import_element_list(p);
    } else {
        p.error("expected `as` alias or `(` import list");
    }
    m.complete(p, K::ImportDecl);
}

void top_level_decl(Parser& p) {
    auto m = p.start();
    annotation_uses(p);
    if (DeclRule rule = decl_rule_for(p)) {
        rule(p, m);
        return;
    }
    // Annotations with nothing to annotate stay where they are, as children
    // of the file; the token that should have been a declaration is skipped.
    m.abandon(p);
    p.err_and_bump("expected a declaration");
}

void annotation_uses(Parser& p) {
    while (p.at(K::At)) {
        annotation_use(p);
        p.step();
    }
}

void annotation_use(Parser& p) {
    auto m = p.start();
    p.expect(K::At);
    path(p);
    if (p.at(K::LParen)) annotation_arg_list(p);
    m.complete(p, K::AnnotationUse);
}

}  // namespace vesk::syntax::grammar
