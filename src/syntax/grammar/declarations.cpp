// Files and declarations: the module declaration, imports and every
// top-level declaration.
#include "syntax/grammar/grammar.h"

namespace vesk::syntax::grammar {

using K = SyntaxKind;
using parser::TokenSet;

namespace {
constexpr TokenSet kTopLevelStart{K::AbstractKw, K::AnnotationKw, K::ComponentKw, K::ConnectionKw, K::ConstKw,
                                  K::ContractKw, K::EnumKw,       K::ExtensibleKw, K::FunctionKw,  K::GlobalKw,
                                  K::LocalKw,    K::MessageKw,    K::NewtypeKw,    K::StructKw,    K::SystemKw,
                                  K::TransformKw, K::TypeKw,      K::VariantKw,    K::At};
}  // namespace

bool at_top_level_decl_start(const Parser& p) { return p.at_any(kTopLevelStart); }

// TODO(grammar): the real rules land with the declarations grammar.
void module_decl(Parser& p) {
    auto m = p.start();
    p.bump(K::ModuleKw);
    m.complete(p, K::ModuleDecl);
}
void import_decl(Parser& p) {
    auto m = p.start();
    p.bump(K::ImportKw);
    m.complete(p, K::ImportDecl);
}
void top_level_decl(Parser& p) { p.err_and_bump("expected a declaration"); }
void annotation_uses(Parser& p) {
    while (p.at(K::At)) {
        annotation_use(p);
        p.step();
    }
}
void annotation_use(Parser& p) { p.err_and_bump("expected a declaration"); }

}  // namespace vesk::syntax::grammar
