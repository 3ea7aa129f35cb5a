#include "core/validate/unique_annotations.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>
#include <unordered_map>

#include "core/ast_ext.h"
#include "core/parallel.h"
#include "core/program.h"

namespace vesk::core {

namespace {

// Longer binary or hexadecimal digit texts give no key: rewriting them in
// decimal costs the square of their length, and no real annotation argument
// comes near this.
constexpr size_t kMaxConvertedDigits = 1 << 16;

// Any character that is neither a digit nor a lower-case letter maps to 99, which is at least
// every base used here (2, 10, 16), so the base check in to_decimal rejects it.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 99;
}

// `digits` (lower-case, no separators) in base `base`, rewritten in decimal
// without leading zeros; none when a character is not a digit of the base.
std::optional<std::string> to_decimal(std::string_view digits, unsigned base) {
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (digit_value(c) >= static_cast<int>(base)) return std::nullopt;
    }
    // An all-zero text has no non-zero character, so find_first_not_of gives npos; the min clamps
    // it to the size, the whole text is removed, and "000" becomes "0".
    const size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    digits.remove_prefix(first);
    if (digits.empty()) return std::string("0");
    // Decimal digits have already been checked and stripped of leading zeros, so they are already
    // in the canonical form.
    if (base == 10) return std::string(digits);
    if (digits.size() > kMaxConvertedDigits) return std::nullopt;
    // Little-endian limbs of 32 bits, then repeated division by 10^9.
    std::vector<uint32_t> limbs;
    // Each digit multiplies the whole number by the base and adds the digit, carrying into a new
    // limb when needed. For "ff" in base 16, the first digit pushes limb 15; the second gives
    // 15*16+15 = 255 with no carry.
    for (char c : digits) {
        uint64_t carry = static_cast<uint64_t>(digit_value(c));
        for (uint32_t& limb : limbs) {
            const uint64_t v = uint64_t{limb} * base + carry;
            limb = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
    }
    constexpr uint32_t kChunk = 1'000'000'000;
    std::vector<uint32_t> chunks;  // little-endian, nine decimal digits each
    while (!limbs.empty()) {
        uint64_t rem = 0;
        // Long division from the most significant limb down. The remainder is below 10^9, which is
        // less than 2^30, so (rem << 32) | limb fits in 64 bits. Each pass yields the next nine
        // decimal digits as the remainder.
        for (size_t i = limbs.size(); i-- > 0;) {
            const uint64_t v = (rem << 32) | limbs[i];
            limbs[i] = static_cast<uint32_t>(v / kChunk);
            rem = v % kChunk;
        }
        chunks.push_back(static_cast<uint32_t>(rem));
        while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    }
    // The most significant chunk is written without padding; each lower chunk is left-padded to
    // nine digits. For chunks {5, 1} (little-endian) the result is "1" followed by "000000005",
    // that is "1000000005".
    std::string out = std::to_string(chunks.back());
    for (size_t i = chunks.size() - 1; i-- > 0;) {
        const std::string part = std::to_string(chunks[i]);
        out.append(9 - part.size(), '0');
        out += part;
    }
    return out;
}

// An integer literal's value in decimal: separators dropped, the base taken
// from a 0x or 0b prefix.
std::optional<std::string> integer_key(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (c == '_') continue;
        // Upper-case letters are lowered so that "0X1F" and "0x1f" both give "31", and digit_value
        // only has to know lower case.
        digits += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view rest = digits;
    unsigned base = 10;
    // A bare "0x" or "0b" leaves an empty digit text, which to_decimal answers with none.
    if (rest.starts_with("0x")) {
        base = 16;
        rest.remove_prefix(2);
    } else if (rest.starts_with("0b")) {
        base = 2;
        rest.remove_prefix(2);
    }
    return to_decimal(rest, base);
}

// The shortest text that reads back as `value`, integral values keeping
// ".0", exponent notation below 1e-4 and from 1e16 on: 1.0, 0.5, 1e16, 1.5e-5.
std::string canonical_float(double value) {
    char buf[64];
    // Scientific format without a precision gives the shortest digits that read back exactly. For
    // 1234.5 the text is "1.2345e+03": mantissa "12345", exponent 3.
    const auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<size_t>(sci.ptr - buf));
    const size_t e = text.find('e');
    std::string mantissa;  // the significant digits, without the point
    for (char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') mantissa += c;
    }
    int exponent = 0;
    // The explicit '+' of the exponent is skipped because integer from_chars accepts a leading '-'
    // but not a '+'.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    const std::string sign = text.starts_with('-') ? "-" : "";
    const double magnitude = value < 0 ? -value : value;
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
        std::string out = sign;
        out += mantissa.front();
        if (mantissa.size() > 1) {
            out += '.';
            out.append(mantissa, 1);
        }
        return out + "e" + std::to_string(exponent);
    }
    if (magnitude == 0) return sign + "0.0";
    // Fixed notation: the point goes `exponent + 1` digits into the mantissa.
    const int point = exponent + 1;
    std::string out = sign;
    // Worked cases: 0.00015 is "1.5e-04", so point is -3 and the result is "0." plus "000" plus
    // "15". 100.0 is "1e+02", so point 3 pads "1" to "100.0". 1234.5 splits at 4 into "1234.5".
    if (point <= 0) {
        out += "0." + std::string(static_cast<size_t>(-point), '0') + mantissa;
    } else if (static_cast<size_t>(point) >= mantissa.size()) {
        out += mantissa + std::string(static_cast<size_t>(point) - mantissa.size(), '0') + ".0";
    } else {
        out += mantissa.substr(0, static_cast<size_t>(point)) + "." + mantissa.substr(static_cast<size_t>(point));
    }
    return out;
}

std::optional<std::string> float_key(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (char c : text) {
        if (c != '_') plain += c;
    }
    double value = 0;
    const auto read = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // Text left after the number, or a value out of the double's range, gives no key rather than a
    // partial one.
    if (read.ec != std::errc() || read.ptr != plain.data() + plain.size()) return std::nullopt;
    return canonical_float(value);
}

// Whether annotation declaration `id` of the file's table lists `Unique`
// among its scopes.
bool is_unique_annotation(DeclId id, const SyntaxNode& root, const Resolution& resolution) {
    // Each lookup may give nothing: the node, its cast to an annotation declaration or its scope
    // list. Any missing step counts as not unique.
    const auto node = decl_node_cached(id, resolution, root);
    const auto decl = node ? ast::AnnotationDecl::cast(*node) : std::nullopt;
    const auto scopes = decl ? decl->annotation_scope_list() : std::nullopt;
    if (!scopes) return false;
    for (const ast::Name& name : scopes->names()) {
        if (name_text(name) == "Unique") return true;
    }
    return false;
}

// A use of a unique annotation, as its path's reference site.
struct UniqueSite {
    TextRange path_range;
    DeclId annotation;
};

// The reference sites of the file that name a unique annotation, in
// preorder (uses do not nest, so by start). Found among the recorded
// resolutions rather than by walking the tree: a file has few path sites,
// and the annotations they name are each looked at once.
std::vector<UniqueSite> unique_sites(const SyntaxNode& root, const Resolution& resolution) {
    std::vector<UniqueSite> sites;
    std::vector<std::pair<DeclId, bool>> known;  // annotation -> unique; a file names few
    // The `known` list keeps, per annotation seen so far, whether it is unique, so each
    // annotation's declaration is read at most once per file. A linear search is enough because a
    // file names few annotations.
    for (const auto& [site, outcome] : resolution.resolutions.iter()) {
        if (site.kind != SyntaxKind::Path || !outcome.is_resolved()) continue;
        const DeclId target = outcome.target;
        if (resolution.index.decls[target].kind != DeclKind::Annotation) continue;
        auto it = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == target; });
        if (it == known.end()) {
            known.emplace_back(target, is_unique_annotation(target, root, resolution));
            it = known.end() - 1;
        }
        if (it->second) sites.push_back(UniqueSite{site.range, target});
    }
    // The resolutions are iterated in the map's own order, so the sites are sorted by start to
    // give the preorder that callers compare in.
    std::sort(sites.begin(), sites.end(),
              [](const UniqueSite& a, const UniqueSite& b) { return a.path_range.start < b.path_range.start; });
    return sites;
}

// A map key made of texts that cannot run into one another: each is
// preceded by its length.
void append_part(std::string& key, std::string_view part) {
    // The length prefix keeps keys apart: parts "ab","c" give "2:ab1:c", while "a","bc" give
    // "1:a2:bc".
    key += std::to_string(part.size());
    key += ':';
    key += part;
}

std::string_view package_of(const ModuleName& module) {
    const std::string_view text = module.text;
    // Everything before the first dot, so "app.ui.main" gives "app". A name with no dot gives npos
    // from find, and the substr keeps the whole text.
    return text.substr(0, text.find('.'));
}

void report_duplicate(Diagnostics& out, const UniqueUse& use, std::string_view package, FileIndex first,
                      FileIndex here, std::span<const std::string_view> file_keys) {
    const MessageArg path{"path", use.annotation};
    const MessageArg pkg{"package", package};
    // Three wordings: the first use is in this same file, in an earlier file that has a key to
    // name, or in an earlier file without one (an index outside `file_keys` or an empty key).
    if (first == here) {
        report(out, MessageId::UniqueAnnotationUsedInThisFile, use.range, {path, pkg});
    } else if (first < file_keys.size() && !file_keys[first].empty()) {
        report(out, MessageId::UniqueAnnotationUsedInFile, use.range, {path, pkg, {"file", file_keys[first]}});
    } else {
        report(out, MessageId::UniqueAnnotationUsedInAnotherFile, use.range, {path, pkg});
    }
}

}  // namespace

std::optional<std::string> arg_key(const ast::AnnotationArg& arg, const Resolution& resolution) {
    const auto value = arg.annotation_const_ref();
    if (!value) return std::nullopt;
    const std::string sign = arg.minus_token() ? "-" : "";
    // A constant named by a path compares by its resolved declaration path. An unresolved path
    // falls back to its written text under a different prefix, so it never equals a resolved one.
    if (const auto path = value->path()) {
        if (const auto target = resolution.resolutions.target(NodePtr::of(path->syntax()))) {
            return "ref:" + sign + resolution.index.decls[*target].path.display();
        }
        return "ref?:" + sign + std::string(path->syntax().text());
    }
    // Only the first non-trivia child of the value is read. A child that is a node, not a token,
    // contributes empty text. For `-0x10` the key is "lit:-16".
    for (const syntax::SyntaxElement& child : value->syntax().children_with_tokens()) {
        if (syntax::is_trivia(child.kind())) continue;
        const std::string_view text = child.is_token() ? child.text() : std::string_view();
        std::optional<std::string> literal;
        if (child.kind() == SyntaxKind::Integer) {
            literal = integer_key(text);
        } else if (child.kind() == SyntaxKind::Float) {
            literal = float_key(text);
        } else {
            literal = std::string(text);
        }
        if (!literal) return std::nullopt;
        return "lit:" + sign + *literal;
    }
    // A value with no non-trivia child still gives a key, "lit:" with the sign alone.
    return "lit:" + sign;
}

UniqueUses collect_unique_uses(const SyntaxNode& root, const Resolution& resolution) {
    UniqueUses uses;
    for (const UniqueSite& site : unique_sites(root, resolution)) {
        // A path naming the annotation elsewhere (a constant reference, say)
        // is not a use of it.
        const auto path = NodePtr{site.path_range, SyntaxKind::Path}.to_node(root);
        const auto parent = path ? path->parent() : std::nullopt;
        const auto use = parent ? ast::AnnotationUse::cast(*parent) : std::nullopt;
        if (!use) continue;
        UniqueUse found;
        bool keyed = true;
        if (const auto args = use->annotation_arg_list()) {
            for (const ast::AnnotationArg& arg : args->annotation_args()) {
                auto key = arg_key(arg, resolution);
                if (!key) {
                    keyed = false;
                    break;
                }
                found.keys.push_back(std::move(*key));
            }
        }
        // One argument that gives no key drops the whole use, so that use can neither report a
        // duplicate nor be reported as one. A use without an argument list keeps an empty key
        // list.
        if (!keyed) continue;
        found.annotation = resolution.index.decls[site.annotation].path.display();
        found.range = meaningful_range(use->syntax());
        uses.push_back(std::move(found));
    }
    return uses;
}

std::vector<Diagnostics> compare_unique_uses(std::span<const UniqueUses> uses,
                                             std::span<const std::optional<ModuleName>> modules,
                                             std::span<const std::string_view> file_keys) {
    std::vector<Diagnostics> out(uses.size());
    std::unordered_map<std::string, FileIndex> first_use;
    std::string key;
    for (size_t f = 0; f < uses.size(); ++f) {
        // Files with no uses, or no module name, are skipped and never enter the map, so they
        // can't be a first use either.
        if (uses[f].empty() || f >= modules.size() || !modules[f]) continue;
        const std::string_view package = package_of(*modules[f]);
        for (const UniqueUse& use : uses[f]) {
            key.clear();
            append_part(key, use.annotation);
            append_part(key, package);
            for (const std::string& k : use.keys) append_part(key, k);
            // try_emplace keeps the first file for a key, so every later use with the same key is
            // reported against that first file. Two uses in one file get the same-file wording.
            // For example, files 0 and 2 both using an annotation with argument 1 in package "app"
            // put one diagnostic in file 2 that points at file 0.
            const auto [entry, inserted] = first_use.try_emplace(key, static_cast<FileIndex>(f));
            if (inserted) continue;
            report_duplicate(out[f], use, package, entry->second, static_cast<FileIndex>(f), file_keys);
        }
    }
    return out;
}

std::vector<Diagnostics> duplicate_unique_annotation_diagnostics(std::span<const SyntaxNode> roots,
                                                                 std::span<const Resolution* const> resolutions,
                                                                 std::span<const std::optional<ModuleName>> modules,
                                                                 std::span<const std::string_view> file_keys) {
    std::vector<UniqueUses> uses(roots.size());
    // Only the first min(roots, resolutions) files are collected. Any further entry of `uses`
    // stays empty and takes no part in the comparison.
    for (size_t f = 0; f < roots.size() && f < resolutions.size(); ++f) {
        uses[f] = collect_unique_uses(roots[f], *resolutions[f]);
    }
    return compare_unique_uses(uses, modules, file_keys);
}

std::vector<FileIndex> check_unique_annotations(std::vector<ProgramFile>& files, UniqueAnnotationState& state,
                                                std::span<const FileIndex> todo, unsigned threads) {
    const size_t n = files.size();
    state.uses.resize(n);
    state.appended.resize(n);
    std::vector<char> fresh(n, 0);
    for (const FileIndex f : todo) fresh[f] = 1;
    for_each_index(todo.size(), threads, [&](size_t k) {
        const FileIndex f = todo[k];
        state.uses[f] = collect_unique_uses(files[f].root, files[f].resolution);
    });

    std::vector<std::optional<ModuleName>> modules(n);
    std::vector<std::string_view> keys(n);
    for (size_t f = 0; f < n; ++f) {
        // Only files with uses need their module name.
        if (!state.uses[f].empty()) modules[f] = files[f].module;
        keys[f] = files[f].key;
    }
    std::vector<Diagnostics> lists = compare_unique_uses(state.uses, modules, keys);

    std::vector<FileIndex> changed;
    for (size_t f = 0; f < n; ++f) {
        Diagnostics& diagnostics = files[f].resolution.diagnostics;
        if (!fresh[f]) {
            // For a file that was not recollected, equal lists mean its diagnostics already hold
            // the right entries and are left alone. Otherwise all diagnostics of the
            // duplicate-unique kind are removed before the new list goes in.
            if (lists[f] == state.appended[f]) continue;
            changed.push_back(static_cast<FileIndex>(f));
            std::erase_if(diagnostics, [](const SemanticDiagnostic& d) {
                return d.kind == SemanticErrorKind::DuplicateUniqueAnnotation;
            });
        }
        if (!lists[f].empty()) {
            diagnostics.insert(diagnostics.end(), lists[f].begin(), lists[f].end());
            // The appended entries go at the end, so sorting by start puts them back in position
            // order among the file's other diagnostics.
            sort_by_start(diagnostics);
        }
        // Every file's current list is recorded, including empty ones, so the next call can tell
        // whether it changed.
        state.appended[f] = std::move(lists[f]);
    }
    return changed;
}

}  // namespace vesk::core
